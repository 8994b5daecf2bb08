// Entities turned into the picture's shapes: lines through points, filled
// polygons and dots in world coordinates of the top view, each in the colour
// it is drawn in on white paper. Block references are followed to any depth
// with their transforms, colours and layers; curves are cut into steps fine
// enough for the scale they will be drawn at. Work is bounded: past a budget
// of segments and placements the painter stops and says so.
#pragma once

#include "cad/colours.h"
#include "cad/drawing.h"
#include "cad/geometry.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace cad {

// Receives the shapes. Z of every point is to be ignored (top view).
class ShapeSink {
public:
    virtual ~ShapeSink() = default;
    // Connected lines through at least two points.
    virtual void polyline(std::span<const Vec3> points, Rgb colour) = 0;
    // A polygon of at least three points, filled and outlined in colour.
    virtual void polygon(std::span<const Vec3> points, Rgb colour) = 0;
    // A point shown as a small dot.
    virtual void dot(Vec3 point, Rgb colour) = 0;
};

// The segments and block placements one reading may draw at most.
inline constexpr std::uint64_t kDefaultBudget = 40'000'000;

class Painter {
public:
    // tolerance: how far a curve's steps may stray from it, in world
    // units; 0 sizes the steps of each curve by its own size instead (for
    // measuring, before the scale is known).
    Painter(const Drawing& drawing, ShapeSink& sink, double tolerance, std::uint64_t budget = kDefaultBudget);

    // Draws a top-level entity of the ENTITIES section.
    void paint(const Entity& entity);

    // Whether the budget ran out; nothing more is drawn once it has.
    bool exhausted() const { return exhausted_; }

private:
    // Where a block's entities go: the transform into world coordinates,
    // the colour BYBLOCK stands for, and the layer entities on layer "0" take.
    struct Placement {
        Transform toWorld;
        Rgb byBlock = 0;
        std::string_view layerName;
        const Layer* layer = nullptr;
    };

    void paint(const Entity& e, const Placement& at, int depth);
    void paintInsert(const Entity& e, const Placement& at, const Placement& inner, int depth);
    void paintPolyline(const Entity& e, const Transform& toWorld, Rgb colour);
    void paintMesh(const Entity& e, const Transform& toWorld, Rgb colour);
    void paintPolyface(const Entity& e, const Transform& toWorld, Rgb colour);

    // The tolerance for a curve of the given size under toWorld.
    double toleranceFor(const Transform& toWorld, double size) const;
    // Sends the points in scratch_ through toWorld to the sink.
    void emit(const Transform& toWorld, Rgb colour, bool filled = false);
    bool spend(std::uint64_t units);

    const Drawing& drawing_;
    ShapeSink& sink_;
    double tolerance_;
    std::uint64_t budget_;
    bool exhausted_ = false;
    std::vector<const Block*> open_;  // blocks being placed, outermost first
    std::vector<Vec3> scratch_;       // points of the shape being made
    std::vector<Vec3> world_;         // the same in world coordinates
};

}  // namespace cad
