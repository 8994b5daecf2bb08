// A stand-in for the drawing surfaces: recording contexts whose records go
// to one shared log, each entry naming the surface it was issued on, so tests
// see what was drawn, where, and in which order.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/wmf.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct SurfaceCall {
    std::string surface;  // the name given to the context
    WORD function;        // META_MOVETO or META_LINETO
    int x;
    int y;

    bool operator==(const SurfaceCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SurfaceCall& c) {
    return out << c.surface << (c.function == META_MOVETO ? " move " : c.function == META_LINETO ? " line " : " ? ")
               << c.x << "," << c.y;
}

class CallLog {
public:
    // A recording context whose move and line calls land in this log under name.
    HDC surface(const std::string& name) {
        sinks_.push_back(std::make_unique<Sink>(*this, name));
        HDC dc = CreateRecordingDC(*sinks_.back());
        dcs_.push_back(dc);
        return dc;
    }
    ~CallLog() {
        for (HDC dc : dcs_) DeleteDC(dc);
    }

    std::vector<SurfaceCall> calls;

    // The calls on one surface only.
    std::vector<SurfaceCall> on(const std::string& name) const {
        std::vector<SurfaceCall> out;
        for (const auto& c : calls)
            if (c.surface == name) out.push_back(c);
        return out;
    }

private:
    class Sink : public RecordSink {
    public:
        Sink(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
        void record(WORD function, std::span<const WORD> params) override {
            const int y = params.size() > 0 ? static_cast<std::int16_t>(params[0]) : 0;
            const int x = params.size() > 1 ? static_cast<std::int16_t>(params[1]) : 0;
            log_.calls.push_back({name_, function, x, y});
        }

    private:
        CallLog& log_;
        std::string name_;
    };
    std::vector<std::unique_ptr<Sink>> sinks_;
    std::vector<HDC> dcs_;
};
