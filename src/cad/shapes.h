// Entities turned into the picture's shapes: lines through points, filled
// polygons and dots in world coordinates of the top view, each in the colour
// it is drawn in on white paper. Block references are followed to any depth
// with their transforms, colours and layers; curves are cut into steps fine
// enough for the scale they will be drawn at. Work is bounded: every loop
// that a file's contents can lengthen counts what it does against a budget
// of units (points made, placements, pattern elements walked, boundary edges
// tested), one entity takes at most a share of it (past that, what it has is
// drawn and the next entity goes on), and past the whole budget the painter
// stops. Either way it says so.
#pragma once

#include "cad/colours.h"
#include "cad/drawing.h"
#include "cad/geometry.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace cad {

// One line of text to draw.
struct TextRun {
    std::string_view text;   // UTF-8, one line
    Vec3 origin;             // the reference point, on the baseline
    double angle = 0.0;      // of the baseline, radians counter-clockwise
    double height = 0.0;     // of capital letters
    double widthFactor = 1.0;
    int align = 0;           // where origin is on the line: 0 its start, 1 its middle, 2 its end
    std::string_view font;   // the family to draw it in
    Rgb colour = 0;
};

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
    // Closed loops filled together by the odd-even rule (islands stay
    // empty). A sink that fills no areas draws each loop as a polygon.
    virtual void area(std::span<const std::vector<Vec3>> loops, Rgb colour) {
        for (const auto& loop : loops)
            if (loop.size() >= 3) polygon(loop, colour);
    }
    // A line of text; sinks that show no text ignore it.
    virtual void text(const TextRun&) {}
    // The weight of the lines that follow, in hundredths of a millimetre
    // (0: thin); sinks that draw every line thin ignore it.
    virtual void lineWeight(int) {}
};

// The units of work one reading may do at most.
inline constexpr std::uint64_t kDefaultBudget = 40'000'000;
// The units one top-level entity, with all that it places, may take.
inline constexpr std::uint64_t kEntityWork = kDefaultBudget / 20;

class Painter {
public:
    // tolerance: how far a curve's steps may stray from it, in world
    // units; 0 sizes the steps of each curve by its own size instead (for
    // measuring, before the scale is known).
    Painter(const Drawing& drawing, ShapeSink& sink, double tolerance, std::uint64_t budget = kDefaultBudget,
            std::uint64_t entityWork = kEntityWork);

    // Draws a top-level entity of the ENTITIES section.
    void paint(const Entity& entity);

    // Calls tick now and then while entities are drawn (every 65536 units
    // spent), so that a window can answer during a long one.
    void onProgress(std::function<void()> tick) { tick_ = std::move(tick); }
    // Stops the painter for good (the user asked to): nothing more is drawn.
    void halt();

    // Whether the budget ran out; nothing more is drawn once it has.
    bool exhausted() const { return exhausted_; }
    // Whether an entity was drawn only in part: past its share of the
    // budget, or because its reading kept only part of it.
    bool cut() const { return cut_; }
    // The part of the budget spent so far.
    std::uint64_t spent() const { return budgetGiven_ - budget_; }

private:
    // How the entity being drawn draws its lines.
    struct Stroke {
        Rgb colour = 0;
        const LineType* lineType = nullptr;  // nullptr: continuous
        double lineTypeScale = 1.0;
        int weight = 0;                      // hundredths of a millimetre; 0 thin
    };

    // Where a block's entities go: the transform into world coordinates,
    // what BYBLOCK stands for, and the layer entities on layer "0" take.
    struct Placement {
        Transform toWorld;
        Stroke byBlock;
        std::string_view layerName;
        const Layer* layer = nullptr;
    };

    void paint(const Entity& e, const Placement& at, int depth);
    void paintInsert(const Entity& e, const Placement& at, const Placement& inner, int depth);
    void paintPolyline(const Entity& e, const Transform& toWorld);
    void paintWidePolyline(const Entity& e, const Transform& toWorld, std::span<const Vertex* const> used, bool closed,
                           double z);
    void paintMesh(const Entity& e, const Transform& toWorld);
    void paintPolyface(const Entity& e, const Transform& toWorld);
    void paintText(const Entity& e, const Transform& toWorld);
    void paintMText(const Entity& e, const Transform& toWorld);
    void paintHatch(const Entity& e, const Transform& toWorld);

    // The tolerance for a curve of the given size under toWorld.
    double toleranceFor(const Transform& toWorld, double size) const;
    // Sends the points in scratch_ through toWorld to the sink, in the
    // stroke of the entity being drawn: as a line (dashed by its line
    // type), a filled polygon, or a dot.
    void emit(const Transform& toWorld, bool filled = false);
    // The drawing part of emit, once the points are paid for: patterned
    // says whether the line type is laid along the line.
    void draw(const Transform& toWorld, bool filled, bool patterned);
    // Sends one line of text in the entity's colour.
    void emitText(TextRun run);
    // Takes units from the entity's allowance; false, and the entity is
    // stopped, when it has fewer left.
    bool spend(std::uint64_t units);
    // Stops the entity being drawn: its share (or the whole budget) is spent.
    void runOut();
    // What the entity being drawn may still spend, in units.
    std::uint64_t room() const { return allowance_; }
    // Runs a walk (dashes, pattern lines) that does at most the units it is
    // given and returns how many it did, and pays for them; a walk that used
    // all the room it had stops the entity.
    template <typename Walk>
    void walk(Walk&& work) {
        const std::uint64_t most = room();
        const std::uint64_t done = work(most);
        spend(done);
        if (done >= most) runOut();
    }
    // The font family for a text style.
    std::string_view fontOf(std::string_view style) const;

    Stroke stroke_;  // of the entity being drawn
    int weight_ = -1;  // the weight last given to the sink

    const Drawing& drawing_;
    ShapeSink& sink_;
    double tolerance_;
    const std::uint64_t budgetGiven_;
    std::uint64_t budget_;  // what is left of it
    const std::uint64_t entityWork_;
    std::uint64_t allowance_ = 0;  // what the top-level entity being drawn may still spend
    bool shareBinds_ = false;      // its share is less than the budget left: running out cuts it alone
    bool stopped_ = false;         // it ran out: nothing more of it is drawn
    bool cut_ = false;
    bool exhausted_ = false;
    bool halted_ = false;
    std::function<void()> tick_;
    std::vector<const Block*> open_;  // blocks being placed, outermost first
    std::vector<Vec3> scratch_;       // points of the shape being made
    std::vector<Vec3> world_;         // the same in world coordinates
    std::vector<const Vertex*> usedVertices_;  // the vertices of the polyline being drawn
};

}  // namespace cad
