// The SVG device: runs of lines become one path on pixel centres (negative
// coordinates included), fills and hatches, text made safe for XML, the
// turn an escapement gives text in every mapping, and average widths.
#include "platform/gdi/svg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Svg, LinesOfOnePenBecomeOnePathOnPixelCentres) {
    SvgPicture picture(20, 10);
    HDC dc = CreateSvgDC(picture);
    MoveTo(dc, -3, 0);
    LineTo(dc, 5, 4);
    LineTo(dc, 9, 4);
    MoveTo(dc, 1, 1);
    LineTo(dc, 2, 2);
    DeleteDC(dc);
    const std::string svg = picture.document();
    EXPECT_TRUE(contains(svg, "width=\"20\" height=\"10\"")) << svg;
    EXPECT_TRUE(contains(svg, "d=\"M-2.5 0.5L5.5 4.5L9.5 4.5M1.5 1.5L2.5 2.5\"")) << svg;
    EXPECT_EQ(svg.find("<path"), svg.rfind("<path"));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

TEST(Svg, ShapesTextAndClipsAreWellFormed) {
    SvgPicture picture(100, 100);
    HDC dc = CreateSvgDC(picture);
    IntersectClipRect(dc, 0, 0, 50, 50);
    const LOGBRUSH hatch{BS_HATCHED, RGB(255, 0, 0), HS_CROSS};
    HBRUSH brush = CreateBrushIndirect(&hatch);
    SelectObject(dc, brush);
    const POINT triangle[] = {{0, 0}, {10, 0}, {0, 10}};
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, triangle, 3);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 5, 5, "a<b&\"c\" \xE9", 10);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    DeleteDC(dc);
    const std::string svg = picture.document();
    EXPECT_TRUE(contains(svg, "<clipPath id=\"d1\"><rect x=\"0\" y=\"0\" width=\"50\" height=\"50\"/></clipPath>")) << svg;
    EXPECT_TRUE(contains(svg, "fill-rule=\"nonzero\"")) << svg;
    EXPECT_TRUE(contains(svg, "<pattern id=\"d2\"")) << svg;
    EXPECT_TRUE(contains(svg, ">a&lt;b&amp;&quot;c&quot; \xC3\xA9</text>")) << svg;
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '<') - std::count(svg.begin(), svg.end(), '>'), 0);
    EXPECT_TRUE(contains(svg, "</g>\n</svg>"));
}

// The escapement turns text counter-clockwise on the page (SVG's rotate
// turns clockwise, Y being down), whichever way the mapping points Y.
TEST(Svg, EscapementTurnsTextCounterClockwiseInEveryMapping) {
    struct Mapping {
        const char* what;
        std::function<void(HDC)> setUp;
    };
    const Mapping mappings[] = {
        {"MM_TEXT", [](HDC) {}},
        {"anisotropic, Y up", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 100, 100);
             SetViewportExt(dc, 100, -100);
         }},
        {"MM_LOMETRIC", [](HDC dc) { SetMapMode(dc, MM_LOMETRIC); }},
    };
    struct Turn {
        int escapement;
        const char* rotate;
    };
    for (const Turn turn : {Turn{900, "rotate(-90)"}, Turn{300, "rotate(-30)"}, Turn{-450, "rotate(45)"}}) {
        for (const Mapping& m : mappings) {
            SvgPicture picture(100, 100);
            HDC dc = CreateSvgDC(picture);
            m.setUp(dc);
            LOGFONT face{};
            face.lfHeight = -20;
            face.lfEscapement = turn.escapement;
            HFONT font = CreateFontIndirect(&face);
            SelectObject(dc, font);
            TextOut(dc, 0, 0, "Up", 2);
            DeleteDC(dc);
            DeleteObject(font);
            EXPECT_TRUE(contains(picture.document(), turn.rotate)) << m.what << ": " << picture.document();
        }
    }
}

// An average character width sets the text's length and scales the glyphs
// to it, as the raster device does; without one the font decides.
TEST(Svg, AverageCharacterWidthScalesTheGlyphs) {
    struct Case {
        int width;          // logical units, at half a pixel each
        const char* wants;  // in the document; nullptr: no length given
    };
    for (const Case c : {Case{24, "textLength=\"60\" lengthAdjust=\"spacingAndGlyphs\""}, Case{0, nullptr}}) {
        SvgPicture picture(100, 100);
        HDC dc = CreateSvgDC(picture);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExt(dc, 2, 2);
        SetViewportExt(dc, 1, 1);
        LOGFONT face{};
        face.lfHeight = -40;
        face.lfWidth = c.width;
        HFONT font = CreateFontIndirect(&face);
        SelectObject(dc, font);
        TextOut(dc, 0, 0, "Wider", 5);
        DeleteDC(dc);
        DeleteObject(font);
        const std::string svg = picture.document();
        if (c.wants != nullptr) {
            EXPECT_TRUE(contains(svg, c.wants)) << svg;
        } else {
            EXPECT_FALSE(contains(svg, "textLength")) << svg;
        }
    }
}

}  // namespace
