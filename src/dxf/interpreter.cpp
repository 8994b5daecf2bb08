// The drawing interpreter. See interpreter.h.
#include "dxf/interpreter.h"

#include "dxf/fields.h"
#include "platform/base/messages.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero to the low 16 bits of the integer; 0 for NaN, the
// infinities and integers outside 64 bits. Every double below -2^63 or from
// 2^63 up is an integer already, so the range test on the value itself is
// the test on its truncation, NaN fails it, and inside the range the
// conversion truncates toward zero in one instruction.
std::int16_t truncateToLogical(double scaled) {
    constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
    if (!(scaled >= -kInt64Limit && scaled < kInt64Limit)) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled))));
}

// One edge move of the widening: larger ÷ smaller × smaller ÷ 2.0 as written,
// or half of the larger width where that is not finite but the half is.
double widening(double larger, double smaller) {
    const double amount = larger / smaller * smaller / 2.0;
    if (!std::isfinite(amount) && std::isfinite(larger / 2.0)) return larger / 2.0;
    return amount;
}

// The smallest box around the points a measuring pass would draw.
struct MeasuredBox {
    bool found = false;
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;

    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!found) {
            *this = {true, x, x, y, y};
            return;
        }
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
};

// The state of one interpretation of a file. A drawing interpretation
// issues moves and lines with DrawingExtents; a measuring one reads the
// same pairs silently (no yield, no message), keeps header extents in a
// scratch copy and only collects the box of the points it would draw.
class Interpretation {
public:
    // Drawing: on DrawingTargets, with DrawingExtents.
    Interpretation(const char* path, HFILE file) : path_(path), file_(file), extents_(DrawingExtents) {}

    // Measuring: into box.
    Interpretation(HFILE file, MeasuredBox& box)
        : file_(file), scratch_(DrawingExtents), extents_(scratch_), box_(&box), messages_(LineMessages::Suppress) {}

    void run() {
        MSG yieldMessage;
        for (;;) {
            if (!measuring()) PeekMessage(&yieldMessage, mainWindow, 0, 0, PM_NOREMOVE);
            PairKind kind;
            if (ReadClassifiedPair(codeLine_, valueLine_, &kind, file_, messages_) == 0) return;
            act(kind);
        }
    }

private:
    bool measuring() const { return box_ != nullptr; }

    void act(PairKind kind) {
        switch (kind) {
        case KIND_HEADER:
            inHeader_ = true;
            break;
        case KIND_ENDSEC:
            if (inHeader_) {
                inHeader_ = false;
            } else {
                inEntities_ = false;
            }
            break;
        case KIND_EXTMIN:
            ReadPoint(file_, &extents_.xmin, &extents_.ymin, messages_);
            break;
        case KIND_EXTMAX:
            ReadPoint(file_, &extents_.xmax, &extents_.ymax, messages_);
            WidenExtents(extents_);
            break;
        case KIND_ENTITIES:
            inEntities_ = true;
            break;
        case KIND_LINE:
            if (!inEntities_) break;
            ReadPoint(file_, &pointX_, &pointY_, messages_);
            draw(MoveTo);
            ReadPoint(file_, &pointX_, &pointY_, messages_);
            draw(LineTo);
            break;
        case KIND_ATTDEF:
            ReadNamedField(file_, KIND_LAYER, text_, messages_);
            ReadPoint(file_, &pointX_, &pointY_, messages_);
            ReadNamedField(file_, KIND_CODE40, text_, messages_);
            ReadNamedField(file_, KIND_CODE1, text_, messages_);
            break;
        case KIND_ARC: {
            double radius = 0.0, startAngle = 0.0, endAngle = 0.0;
            ReadArcFields(file_, &pointX_, &pointY_, &radius, &startAngle, &endAngle, messages_);
            break;
        }
        case KIND_POLYLINE:
            if (!inEntities_) break;
            ReadNamedField(file_, KIND_LAYER, text_, messages_);
            ReadNamedField(file_, KIND_CODE66, text_, messages_);
            vertexCount_ = 0;
            break;
        case KIND_VERTEX:
            if (!inEntities_) break;
            ReadPoint(file_, &pointX_, &pointY_, messages_);
            if (vertexCount_ == 0) {
                draw(MoveTo);
            } else {
                draw(LineTo);
            }
            ++vertexCount_;
            break;
        case KIND_SEQEND:
            if (!inEntities_) break;
            if (vertexCount_ > 0) vertexCount_ = 0;
            break;
        default:
            break;
        }
    }

    // Maps entityPoint and issues one operation on both surfaces, display
    // first; a measuring pass only notes the point.
    template <class Operation>
    void draw(Operation operation) {
        if (measuring()) {
            box_->add(pointX_, pointY_);
            return;
        }
        if (!drewAny_) {
            drewAny_ = true;
            if (extents_.xmax - extents_.xmin == 0.0 || extents_.ymax - extents_.ymin == 0.0) fitToDrawing();
        }
        std::int16_t X, Y;
        MapToLogical(pointX_, pointY_, &X, &Y);
        operation(DrawingTargets.displaySurface, X, Y);
        operation(DrawingTargets.recordingSurface, X, Y);
    }

    // Extents with a zero width would put every point in one corner: take
    // them from the points of the drawing itself, measured in a second pass
    // over the file, widened as header extents are.
    void fitToDrawing() {
        MeasuredBox box;
        const HFILE file = _lopen(path_, OF_READ);
        Interpretation(file, box).run();
        _lclose(file);
        if (!box.found) return;
        extents_ = {box.xmin, box.xmax, box.ymin, box.ymax};
        WidenExtents(extents_);
    }

    const char* path_ = nullptr;
    HFILE file_;
    PairPreparer preparer_{file_};  // half the pairs of a large file found ahead
    DrawingExtentsRecord scratch_{};  // a measuring pass's header extents
    DrawingExtentsRecord& extents_;
    MeasuredBox* box_ = nullptr;
    LineMessages messages_ = LineMessages::Show;
    bool drewAny_ = false;
    bool inHeader_ = false;
    bool inEntities_ = false;
    std::int64_t vertexCount_ = 0;  // wide enough never to wrap back to 0
    double pointX_ = 0.0;           // entityPoint
    double pointY_ = 0.0;
    char codeLine_[kLineBufferSize];
    char valueLine_[kLineBufferSize];
    char text_[kLineBufferSize];  // scratch text: field values read and discarded
};

}  // namespace

void MapToLogical(double x, double y, std::int16_t* X, std::int16_t* Y) {
    const DrawingExtentsRecord& e = DrawingExtents;
    *X = truncateToLogical((x - e.xmin) / (e.xmax - e.xmin) * 1000.0);
    *Y = static_cast<std::int16_t>(1000 - truncateToLogical((y - e.ymin) / (e.ymax - e.ymin) * 1000.0));
}

void WidenExtents(DrawingExtentsRecord& e) {
    const double w = e.xmax - e.xmin;
    const double h = e.ymax - e.ymin;
    if (h > w) {
        e.xmax = e.xmax + widening(h, w);
        e.xmin = e.xmin - widening(h, e.xmax - e.xmin);
    } else {
        e.ymax = e.ymax + widening(w, h);
        e.ymin = e.ymin - widening(w, e.ymax - e.ymin);
    }
}

int DrawDxfFile(const char* path) {
    const HFILE file = _lopen(path, OF_READ);
    Interpretation(path, file).run();
    _lclose(file);
    return 1;
}
