// The SVG device. See svg.h.
//
// Runs of one-pixel lines with one pen become a single path element, so a
// drawing of a million lines stays a compact file. Strokes sit on pixel
// centres (x + 0.5) so they cover the pixels the raster device fills.
#include "platform/gdi/svg.h"

#include "platform/gdi/device.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

// Formats the colour as lowercase "#rrggbb", so RGB(255, 128, 0) gives "#ff8000"; the eight bytes
// of out hold the seven characters and the terminator.
std::string colour(COLORREF c) {
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return out;
}

std::string number(double v) {
    char out[32];
    // Rounds to hundredths before printing, and %.10g drops trailing zeros: 3.0 prints "3", 12.5
    // prints "12.5", and 0.125 rounds to 0.13.
    std::snprintf(out, sizeof out, "%.10g", std::round(v * 100.0) / 100.0);
    return out;
}

// ANSI text as UTF-8 with the XML specials escaped; control bytes dropped.
std::string xmlText(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Every byte below 0x20 is dropped, tab and newline included.
        if (b < 0x20) continue;
        switch (c) {
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '&': out += "&amp;"; continue;
        case '"': out += "&quot;"; continue;
        default: break;
        }
        // The code point is written as UTF-8 in one, two or three bytes; for example U+00E9
        // becomes 0xC3 (0xC0 | 0xE9 >> 6) and then 0xA9 (0x80 | 0x29).
        const char32_t u = AnsiToUnicode(b);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The SVG dash array of a pen style ("18,6"), empty for solid and null pens.
std::string dashArray(UINT style) {
    std::string out;
    // An empty pattern leaves out empty, and stroke() then writes no dash array.
    for (int run : DashPattern(style)) {
        if (!out.empty()) out += ',';
        out += std::to_string(run);
    }
    return out;
}

// Appends SVG elements to the picture's body, keeping at most one open path of lines and one open
// clip group. Each method that writes any other element calls flush() first, so the open path's
// closing quote always comes before it.
class SvgDevice : public Device {
public:
    explicit SvgDevice(SvgPicture& picture) : picture_(picture), out_(picture.body()) {}
    ~SvgDevice() override {
        // Closing the open path and then the clip group leaves the body well formed, which is why
        // the document is only complete once the context is released.
        flush();
        if (clipped_) out_ += "</g>\n";
    }

    void setClip(const std::vector<RECT>* rects) override {
        // The open path is ended first so that it closes inside the group it was started in. Each
        // call replaces the previous clip group, and nullptr leaves drawing unclipped.
        flush();
        if (clipped_) out_ += "</g>\n";
        clipped_ = rects != nullptr;
        if (!clipped_) return;
        // Ids come from the picture, so they stay distinct across every context drawing on it.
        const std::string id = picture_.nextId();
        out_ += "<clipPath id=\"" + id + "\">";
        for (const RECT& r : *rects)
            out_ += "<rect x=\"" + std::to_string(r.left) + "\" y=\"" + std::to_string(r.top) + "\" width=\"" +
                    std::to_string(r.right - r.left) + "\" height=\"" + std::to_string(r.bottom - r.top) + "\"/>";
        out_ += "</clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
    }

    void line(POINT from, POINT to, const DevicePen& pen) override {
        if (pen.style == PS_NULL) return;
        // A change of colour, style or width starts a new path element, because the stroke
        // attributes sit on the path.
        if (!pathOpen_ || pen.color != pathPen_.color || pen.style != pathPen_.style || pen.width != pathPen_.width) {
            flush();
            pathPen_ = pen;
            pathOpen_ = true;
            out_ += "<path fill=\"none\"" + stroke(pen) + " d=\"";
        } else if (from.x == last_.x && from.y == last_.y) {
            appendPoint('L', to, pen);
            last_ = to;
            return;
        }
        appendPoint('M', from, pen);
        appendPoint('L', to, pen);
        last_ = to;
    }

    void polyline(std::span<const POINT> points, const DevicePen& pen) override {
        // Each segment goes through line(), so a polyline joins the open path; fewer than two
        // points draw nothing.
        for (std::size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i], pen);
    }

    void polygons(std::span<const POINT> points, std::span<const int> counts, const DevicePen& pen,
                  const DeviceBrush& brush, int fillMode, COLORREF background, int backgroundMode) override {
        flush();
        std::string d;
        std::size_t at = 0;
        // counts split points into consecutive runs, each closed with Z, so points must hold at
        // least the sum of counts.
        for (int count : counts) {
            for (int i = 0; i < count; ++i, ++at) {
                d += i == 0 ? 'M' : 'L';
                d += coordinate(points[at], pen);
            }
            d += "Z";
        }
        // Any fill mode other than WINDING is written as evenodd.
        const std::string rule = fillMode == WINDING ? " fill-rule=\"nonzero\"" : " fill-rule=\"evenodd\"";
        shape("<path" + rule + " d=\"" + d + "\"", pen, brush, background, backgroundMode);
    }

    void ellipse(RECT box, const DevicePen& pen, const DeviceBrush& brush, COLORREF background,
                 int backgroundMode) override {
        flush();
        // For RECT{0,0,10,6}, inner gives x 0.5, y 0.5, w 9, h 5, which yields cx 5, cy 3, rx 4.5
        // and ry 2.5.
        const Box b = inner(box);
        shape("<ellipse cx=\"" + number(b.x + b.w / 2) + "\" cy=\"" + number(b.y + b.h / 2) + "\" rx=\"" +
                  number(b.w / 2) + "\" ry=\"" + number(b.h / 2) + "\"",
              pen, brush, background, backgroundMode);
    }

    void roundRect(RECT box, POINT corner, const DevicePen& pen, const DeviceBrush& brush, COLORREF background,
                   int backgroundMode) override {
        flush();
        const Box b = inner(box);
        std::string element = "<rect x=\"" + number(b.x) + "\" y=\"" + number(b.y) + "\" width=\"" + number(b.w) +
                              "\" height=\"" + number(b.h) + "\"";
        // The corner gives the ellipse's width and height, so it is halved into radii: (10,6)
        // becomes rx 5, ry 3. Corners are rounded only when both values are nonzero.
        if (corner.x != 0 && corner.y != 0)
            element += " rx=\"" + number(corner.x / 2.0) + "\" ry=\"" + number(corner.y / 2.0) + "\"";
        shape(element, pen, brush, background, backgroundMode);
    }

    void arc(ArcKind kind, RECT box, POINT start, POINT end, const DevicePen& pen, const DeviceBrush& brush,
             COLORREF background, int backgroundMode) override {
        flush();
        const Box b = inner(box);
        const double a = b.w / 2, r = b.h / 2;
        // A box one pixel wide or high, or smaller, draws nothing.
        if (a <= 0.0 || r <= 0.0) return;
        const double cx = b.x + a, cy = b.y + r;
        // Parameter angles of the radials through start and end, counter-clockwise on the screen.
        auto angle = [&](POINT p) { return std::atan2((cy - (p.y + 0.5)) / r, ((p.x + 0.5) - cx) / a); };
        const double from = angle(start);
        double span = angle(end) - from;
        while (span <= 0.0) span += 2 * std::numbers::pi;
        auto at = [&](double t) { return number(cx + a * std::cos(t)) + " " + number(cy - r * std::sin(t)); };
        // A full turn is drawn as two halves, since one arc command cannot close on itself.
        const double middle = from + span / 2;
        std::string d = "M" + at(from);
        for (double t : {middle, from + span})
            d += "A" + number(a) + " " + number(r) + " 0 0 0 " + at(t);
        // substr(1) drops the leading M, so the pie runs centre, line to the arc's start, the arc,
        // and then closes back to the centre.
        if (kind == ArcKind::Pie) d = "M" + number(cx) + " " + number(cy) + "L" + d.substr(1) + "Z";
        if (kind == ArcKind::Chord) d += "Z";
        if (kind == ArcKind::Arc) {
            // A plain arc is only stroked, never filled, and is drawn only when the pen is not
            // null.
            if (pen.style != PS_NULL) out_ += "<path fill=\"none\"" + stroke(pen) + " d=\"" + d + "\"/>\n";
            return;
        }
        shape("<path d=\"" + d + "\"", pen, brush, background, backgroundMode);
    }

    int text(POINT reference, std::string_view text, const DeviceText& style, const RECT* opaque,
             const RECT* clip) override {
        flush();
        // A height of 0 means 16 pixels, and negative heights count by their size.
        const int size = std::max(1, style.height == 0 ? 16 : std::abs(style.height));
        // Estimated metrics: an average character is about half the height wide.
        const int width = style.width != 0 ? style.width * static_cast<int>(text.size())
                                           : static_cast<int>(std::lround(0.5 * size * static_cast<double>(text.size())));
        const double ascent = 0.8 * size;
        // The ascent and a descent of 0.2 × size let AlignText move the baseline origin to the
        // requested alignment.
        const TextShift<double> shift = AlignText<double>(style.align, width, ascent, 0.2 * size);
        const double dx = shift.dx, dy = shift.dy;
        // The opaque rectangle is drawn in device coordinates, outside the rotated group.
        if (opaque != nullptr)
            out_ += "<rect x=\"" + std::to_string(opaque->left) + "\" y=\"" + std::to_string(opaque->top) +
                    "\" width=\"" + std::to_string(opaque->right - opaque->left) + "\" height=\"" +
                    std::to_string(opaque->bottom - opaque->top) + "\" fill=\"" + colour(style.background) + "\"/>\n";
        std::string group = "<g transform=\"translate(" + std::to_string(reference.x) + " " +
                            std::to_string(reference.y) + ")" +
                            (style.angle != 0.0 ? " rotate(" + number(-style.angle) + ")" : "") + "\"";
        if (clip != nullptr) {
            const std::string id = picture_.nextId();
            out_ += "<clipPath id=\"" + id + "\"><rect x=\"" + std::to_string(clip->left) + "\" y=\"" +
                    std::to_string(clip->top) + "\" width=\"" + std::to_string(clip->right - clip->left) +
                    "\" height=\"" + std::to_string(clip->bottom - clip->top) + "\"/></clipPath>\n";
            // The clip group wraps the transformed group, so the clip stays unrotated; it is
            // closed after the text.
            out_ += "<g clip-path=\"url(#" + id + ")\">";
        }
        out_ += group + ">";
        // Without an opaque rectangle, an opaque background is a box of the estimated size behind
        // the glyphs, inside the rotation.
        if (style.backgroundMode == OPAQUE && opaque == nullptr)
            out_ += "<rect x=\"" + number(dx) + "\" y=\"" + number(dy - ascent) + "\" width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(size) + "\" fill=\"" +
                    colour(style.background) + "\"/>";
        // style.font is dereferenced here, so it must not be null.
        const LOGFONT& f = *style.font;
        std::string face = xmlText(std::string_view(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE)));
        out_ += "<text x=\"" + number(dx) + "\" y=\"" + number(dy) + "\" font-family=\"" +
                (face.empty() ? std::string("sans-serif") : face + ", sans-serif") + "\" font-size=\"" +
                std::to_string(size) + "\"";
        // A given average width stretches or narrows the glyphs themselves, as
        // on the raster device, not the gaps between them.
        if (style.width != 0 && !text.empty())
            out_ += " textLength=\"" + std::to_string(width) + "\" lengthAdjust=\"spacingAndGlyphs\"";
        if (f.lfWeight >= 600) out_ += " font-weight=\"bold\"";
        if (f.lfItalic != 0) out_ += " font-style=\"italic\"";
        if (f.lfUnderline != 0 || f.lfStrikeOut != 0)
            out_ += std::string(" text-decoration=\"") + (f.lfUnderline != 0 ? "underline " : "") +
                    (f.lfStrikeOut != 0 ? "line-through" : "") + "\"";
        // xml:space="preserve" keeps runs of spaces.
        out_ += " fill=\"" + colour(style.color) + "\" xml:space=\"preserve\">" + xmlText(text) + "</text></g>";
        if (clip != nullptr) out_ += "</g>";
        out_ += "\n";
        // Returns the estimated width, not a measured one.
        return width;
    }

