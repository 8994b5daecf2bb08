// What the complete reading keeps of a DXF file: its layers, its blocks
// (with their entities, parsed), and one entity at a time of the ENTITIES
// section, handed to a visitor as soon as it is whole. The ENTITIES section
// is never held in memory, however large the file.
#pragma once

#include "cad/colours.h"
#include "cad/geometry.h"
#include "cad/pairs.h"
#include "cad/text.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cad {

// The entity types the complete reading tells apart.
enum class EntityKind {
    Line,        // two points
    Point,       // one point, shown as a dot
    Circle,      // centre and radius in its object coordinate system
    Arc,         // a circle's part, counter-clockwise from start to end angle
    Ellipse,     // centre, major axis, ratio, parameter range, in world coordinates
    LwPolyline,  // 2D polyline with bulges in its object coordinate system
    Polyline,    // 2D or 3D polyline, polygon mesh or polyface mesh with its VERTEX entities
    Spline,      // rational B-spline from control points, or a curve through fit points
    Solid,       // filled triangle or quadrilateral (vertex order 1-2-4-3)
    Trace,       // the same as Solid
    Face3d,      // 3D face: its visible edges
    Insert,      // a block reference, possibly a row and column array
    Dimension,   // a dimension: its geometry block
    Leader,      // a leader's path
    Text,        // one line of text
    MText,       // paragraphs of text with inline formatting
    Attrib,      // an INSERT's attribute: text placed with the reference
    AttDef,      // an attribute's definition: shown with its default value outside blocks
    Hatch,       // an area filled solid or with pattern lines
    Other,       // read over and not drawn
};

// One vertex of a polyline, or of a polyface mesh's face list.
struct Vertex {
    Vec3 point;                     // location (object coordinates for 2D polylines)
    double bulge = 0.0;             // arc to the next vertex
    double startWidth = -1.0;       // 40: width at this vertex, -1 when not given
    double endWidth = -1.0;         // 41: width at the next vertex, -1 when not given
    int flags = 0;                  // the VERTEX entity's flags (70)
    std::array<int, 4> face{};      // polyface face: 1-based vertex indices, negative for an invisible edge
};

// A polyline's flags (70).
inline constexpr int kPolylineClosed = 1;          // closed (or closed in M for meshes)
inline constexpr int kPolylineSplineFit = 4;       // spline-fit vertices were added
inline constexpr int kPolyline3d = 8;              // a 3D polyline
inline constexpr int kPolylineMesh = 16;           // a 3D polygon mesh
inline constexpr int kPolylineClosedN = 32;        // a polygon mesh closed in N
inline constexpr int kPolylinePolyface = 64;       // a polyface mesh
// A vertex's flags (70).
inline constexpr int kVertexSplineFrame = 16;      // a spline frame control point, not part of the curve
inline constexpr int kVertexFaceRecord = 128;      // with kVertexPolyfaceMesh clear: a face record
inline constexpr int kVertexPolyfaceMesh = 64;     // a polyface mesh location

// Line weights (370) that are not widths.
inline constexpr int kLineWeightByLayer = -1;  // the layer's
inline constexpr int kLineWeightByBlock = -2;  // the placing block reference's
inline constexpr int kLineWeightDefault = -3;  // the thin default

// One edge of a hatch boundary path.
struct HatchEdge {
    int type = 1;                  // 1 line, 2 circular arc, 3 elliptic arc, 4 spline
    Vec3 a, b;                     // line: start and end; arcs: centre and (ellipse) major axis end
    double radius = 0.0;           // circular arc radius, or ellipse ratio of minor to major axis
    double start = 0.0, end = 0.0; // arc angles in degrees
    bool counterClockwise = true;  // 73
    int degree = 3;                // spline
    std::vector<double> knots, weights;
    std::vector<Vec3> control, fit;
};

// One boundary path of a hatch: a polyline with bulges, or edges.
struct HatchLoop {
    bool polyline = false;        // 92 bit 2
    std::vector<Vertex> vertices; // polyline vertices with bulges
    std::vector<HatchEdge> edges; // edge path
};

// One line family of a hatch pattern, in the hatch's coordinates.
struct PatternLine {
    double angle = 0.0;            // 53, degrees
    Vec3 base;                     // 43/44
    Vec3 offset;                   // 45/46: from one line to the next
    std::vector<double> dashes;    // 49: dash (positive), gap (negative), dot (0)
};

// The most bytes one entity's lists and text may hold; what a file gives
// past them is dropped, and the entity is marked cut.
inline constexpr std::size_t kMostEntityBytes = std::size_t{32} << 20;
// The most bytes the tables and blocks of a drawing may take (an estimate
// of what they hold, entries and entities alike); past them nothing more
// is kept, and the drawing is marked cut.
inline constexpr std::size_t kMostDrawingBytes = std::size_t{160} << 20;
// The most elements of a line type that are kept (CAD programs write at most 12).
inline constexpr std::size_t kMostLineTypeElements = 1024;

