// The drawing interpreter. See interpreter.h.
#include "dxf/interpreter.h"

#include "dxf/fields.h"
#include "platform/messages.h"

#include <cmath>

DrawingExtentsRecord DrawingExtents{0.0, 0.0, 0.0, 0.0};
DrawingTargetsRecord DrawingTargets{nullptr, nullptr};
HWND mainWindow = nullptr;

namespace {

// Truncation toward zero to the low 16 bits of the integer.
std::int16_t truncateToLogical(double scaled) {
    constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(scaled)) return 0;
    const double t = std::trunc(scaled);
    if (t < -kInt64Limit || t >= kInt64Limit) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(t))));
}

// One edge move of the widening: larger ÷ smaller × smaller ÷ 2.0 as written,
// or half of the larger width where that is not finite but the half is.
double widening(double larger, double smaller) {
    const double amount = larger / smaller * smaller / 2.0;
    if (!std::isfinite(amount) && std::isfinite(larger / 2.0)) return larger / 2.0;
    return amount;
}

// The state of one call of DrawDxfFile.
class Interpretation {
public:
    explicit Interpretation(HFILE file) : file_(file) {}

    void run() {
        MSG yieldMessage;
        for (;;) {
            PeekMessage(&yieldMessage, mainWindow, 0, 0, PM_NOREMOVE);
            if (ReadPairLine(codeLine_, kLineBufferSize, file_) == 0) return;
            if (ReadPairLine(valueLine_, kLineBufferSize, file_) == 0) return;
            act(ClassifyPair(codeLine_, valueLine_));
        }
    }

private:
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
            ReadPoint(file_, &DrawingExtents.xmin, &DrawingExtents.ymin);
            break;
        case KIND_EXTMAX:
            ReadPoint(file_, &DrawingExtents.xmax, &DrawingExtents.ymax);
            WidenExtents(DrawingExtents);
            break;
        case KIND_ENTITIES:
            inEntities_ = true;
            break;
        case KIND_LINE:
            if (!inEntities_) break;
            ReadPoint(file_, &pointX_, &pointY_);
            draw(MoveTo);
            ReadPoint(file_, &pointX_, &pointY_);
            draw(LineTo);
            break;
        case KIND_ATTDEF:
            ReadNamedField(file_, KIND_LAYER, scratch_);
            ReadPoint(file_, &pointX_, &pointY_);
            ReadNamedField(file_, KIND_CODE40, scratch_);
            ReadNamedField(file_, KIND_CODE1, scratch_);
            break;
        case KIND_ARC: {
            double radius = 0.0, startAngle = 0.0, endAngle = 0.0;
            ReadArcFields(file_, &pointX_, &pointY_, &radius, &startAngle, &endAngle);
            break;
        }
        case KIND_POLYLINE:
            if (!inEntities_) break;
            ReadNamedField(file_, KIND_LAYER, scratch_);
            ReadNamedField(file_, KIND_CODE66, scratch_);
            vertexCount_ = 0;
            break;
        case KIND_VERTEX:
            if (!inEntities_) break;
            ReadPoint(file_, &pointX_, &pointY_);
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

    // Maps entityPoint and issues one operation on both surfaces, display first.
    template <class Operation>
    void draw(Operation operation) {
        std::int16_t X, Y;
        MapToLogical(pointX_, pointY_, &X, &Y);
        operation(DrawingTargets.displaySurface, X, Y);
        operation(DrawingTargets.recordingSurface, X, Y);
    }

    HFILE file_;
    bool inHeader_ = false;
    bool inEntities_ = false;
    std::int64_t vertexCount_ = 0;  // wide enough never to wrap back to 0
    double pointX_ = 0.0;           // entityPoint
    double pointY_ = 0.0;
    char codeLine_[kLineBufferSize];
    char valueLine_[kLineBufferSize];
    char scratch_[kLineBufferSize];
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
    Interpretation(file).run();
    _lclose(file);
    return 1;
}