private:
    struct Box {
        double x, y, w, h;
    };

    // The outline of a shape in box runs through the centres of its edge pixels.
    static Box inner(RECT box) {
        // For RECT{2,2,3,3} the width and height are clamped to 0 rather than going negative.
        return {box.left + 0.5, box.top + 0.5, std::max(0, box.right - box.left - 1) * 1.0,
                std::max(0, box.bottom - box.top - 1) * 1.0};
    }

    // Appends a path command and its point, formatted without printf: runs
    // of lines are most of a large drawing's SVG.
    void appendPoint(char command, POINT p, const DevicePen& pen) {
        // Odd widths put the ordinates on pixel centres, matching coordinate().
        const bool half = pen.width % 2 == 1;
        out_ += command;
        appendOrdinate(p.x, half);
        out_ += ' ';
        appendOrdinate(p.y, half);
    }

    void appendOrdinate(int v, bool half) {
        char digits[16];
        // For example, v = -3 prints "-", then v becomes 2, then "2" and ".5", giving -2.5.
        if (half && v < 0) {  // v + 0.5 is -(|v| - 1).5
            out_ += '-';
            v = -v - 1;
        }
        // Sixteen characters hold any int with its sign.
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out_.append(digits, end);
        if (half) out_ += ".5";
    }

    // Odd-width strokes sit on pixel centres; even ones on pixel edges.
    static std::string coordinate(POINT p, const DevicePen& pen) {
        // Unlike appendPoint, this formats through number(), which is fine for the smaller number
        // of polygon points.
        const double shift = pen.width % 2 == 1 ? 0.5 : 0.0;
        return number(p.x + shift) + " " + number(p.y + shift);
    }

    static std::string stroke(const DevicePen& pen) {
        if (pen.style == PS_NULL) return " stroke=\"none\"";
        std::string s = " stroke=\"" + colour(pen.color) + "\" stroke-width=\"" + std::to_string(pen.width) + "\"";
        // The square cap extends a one-pixel line by half a pixel at each end, so both of its end
        // pixels are covered.
        s += pen.width > 1 ? " stroke-linecap=\"round\" stroke-linejoin=\"round\"" : " stroke-linecap=\"square\"";
        if (const std::string dashes = dashArray(pen.style); !dashes.empty()) s += " stroke-dasharray=\"" + dashes + "\"";
        return s;
    }

    std::string fill(const DeviceBrush& brush, COLORREF background, int backgroundMode) {
        if (brush.style == BS_NULL) return " fill=\"none\"";
        // Every style other than null and hatched is filled with the flat brush colour.
        if (brush.style != BS_HATCHED) return " fill=\"" + colour(brush.color) + "\"";
        const std::string id = picture_.nextId();
        // One 8 × 8 tile per hatch; out-of-range hatch numbers are clamped into 0 to 5.
        static constexpr const char* lines[] = {"M0 4.5H8", "M4.5 0V8", "M0 0L8 8", "M0 8L8 0", "M0 4.5H8M4.5 0V8",
                                                "M0 0L8 8M0 8L8 0"};
        const std::string ground = backgroundMode == OPAQUE
                                       ? "<rect width=\"8\" height=\"8\" fill=\"" + colour(background) + "\"/>"
                                       : std::string();
        // The pattern definition is written to out_ directly, ahead of the element that refers to
        // it.
        out_ += "<pattern id=\"" + id + "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">" + ground +
                "<path d=\"" + lines[std::clamp(brush.hatch, 0, 5)] + "\" stroke=\"" + colour(brush.color) +
                "\" stroke-width=\"1\"/></pattern>\n";
        return " fill=\"url(#" + id + ")\"";
    }

    void shape(const std::string& element, const DevicePen& pen, const DeviceBrush& brush, COLORREF background,
               int backgroundMode) {
        // fill runs before the element is written because it may append a pattern to out_, which
        // must not land inside the element.
        const std::string filling = fill(brush, background, backgroundMode);
        out_ += element + filling + stroke(pen) + "/>\n";
    }

    void flush() {
        if (!pathOpen_) return;
        // Closes the d attribute and the path element together.
        out_ += "\"/>\n";
        pathOpen_ = false;
    }

    SvgPicture& picture_;
    std::string& out_;
    bool clipped_ = false;    // a clip group is open
    bool pathOpen_ = false;   // a path of lines is open
    // Compared only while pathOpen_ is true.
    DevicePen pathPen_{PS_SOLID, 1, 0};
    POINT last_{0, 0};        // where the open path ends
};

}  // namespace

std::string SvgPicture::document() const {
    // The white page rectangle comes before the body, so unfilled areas read as white.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(width_) + "\" height=\"" + std::to_string(height_) + "\" viewBox=\"0 0 " +
           std::to_string(width_) + " " + std::to_string(height_) + "\">\n<rect width=\"" + std::to_string(width_) +
           "\" height=\"" + std::to_string(height_) + "\" fill=\"#ffffff\"/>\n" + body_ + "</svg>\n";
}

// The device keeps a reference to picture and writes into its body until DeleteDC destroys it.
HDC CreateSvgDC(SvgPicture& picture) { return CreateDeviceDC(std::make_unique<SvgDevice>(picture)); }