// One entity as read: the fields common to all, then those of its kind.
// Fields a kind does not use keep their defaults.
struct Entity {
    EntityKind kind = EntityKind::Other;
    std::string layer = "0";          // layer name (8)
    ColourChoice colour;                // 62 and 420
    bool paperSpace = false;          // 67 = 1
    bool invisible = false;           // 60 = 1
    Vec3 extrusion{0.0, 0.0, 1.0};    // 210/220/230
    std::string lineType;             // 6: empty for BYLAYER
    double lineTypeScale = 1.0;       // 48
    int lineWeight = kLineWeightByLayer;  // 370: hundredths of a millimetre, or one of kLineWeight*

    std::array<Vec3, 4> points{};     // 10, 11, 12, 13 (first to fourth point)
    bool hasFourthPoint = false;      // 13 was given (SOLID, TRACE, 3DFACE)
    double radius = 0.0;              // 40: circle and arc radius, ellipse ratio
    double start = 0.0;               // 50 arc start angle (degrees), 41 ellipse start parameter
    double end = 0.0;                 // 51 arc end angle (degrees), 42 ellipse end parameter
    bool hasEnd = false;              // 42 was given (an ellipse without it is whole)
    int flags = 0;                    // 70
    int meshM = 0, meshN = 0;         // 71, 72 of a polygon mesh
    double elevation = 0.0;           // 38 of a LWPOLYLINE
    double startWidth = 0.0;          // 43 of a LWPOLYLINE, 40 of a POLYLINE: the width of every vertex
    double endWidth = 0.0;            // 43 of a LWPOLYLINE, 41 of a POLYLINE
    std::vector<Vertex> vertices;     // LWPOLYLINE, POLYLINE and LEADER vertices

    int degree = 3;                   // 71 of a SPLINE
    std::vector<double> knots;        // 40 of a SPLINE
    std::vector<double> weights;      // 41 of a SPLINE
    std::vector<Vec3> control;        // 10 of a SPLINE
    std::vector<Vec3> fit;            // 11 of a SPLINE
    Vec3 startTangent, endTangent;    // 12 and 13 of a SPLINE (zero when not given)

    std::string block;                // 2: the block an INSERT or DIMENSION draws
    Vec3 scale{1.0, 1.0, 1.0};        // 41, 42, 43 of an INSERT
    double rotation = 0.0;            // 50 of an INSERT (degrees)
    int columns = 1, rows = 1;        // 70, 71 of an INSERT
    double columnSpacing = 0.0;       // 44 of an INSERT
    double rowSpacing = 0.0;          // 45 of an INSERT

    std::string text;                 // 1 (and the 3 chunks before it for MTEXT), as stored
    std::string style;                // 7: text style
    double height = 0.0;              // 40: text height
    double widthFactor = 1.0;         // 41 of TEXT: relative character width
    double referenceWidth = 0.0;      // 41 of MTEXT: the width text wraps at (0: no wrapping)
    double lineSpacing = 1.0;         // 44 of MTEXT
    int horizontal = 0;               // 72 of TEXT: 0 left 1 centre 2 right 3 aligned 4 middle 5 fit
    int vertical = 0;                 // 73 (74 for attributes): 0 baseline 1 bottom 2 middle 3 top
    int attachment = 1;               // 71 of MTEXT: 1..9, top-left to bottom-right
    bool hasDirection = false;        // 11 of MTEXT was given
    std::vector<Entity> attributes;   // the ATTRIB entities after an INSERT

    bool solidFill = false;           // 70 of HATCH
    std::vector<HatchLoop> loops;     // boundary paths of HATCH
    std::vector<PatternLine> pattern; // pattern lines of HATCH

    std::size_t bytes = 0;            // what its lists and text hold, as counted against kMostEntityBytes
    bool cut = false;                 // some of its lists or text were dropped

    // Back to a fresh entity of kind, keeping the vectors' storage.
    void reset(EntityKind kind);
};

struct Layer {
    ColourChoice colour{kForeground, -1};  // 62 (its magnitude) and 420
    bool off = false;                    // 62 negative
    bool frozen = false;                 // 70 bit 1
    std::string lineType;                // 6
    int lineWeight = kLineWeightDefault; // 370
};

// A line pattern: dash lengths (positive), gaps (negative) and dots (0),
// repeated along a line.
struct LineType {
    std::vector<double> elements;
};

