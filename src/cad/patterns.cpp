// Line patterns laid along lines. See patterns.h.
#include "cad/patterns.h"

#include <algorithm>
#include <cmath>

namespace cad {

namespace {

double patternLength(std::span<const double> pattern) {
    double total = 0.0;
    for (double e : pattern) total += std::abs(e);
    return total;
}

// Walks one straight run of length `length` from a along unit direction d
// through the pattern, whose state (element and distance into it) carries
// over from run to run. Every element stepped through, dash, gap or dot,
// is a unit of work, as is every piece: the walk stops once maxWork units
// are done, however fine the pattern is beside the run.
class PatternWalker {
public:
    PatternWalker(std::span<const double> pattern, std::uint64_t maxWork, const PieceSink& out)
        : pattern_(pattern), maxWork_(maxWork), out_(out) {}

    // Starts the pattern at the given distance into it.
    void startAt(double distance) {
        const double total = patternLength(pattern_);
        distance = std::fmod(distance, total);
        if (distance < 0.0) distance += total;
        element_ = 0;
        into_ = distance;
        while (into_ >= std::abs(pattern_[element_]) && std::abs(pattern_[element_]) > 0.0 && work_ < maxWork_) {
            into_ -= std::abs(pattern_[element_]);
            element_ = (element_ + 1) % pattern_.size();
            ++work_;
        }
    }

    // Lays the pattern along the run from a of length through direction d.
    void run(Vec3 a, Vec3 d, double length) {
        double done = 0.0;
        while (done < length && work_ < maxWork_) {
            ++work_;
            const double element = pattern_[element_];
            const double size = std::abs(element);
            if (size == 0.0) {
                if (into_ == 0.0 && !emit(a + d * done, a + d * done)) return;  // a dot
                next();
                continue;
            }
            const double step = std::min(size - into_, length - done);
            if (element > 0.0 && !emit(a + d * done, a + d * (done + step))) return;
            done += step;
            into_ += step;
            if (into_ >= size) next();
        }
    }

    // Counts a unit of the caller's work; false when none is left.
    bool step() {
        if (work_ >= maxWork_) return false;
        ++work_;
        return true;
    }
    std::uint64_t work() const { return work_; }

private:
    void next() {
        element_ = (element_ + 1) % pattern_.size();
        into_ = 0.0;
    }
    // Hands out a piece if a unit is left for it.
    bool emit(Vec3 a, Vec3 b) {
        if (!step()) return false;
        out_(a, b);
        return true;
    }

