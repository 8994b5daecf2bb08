// The log a part of the picture is kept in while another thread draws the
// part before it: every shape comes back out as it went in, in order.
#include "cad/surfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each shape as one line of text.
class Calls : public cad::LogicalShapes {
public:
    void lines(std::span<const POINT> points, cad::Rgb colour, int penWidth) override {
        add("lines", points, colour, penWidth);
    }
    void polygon(std::span<const POINT> points, cad::Rgb colour, int penWidth) override {
        add("polygon", points, colour, penWidth);
    }
    void area(std::span<const POINT> points, std::span<const int> counts, cad::Rgb colour, int penWidth) override {
        std::string kind = "area";
        for (const int n : counts) kind += " " + std::to_string(n);
        add(kind, points, colour, penWidth);
    }
    void text(POINT at, std::string_view bytes, const cad::Lettering& l, cad::Rgb colour, int penWidth) override {
        add("text '" + std::string(bytes) + "' in '" + std::string(l.family) + "' " + std::to_string(l.em) + " " +
                std::to_string(l.width) + " " + std::to_string(l.escapement) + " " + std::to_string(l.align),
            std::span(&at, 1), colour, penWidth);
    }
    std::vector<std::string> seen;

private:
    void add(const std::string& kind, std::span<const POINT> points, cad::Rgb colour, int penWidth) {
        std::string line = kind + " colour " + std::to_string(colour) + " width " + std::to_string(penWidth) + ":";
        for (const POINT p : points) line += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        seen.push_back(std::move(line));
    }
};

// Sends the same shapes to any LogicalShapes.
void drawShapes(cad::LogicalShapes& out) {
    const int inherited = cad::LogicalShapes::kInheritedWidth;
    const std::vector<POINT> edges = {{-32768, 32767}, {32767, -32768}, {-1, -1}, {0, 0}};
    const std::vector<POINT> beyond = {{40000, 5}, {-5, -70000}, {1, 2}};
    std::vector<POINT> many;  // more than a block of the log holds
    for (int i = 0; i < 300000; ++i) many.push_back({i % 30001 - 15000, (i * 7) % 20011 - 10000});
    const std::string family = "Family named once";
    // Until the width is known the shapes take the one given at the replay.
    out.polygon(edges, 0xFF0000, inherited);
    out.lines(edges, 0xFF0000, inherited);
    out.text({3, 4}, "abc", {family, 12, 0, 0, 24}, 0xFF0000, inherited);
    out.lines(beyond, 0xFF0000, 5);
    out.lines(beyond, 0x00FF00, 5);
    const int counts[] = {3, 1};
    out.area(std::vector<POINT>{{1, 1}, {2, 2}, {3, 1}, {9, 9}}, counts, 0x00FF00, 0);
    out.text({-3, -4}, "d", {family, 12, 0, 0, 24}, 0x00FF00, 0);
    out.text({-3, -4}, "efgh", {family, 12, 0, 900, 24}, 0x00FF00, 0);
    out.text({70000, 0}, "", {"", 1, 2, 3, 4}, 0x0000FF, 0);
    out.lines(many, 0x123456, 9);
    // The family of the last font lies in an earlier block than the text after it.
    out.text({1, 1}, "ijklm", {family, 12, 0, 0, 24}, 0x123456, 9);
    for (int i = 0; i < 100000; ++i) out.lines(edges, 0x123456, i % 3);
    out.text({2, 2}, "nop", {family, 12, 0, 0, 24}, 0x123456, 1);
}

TEST(ShapeLog, GivesBackEveryShapeInOrderWithTheInheritedWidth) {
    constexpr int kInherited = 7;
    cad::ShapeLog log;
    drawShapes(log);
    Calls direct, replayed;
    drawShapes(direct);
    const std::string unknown = " width " + std::to_string(cad::LogicalShapes::kInheritedWidth) + ":";
    for (std::string& line : direct.seen)
        if (const auto at = line.find(unknown); at != std::string::npos)
            line.replace(at, unknown.size(), " width " + std::to_string(kInherited) + ":");
    log.replay(replayed, kInherited);
    ASSERT_EQ(replayed.seen.size(), direct.seen.size());
    for (std::size_t i = 0; i < direct.seen.size(); ++i) ASSERT_EQ(replayed.seen[i], direct.seen[i]) << "shape " << i;

    // Replayed, the log is empty; what is kept after it carries its own style again.
    Calls again;
    log.lines(std::vector<POINT>{{1, 2}, {3, 4}}, 0x123456, 1);
    log.replay(again, kInherited);
    EXPECT_EQ(again.seen, std::vector<std::string>{"lines colour 1193046 width 1: 1,2 3,4"});
}

}  // namespace