// A text style: the font its text is drawn in.
struct TextStyle {
    std::string font;          // 3: the font file, e.g. "arial.ttf" or "romans.shx"
    std::string family;        // the TrueType family its extended data names, if any
    double height = 0.0;       // 40: a fixed text height, 0 for none
    double widthFactor = 1.0;  // 41
};

struct Block {
    Vec3 base;                    // 10/20/30: the point placed at an INSERT's insertion point
    std::vector<Entity> entities;
};

// Header, tables and blocks of one drawing. Names match without regard to ASCII case.
class Drawing {
public:
    Drawing() = default;
    // A copy with blocks and a text decoder of its own, for another thread.
    Drawing(const Drawing& other);
    Drawing& operator=(const Drawing&) = delete;

    // Text values of this drawing as UTF-8, as its header says they are stored.
    const TextDecoder& text() const { return text_; }
    TextDecoder& text() { return text_; }

    // The layer of that name, or nullptr when the table has none.
    const Layer* layer(std::string_view name) const;
    const Block* block(std::string_view name) const;
    const LineType* lineType(std::string_view name) const;
    const TextStyle* textStyle(std::string_view name) const;
    // $LTSCALE: the scale of every line pattern.
    double lineTypeScale = 1.0;

    // Each adds an entry unless the drawing would hold more than
    // kMostDrawingBytes; then it keeps nothing more and is cut.
    void addLayer(std::string_view name, const Layer& layer);
    // nullptr when the drawing keeps no more.
    Block* addBlock(std::string_view name);
    void addBlockEntity(Block& block, Entity&& entity);
    void addLineType(std::string_view name, const LineType& type);
    void addTextStyle(std::string_view name, const TextStyle& style);

    // Whether some of the file's tables or blocks were not kept.
    bool cut() const { return cut_; }

private:
    // Whether size more bytes may be kept; counts them when they may.
    bool keep(std::size_t size);
    std::size_t kept_ = 0;  // bytes counted against kMostDrawingBytes
    bool cut_ = false;
    static std::string key(std::string_view name);
    // The entry of table called name, through the cache of names as written.
    template <typename Entry, typename Seen>
    static const Entry* find(const std::unordered_map<std::string, Entry>& table, Seen& asWritten, std::string_view name);
    TextDecoder text_;
    std::unordered_map<std::string, Layer> layers_;
    std::unordered_map<std::string, std::unique_ptr<Block>> blocks_;
    std::unordered_map<std::string, LineType> lineTypes_;
    std::unordered_map<std::string, TextStyle> textStyles_;
    // Layers and line types by the names entities give them, as written
    // (nullptr for none), so that a lookup is one hash of the name without
    // making a key.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::unordered_map<std::string, const Layer*, NameHash, std::equal_to<>> layersAsWritten_;
    mutable std::unordered_map<std::string, const LineType*, NameHash, std::equal_to<>> lineTypesAsWritten_;
};

// How a reading ended.
enum class ReadOutcome {
    Complete,       // read to the end of the last section (or stopped by the visitor)
    NotDxf,         // not a DXF file: no section before the input ended or stopped making sense
    Binary,         // a binary DXF file
    Damaged,        // a line where a group code should be, after the drawing had begun
    EndsInSection,  // the input ran out inside a section
    ReadError,      // the file could not be read to its end
};

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Complete;
    std::uint64_t line = 0;  // for Damaged: the line that is not a group code
};

// Reads a whole drawing: tables and blocks into drawing, and every entity
// of the ENTITIES section, once whole, to visit (which may stop the reading
// by returning false).
ReadResult ReadDrawing(ByteSource& source, Drawing& drawing, const std::function<bool(const Entity&)>& visit);

// Where an entity of an ENTITIES section begins: the offset of its first
// code line in the input, that line's number, and which section it lies in
// (the first section of the input is 1).
struct EntityStart {
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    int section = 0;
};

// ReadDrawing that calls at(start) before it reads each entity of the
// ENTITIES section; at may stop the reading there by returning false, as
// visit may.
ReadResult ReadDrawing(ByteSource& source, Drawing& drawing, const std::function<bool(const Entity&)>& visit,
                       const std::function<bool(const EntityStart&)>& at);

// The rest of a drawing, from source's first byte, where an entity of its
// ENTITIES section begins, read as ReadDrawing reads it from there on:
// drawing holds what came before, and line numbers count from that
// entity's first line.
ReadResult ReadDrawingFrom(ByteSource& source, Drawing& drawing, const std::function<bool(const Entity&)>& visit);

// Where an entity most likely begins among the first limit bytes of source,
// whose first line is taken to be cut: the offset of the first line "0"
// that follows a line end and is followed by the name of an entity that
// stands on its own (not an attribute of a reference). Nothing when none
// is found.
std::optional<std::uint64_t> FindEntityStart(ByteSource& source, std::uint64_t limit);

}  // namespace cad