    std::span<const double> pattern_;
    std::uint64_t maxWork_;
    const PieceSink& out_;
    std::size_t element_ = 0;
    double into_ = 0.0;
    std::uint64_t work_ = 0;
};

}  // namespace

std::uint64_t DashPolyline(std::span<const Vec3> points, std::span<const double> pattern, std::uint64_t maxWork,
                           const PieceSink& out) {
    if (points.size() < 2) return 0;
    const double total = patternLength(pattern);
    if (!(total > 0.0) || !std::isfinite(total)) {
        // Nothing to repeat: the line is continuous.
        const std::uint64_t pieces = std::min<std::uint64_t>(points.size() - 1, maxWork);
        for (std::size_t i = 1; i <= pieces; ++i) out(points[i - 1], points[i]);
        return pieces;
    }
    PatternWalker walker(pattern, maxWork, out);
    walker.startAt(0.0);
    for (std::size_t i = 1; i < points.size() && walker.step(); ++i) {
        const Vec3 a = points[i - 1], b = points[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!(length > 0.0) || !std::isfinite(length)) continue;
        walker.run(a, (b - a) * (1.0 / length), length);
    }
    return walker.work();
}

std::uint64_t FamilyLineCount(const LineFamily& f, const Box& box) {
    if (box.empty()) return 0;
    const Vec3 normal{-std::sin(f.angle), std::cos(f.angle), 0.0};
    const double spacing = f.offset.x * normal.x + f.offset.y * normal.y;
    if (!(std::abs(spacing) > 0.0) || !std::isfinite(spacing)) return 0;
    double lo = INFINITY, hi = -INFINITY;
    for (const Vec3 corner : {Vec3{box.xmin, box.ymin, 0}, Vec3{box.xmax, box.ymin, 0}, Vec3{box.xmin, box.ymax, 0},
                              Vec3{box.xmax, box.ymax, 0}}) {
        const double d = ((corner.x - f.base.x) * normal.x + (corner.y - f.base.y) * normal.y) / spacing;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    const double count = std::floor(hi) - std::ceil(lo) + 1.0;
    if (!std::isfinite(count) || count < 0.0) return 0;
    return count > 1e18 ? static_cast<std::uint64_t>(1e18) : static_cast<std::uint64_t>(count);
}

std::uint64_t ClipFamily(const LineFamily& f, std::span<const std::vector<Vec3>> loops, std::uint64_t maxWork,
                         const PieceSink& out) {
    Box box;
    std::uint64_t edges = 0;
    for (const auto& loop : loops) {
        for (const Vec3& p : loop) box.add(p.x, p.y);
        edges += loop.size();
    }
    std::uint64_t work = edges;  // the box
    const std::uint64_t count = FamilyLineCount(f, box);
    if (count == 0 || work >= maxWork) return std::min(work, maxWork);
    const Vec3 d{std::cos(f.angle), std::sin(f.angle), 0.0};
    const Vec3 normal{-d.y, d.x, 0.0};
    const double spacing = f.offset.x * normal.x + f.offset.y * normal.y;
    // The first line at or beyond the box's lowest side.
    double lo = INFINITY;
    for (const Vec3 corner : {Vec3{box.xmin, box.ymin, 0}, Vec3{box.xmax, box.ymin, 0}, Vec3{box.xmin, box.ymax, 0},
                              Vec3{box.xmax, box.ymax, 0}}) {
        lo = std::min(lo, ((corner.x - f.base.x) * normal.x + (corner.y - f.base.y) * normal.y) / spacing);
    }
    const double first = std::ceil(lo);
    const bool dashed = !f.dashes.empty() && patternLength(f.dashes) > 0.0;
    std::vector<double> crossings;
    // Each line costs a unit for every edge it is tested against and for
    // every crossing it sorts, then its pieces and the dashes walked.
    for (std::uint64_t i = 0; i < count && work + edges < maxWork; ++i) {
        work += edges + 1;
        const double k = first + static_cast<double>(i);
        const Vec3 origin = f.base + f.offset * k;
        // Where the line origin + t d crosses every edge of every loop.
        crossings.clear();
        for (const auto& loop : loops) {
            const std::size_t n = loop.size();
            for (std::size_t j = 0; j < n; ++j) {
                const Vec3 a = loop[j], b = loop[(j + 1) % n];
                const double da = (a.x - origin.x) * normal.x + (a.y - origin.y) * normal.y;
                const double db = (b.x - origin.x) * normal.x + (b.y - origin.y) * normal.y;
                // Half-open on one side, so a line through a vertex counts it once.
                if ((da > 0.0) == (db > 0.0)) continue;
                const Vec3 at = a + (b - a) * (da / (da - db));
                crossings.push_back((at.x - origin.x) * d.x + (at.y - origin.y) * d.y);
            }
        }
        std::sort(crossings.begin(), crossings.end());
        work += crossings.size();
        for (std::size_t c = 0; c + 1 < crossings.size() && work < maxWork; c += 2) {
            const double t0 = crossings[c], t1 = crossings[c + 1];
            if (!(t1 > t0)) continue;
            if (!dashed) {
                out(origin + d * t0, origin + d * t1);
                ++work;
                continue;
            }
            PatternWalker walker(f.dashes, maxWork - work, out);
            walker.startAt(t0);
            walker.run(origin + d * t0, d, t1 - t0);
            work += walker.work();
        }
    }
    return std::min(work, maxWork);
}

}  // namespace cad
