// What the complete reading keeps of a DXF file. See drawing.h.
#include "cad/drawing.h"

#include <algorithm>
#include <array>

namespace cad {

namespace {

// Entity type names and the kinds they are read as.
struct KindName {
    std::string_view name;
    EntityKind kind;
};
constexpr std::array<KindName, 20> kKindNames{{
    {"LINE", EntityKind::Line},
    {"POINT", EntityKind::Point},
    {"CIRCLE", EntityKind::Circle},
    {"ARC", EntityKind::Arc},
    {"ELLIPSE", EntityKind::Ellipse},
    {"LWPOLYLINE", EntityKind::LwPolyline},
    {"POLYLINE", EntityKind::Polyline},
    {"SPLINE", EntityKind::Spline},
    {"SOLID", EntityKind::Solid},
    {"TRACE", EntityKind::Trace},
    {"3DFACE", EntityKind::Face3d},
    {"INSERT", EntityKind::Insert},
    {"DIMENSION", EntityKind::Dimension},
    {"LEADER", EntityKind::Leader},
    {"3DLINE", EntityKind::Line},  // the R10 name of a line in space
    {"TEXT", EntityKind::Text},
    {"MTEXT", EntityKind::MText},
    {"ATTRIB", EntityKind::Attrib},
    {"ATTDEF", EntityKind::AttDef},
    {"HATCH", EntityKind::Hatch},
}};

EntityKind kindOf(std::string_view name) {
    for (const KindName& k : kKindNames)
        if (k.name == name) return k.kind;
    return EntityKind::Other;
}

// The group pairs with one pair of look-ahead: current() is the pair under
// the cursor, whose value stays valid until advance().
class Cursor {
public:
    explicit Cursor(ByteSource& source) : reader_(source) { advance(); }
    const Pair& current() const { return pair_; }
    bool atEnd() const { return end_; }
    bool advance() {
        end_ = !reader_.next(pair_);
        if (end_) pair_ = {};
        return !end_;
    }
    bool is(int code, std::string_view value) const {
        return !end_ && pair_.code == code && (pair_.value == value || Trimmed(pair_.value) == value);
    }
    ReadProblem problem() const { return reader_.problem(); }
    std::uint64_t line() const { return reader_.line(); }
    std::uint64_t offset() const { return reader_.offset(); }

private:
    PairReader reader_;
    Pair pair_;
    bool end_ = false;
};

double real(const Pair& p) { return ParseReal(p); }

// Whether e may keep size more bytes in its lists and text; once it may
// not, it keeps nothing more and is cut.
bool keep(Entity& e, std::size_t size) {
    if (e.cut || size > kMostEntityBytes - e.bytes) {
        e.cut = true;
        return false;
    }
    e.bytes += size;
    return true;
}

// Adds item to one of e's lists, if e may keep it.
template <typename T>
void append(Entity& e, std::vector<T>& list, const T& item) {
    if (keep(e, sizeof(T))) list.push_back(item);
}
int integer(const Pair& p) { return ParseInteger(p.value); }

// Sets the coordinate of a point that a code in the 10..39 range names:
// codes 10+i, 20+i and 30+i are x, y and z of point i.
void setCoordinate(Vec3& point, int code, double value) {
    switch (code / 10) {
    case 1: point.x = value; break;
    case 2: point.y = value; break;
    default: point.z = value; break;
    }
}

// Skips the rest of an entity from an embedded object on.
void skipEmbedded(Cursor& in) {
    while (in.advance() && in.current().code != 0) {
    }
}

// A field of TEXT, ATTRIB or ATTDEF.
void readTextField(Entity& e, const Pair& p) {
    const bool attribute = e.kind != EntityKind::Text;
    switch (p.code) {
    case 1: if (keep(e, p.value.size())) e.text.assign(p.value); break;
    case 7: e.style.assign(Trimmed(p.value)); break;
    case 10: case 20: case 30: setCoordinate(e.points[0], p.code, real(p)); break;
    case 11: case 21: case 31: setCoordinate(e.points[1], p.code, real(p)), e.hasDirection = true; break;
    case 40: e.height = real(p); break;
    case 41: e.widthFactor = real(p); break;
    case 50: e.rotation = real(p); break;
    case 70: if (attribute) e.flags = integer(p); break;
    case 72: e.horizontal = integer(p); break;
    case 73: if (!attribute) e.vertical = integer(p); break;
    case 74: if (attribute) e.vertical = integer(p); break;
    default: break;
    }
}

// A field of MTEXT: its text comes in chunks of 250 bytes (3) before the last (1).
void readMTextField(Entity& e, const Pair& p) {
    switch (p.code) {
    case 1: case 3: if (keep(e, p.value.size())) e.text.append(p.value); break;
    case 7: e.style.assign(Trimmed(p.value)); break;
    case 10: case 20: case 30: setCoordinate(e.points[0], p.code, real(p)); break;
    case 11: case 21: case 31: setCoordinate(e.points[1], p.code, real(p)), e.hasDirection = true; break;
    case 40: e.height = real(p); break;
    case 41: e.referenceWidth = real(p); break;
    case 44: e.lineSpacing = real(p); break;
    case 50: e.rotation = real(p); break;
    case 71: e.attachment = integer(p); break;
    default: break;
    }
}

// The fields of a HATCH, whose meaning depends on what came before them:
// the boundary paths (polyline or edges), then the pattern's lines, then
// seed points and gradient.
class HatchReader {
public:
    void read(Entity& e, const Pair& p) {
        const int code = p.code;
        switch (code) {
        case 70: if (part_ == Part::Start) e.solidFill = integer(p) == 1; return;
        case 91: part_ = Part::Paths; return;
        case 92:
            if (part_ != Part::Paths) return;
            edge_ = nullptr;
            if (keep(e, sizeof(HatchLoop))) e.loops.emplace_back().polyline = (integer(p) & 2) != 0;
            return;
        case 78: part_ = Part::Pattern; return;
        case 98: part_ = Part::Seeds; return;
        case 450: if (integer(p) != 0) e.solidFill = true, part_ = Part::Gradient; return;
        default: break;
        }
        if (part_ == Part::Start) {
            if (code == 10 || code == 20 || code == 30) setCoordinate(e.points[0], code, real(p));
        } else if (part_ == Part::Paths && !e.loops.empty() && !e.cut) {
            readPath(e, e.loops.back(), p);
        } else if (part_ == Part::Pattern) {
            readPattern(e, p);
        } else if (part_ == Part::Gradient && !gradientColour_) {
            if (code == 63) e.colour = {integer(p), -1}, gradientColour_ = true;
            else if (code == 421) e.colour.rgb = integer(p) & 0xFFFFFF, gradientColour_ = true;
        }
    }

private:
    enum class Part { Start, Paths, Pattern, Seeds, Gradient };

    void readPath(Entity& e, HatchLoop& loop, const Pair& p) {
        const int code = p.code;
        if (loop.polyline) {
            if (code == 10) append(e, loop.vertices, Vertex{{real(p), 0.0, 0.0}});
            else if (code == 20 && !loop.vertices.empty()) loop.vertices.back().point.y = real(p);
            else if (code == 42 && !loop.vertices.empty()) loop.vertices.back().bulge = real(p);
            return;
        }
        if (code == 72) {
            edge_ = nullptr;
            if (!keep(e, sizeof(HatchEdge))) return;
            edge_ = &loop.edges.emplace_back();
            edge_->type = integer(p);
            fitCountSeen_ = false;
            return;
        }
        if (edge_ == nullptr) return;
        HatchEdge& edge = *edge_;
        if (edge.type == 4) {
            switch (code) {
            case 94: edge.degree = integer(p); break;
            case 40: append(e, edge.knots, real(p)); break;
            case 42: append(e, edge.weights, real(p)); break;
            case 10: append(e, edge.control, Vec3{real(p), 0.0, 0.0}); break;
            case 20: if (!edge.control.empty()) edge.control.back().y = real(p); break;
            case 11: append(e, edge.fit, Vec3{real(p), 0.0, 0.0}); break;
            case 21: if (!edge.fit.empty()) edge.fit.back().y = real(p); break;
            case 97:
                // The first 97 after a spline's points counts its fit points; the next ends the path.
                if (fitCountSeen_) edge_ = nullptr;
                fitCountSeen_ = true;
                break;
            default: break;
            }
            return;
        }
        switch (code) {
        case 10: case 20: setCoordinate(edge.a, code, real(p)); break;
        case 11: case 21: setCoordinate(edge.b, code - 1, real(p)); break;
        case 40: edge.radius = real(p); break;
        case 50: edge.start = real(p); break;
        case 51: edge.end = real(p); break;
        case 73: edge.counterClockwise = integer(p) != 0; break;
        case 97: edge_ = nullptr; break;
        default: break;
        }
    }

    static void readPattern(Entity& e, const Pair& p) {
        const int code = p.code;
        if (code == 53) {
            if (keep(e, sizeof(PatternLine))) e.pattern.emplace_back().angle = real(p);
            return;
        }
        if (e.pattern.empty() || e.cut) return;
        PatternLine& line = e.pattern.back();
        switch (code) {
        case 43: line.base.x = real(p); break;
        case 44: line.base.y = real(p); break;
        case 45: line.offset.x = real(p); break;
        case 46: line.offset.y = real(p); break;
        case 49: append(e, line.dashes, real(p)); break;
        default: break;
        }
    }

    Part part_ = Part::Start;
    HatchEdge* edge_ = nullptr;  // the edge being read
    bool fitCountSeen_ = false;
    bool gradientColour_ = false;
};

// Reads the pairs of the entity whose (0, type) pair is current, up to the
// next pair with code 0, into e.
void readEntity(Cursor& in, Entity& e) {
    e.reset(kindOf(Trimmed(in.current().value)));
    const EntityKind kind = e.kind;
    HatchReader hatch;
    while (in.advance() && in.current().code != 0) {
        const Pair& p = in.current();
        const int code = p.code;
        // Common to every kind.
        switch (code) {
        case 8: e.layer.assign(Trimmed(p.value)); continue;
        case 62: e.colour.index = integer(p); continue;
        case 420: e.colour.rgb = integer(p) & 0xFFFFFF; continue;
        case 60: e.invisible = integer(p) == 1; continue;
        case 67: e.paperSpace = integer(p) == 1; continue;
        case 210: case 220: case 230: setCoordinate(e.extrusion, code - 200, real(p)); continue;
        case 6: e.lineType.assign(Trimmed(p.value)); continue;
        // An embedded object (the MTEXT copy some versions write into MTEXT
        // and attributes) repeats fields with other meanings: the entity's
        // own fields end there.
        case 101: return skipEmbedded(in);
        case 48: e.lineTypeScale = real(p); continue;
        case 370: e.lineWeight = integer(p); continue;
        default: break;
        }
        switch (kind) {
        case EntityKind::Text:
        case EntityKind::Attrib:
        case EntityKind::AttDef:
            readTextField(e, p);
            break;
        case EntityKind::MText:
            readMTextField(e, p);
            break;
        case EntityKind::Hatch:
            hatch.read(e, p);
            break;
        case EntityKind::LwPolyline:
            if (code == 10) append(e, e.vertices, Vertex{{real(p), 0.0, 0.0}});
            else if (code == 20 && !e.vertices.empty()) e.vertices.back().point.y = real(p);
            else if (code == 42 && !e.vertices.empty()) e.vertices.back().bulge = real(p);
            else if (code == 40 && !e.vertices.empty()) e.vertices.back().startWidth = real(p);
            else if (code == 41 && !e.vertices.empty()) e.vertices.back().endWidth = real(p);
            else if (code == 43) e.startWidth = e.endWidth = real(p);
            else if (code == 70) e.flags = integer(p);
            else if (code == 38) e.elevation = real(p);
            break;
        case EntityKind::Leader:
            if (code == 10) append(e, e.vertices, Vertex{{real(p), 0.0, 0.0}});
            else if ((code == 20 || code == 30) && !e.vertices.empty()) setCoordinate(e.vertices.back().point, code, real(p));
            break;
        case EntityKind::Spline:
            if (code == 10) append(e, e.control, Vec3{real(p), 0.0, 0.0});
            else if ((code == 20 || code == 30) && !e.control.empty()) setCoordinate(e.control.back(), code, real(p));
            else if (code == 11) append(e, e.fit, Vec3{real(p), 0.0, 0.0});
            else if ((code == 21 || code == 31) && !e.fit.empty()) setCoordinate(e.fit.back(), code, real(p));
            else if (code == 12 || code == 22 || code == 32) setCoordinate(e.startTangent, code - 2, real(p));
            else if (code == 13 || code == 23 || code == 33) setCoordinate(e.endTangent, code - 3, real(p));
            else if (code == 40) append(e, e.knots, real(p));
            else if (code == 41) append(e, e.weights, real(p));
            else if (code == 70) e.flags = integer(p);
            else if (code == 71) e.degree = integer(p);
            break;
        default:
            if (code >= 10 && code <= 33 && code % 10 <= 3) {
                setCoordinate(e.points[static_cast<std::size_t>(code % 10)], code, real(p));
                if (code == 13) e.hasFourthPoint = true;
                break;
            }
            switch (code) {
            case 2: e.block.assign(Trimmed(p.value)); break;
            case 38: e.elevation = real(p); break;
            case 40: (kind == EntityKind::Polyline ? e.startWidth : e.radius) = real(p); break;
            case 41:
                if (kind == EntityKind::Insert) e.scale.x = real(p);
                else if (kind == EntityKind::Polyline) e.endWidth = real(p);
                else e.start = real(p);
                break;
            case 42:
                if (kind == EntityKind::Insert) e.scale.y = real(p);
                else e.end = real(p), e.hasEnd = true;
                break;
            case 43: e.scale.z = real(p); break;
            case 44: e.columnSpacing = real(p); break;
            case 45: e.rowSpacing = real(p); break;
            case 50: (kind == EntityKind::Insert ? e.rotation : e.start) = real(p); break;
            case 51: e.end = real(p); break;
            case 70: (kind == EntityKind::Insert ? e.columns : e.flags) = integer(p); break;
            case 71: (kind == EntityKind::Insert ? e.rows : e.meshM) = integer(p); break;
            case 72: e.meshN = integer(p); break;
            default: break;
            }
        }
    }
}

// Reads one VERTEX entity (current) into a polyline's vertex list.
void readVertex(Cursor& in, Entity& polyline) {
    Vertex v;
    while (in.advance() && in.current().code != 0) {
        const Pair& p = in.current();
        switch (p.code) {
        case 10: case 20: case 30: setCoordinate(v.point, p.code, real(p)); break;
        case 42: v.bulge = real(p); break;
        case 40: v.startWidth = real(p); break;
        case 41: v.endWidth = real(p); break;
        case 70: v.flags = integer(p); break;
        case 71: case 72: case 73: case 74: v.face[static_cast<std::size_t>(p.code - 71)] = integer(p); break;
        default: break;
        }
    }
    append(polyline, polyline.vertices, v);
}

// Reads the entity at the cursor, with the VERTEX entities of a POLYLINE
// and the ATTRIB entities after an INSERT, up to the pair after its SEQEND.
void readWholeEntity(Cursor& in, Entity& e) {
    readEntity(in, e);
    if (e.kind == EntityKind::Polyline) {
        while (in.is(0, "VERTEX")) readVertex(in, e);
    } else if (e.kind == EntityKind::Insert) {
        while (in.is(0, "ATTRIB")) {
            Entity attribute;
            readEntity(in, attribute);
            if (keep(e, sizeof(Entity) + attribute.bytes)) e.attributes.push_back(std::move(attribute));
        }
    } else {
        return;
    }
    if (in.is(0, "SEQEND"))
        while (in.advance() && in.current().code != 0) {
        }
}

// Skips to the pair after the section's (0, ENDSEC); false when the input ends first.
bool skipSection(Cursor& in) {
    while (!in.atEnd()) {
        if (in.is(0, "ENDSEC")) {
            in.advance();
            return true;
        }
        in.advance();
    }
    return false;
}

// The HEADER section: the variables that say how text is stored.
bool readHeader(Cursor& in, Drawing& drawing) {
    in.advance();
    while (!in.atEnd() && !in.is(0, "ENDSEC")) {
        const bool version = in.is(9, "$ACADVER"), codePage = in.is(9, "$DWGCODEPAGE");
        const bool lineTypeScale = in.is(9, "$LTSCALE");
        in.advance();
        if (in.atEnd() || in.current().code == 9 || in.current().code == 0) continue;
        if (version) drawing.text().setVersion(Trimmed(in.current().value));
        if (codePage) drawing.text().setCodePage(Trimmed(in.current().value));
        if (lineTypeScale) drawing.lineTypeScale = ParseReal(in.current(), 1.0);
        in.advance();
    }
    return skipSection(in);
}

// A LTYPE table entry.
void readLineType(Cursor& in, Drawing& drawing) {
    std::string name;
    LineType type;
    while (in.advance() && in.current().code != 0) {
        const Pair& p = in.current();
        if (p.code == 2) name.assign(Trimmed(p.value));
        else if (p.code == 49 && type.elements.size() < kMostLineTypeElements) type.elements.push_back(real(p));
    }
    drawing.addLineType(name, type);
}

// A STYLE table entry, with the TrueType family of its extended data.
void readTextStyle(Cursor& in, Drawing& drawing) {
    std::string name;
    TextStyle style;
    bool acad = false;
    while (in.advance() && in.current().code != 0) {
        const Pair& p = in.current();
        switch (p.code) {
        case 2: name.assign(Trimmed(p.value)); break;
        case 3: style.font.assign(Trimmed(p.value)); break;
        case 40: style.height = real(p); break;
        case 41: style.widthFactor = real(p); break;
        case 1001: acad = Trimmed(p.value) == "ACAD"; break;
        case 1000: if (acad && style.family.empty()) style.family.assign(Trimmed(p.value)); break;
        default: break;
        }
    }
    drawing.addTextStyle(name, style);
}

// The TABLES section: the entries of the LAYER, LTYPE and STYLE tables.
bool readTables(Cursor& in, Drawing& drawing) {
    in.advance();
    while (!in.atEnd() && !in.is(0, "ENDSEC")) {
        if (in.is(0, "LTYPE")) {
            readLineType(in, drawing);
            continue;
        }
        if (in.is(0, "STYLE")) {
            readTextStyle(in, drawing);
            continue;
        }
        if (!in.is(0, "LAYER")) {
            in.advance();
            continue;
        }
        std::string name;
        Layer layer;
        while (in.advance() && in.current().code != 0) {
            const Pair& p = in.current();
            switch (p.code) {
            case 2: name.assign(Trimmed(p.value)); break;
            case 62: {
                // A negative index turns the layer off and names the colour
                // by its size; the most negative int has no positive twin, and
                // any index past BYLAYER is as unknown as another.
                const int c = integer(p);
                layer.off = c < 0;
                layer.colour.index = c < 0 ? (c < -kByLayer ? kByLayer + 1 : -c) : c;
                break;
            }
            case 420: layer.colour.rgb = integer(p) & 0xFFFFFF; break;
            case 70: layer.frozen = (integer(p) & 1) != 0; break;
            case 6: layer.lineType.assign(Trimmed(p.value)); break;
            case 370: layer.lineWeight = integer(p); break;
            default: break;
            }
        }
        drawing.addLayer(name, layer);
    }
    return skipSection(in);
}

// The BLOCKS section: every block with its entities.
bool readBlocks(Cursor& in, Drawing& drawing) {
    in.advance();
    while (!in.atEnd() && !in.is(0, "ENDSEC")) {
        if (!in.is(0, "BLOCK")) {
            in.advance();
            continue;
        }
        std::string name;
        Vec3 base;
        while (in.advance() && in.current().code != 0) {
            const Pair& p = in.current();
            if (p.code == 2) name.assign(Trimmed(p.value));
            else if (p.code == 10 || p.code == 20 || p.code == 30) setCoordinate(base, p.code, real(p));
        }
        Block* block = drawing.addBlock(name);
        if (block != nullptr) block->base = base;
        while (!in.atEnd() && in.current().code == 0 && !in.is(0, "ENDBLK") && !in.is(0, "ENDSEC")) {
            Entity e;
            readWholeEntity(in, e);
            if (e.kind != EntityKind::Other && block != nullptr) drawing.addBlockEntity(*block, std::move(e));
        }
    }
    return skipSection(in);
}

}  // namespace

void Entity::reset(EntityKind k) {
    std::vector<Vertex> v = std::move(vertices);
    std::vector<double> kn = std::move(knots), w = std::move(weights);
    std::vector<Vec3> c = std::move(control), f = std::move(fit);
    std::string l = std::move(layer), b = std::move(block), t = std::move(text);
    *this = Entity{};
    kind = k;
    v.clear(), kn.clear(), w.clear(), c.clear(), f.clear(), b.clear(), t.clear();
    l.assign("0");
    vertices = std::move(v), knots = std::move(kn), weights = std::move(w), control = std::move(c), fit = std::move(f);
    layer = std::move(l), block = std::move(b), text = std::move(t);
}

Drawing::Drawing(const Drawing& other)
    : lineTypeScale(other.lineTypeScale),
      kept_(other.kept_),
      cut_(other.cut_),
      text_(other.text_),
      layers_(other.layers_),
      lineTypes_(other.lineTypes_),
      textStyles_(other.textStyles_) {
    for (const auto& [name, block] : other.blocks_) blocks_.emplace(name, std::make_unique<Block>(*block));
}

std::string Drawing::key(std::string_view name) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return k;
}

template <typename Entry, typename Seen>
const Entry* Drawing::find(const std::unordered_map<std::string, Entry>& table, Seen& asWritten, std::string_view name) {
    if (const auto seen = asWritten.find(name); seen != asWritten.end()) return seen->second;
    const auto it = table.find(key(name));
    const Entry* found = it == table.end() ? nullptr : &it->second;
    // Hostile files may name millions of entries: remember a bounded number.
    if (asWritten.size() < 4096) asWritten.emplace(name, found);
    return found;
}

const Layer* Drawing::layer(std::string_view name) const { return find(layers_, layersAsWritten_, name); }

const LineType* Drawing::lineType(std::string_view name) const { return find(lineTypes_, lineTypesAsWritten_, name); }

const TextStyle* Drawing::textStyle(std::string_view name) const {
    const auto it = textStyles_.find(key(name));
    return it == textStyles_.end() ? nullptr : &it->second;
}

// What an entry of a table costs beside its own size: its name twice
// (the key and a name as written) and the hash table's node.
constexpr std::size_t kEntryCost = 128;

bool Drawing::keep(std::size_t size) {
    if (cut_ || size > kMostDrawingBytes - kept_) {
        cut_ = true;
        return false;
    }
    kept_ += size;
    return true;
}

void Drawing::addLineType(std::string_view name, const LineType& type) {
    if (!keep(kEntryCost + 2 * name.size() + type.elements.size() * sizeof(double))) return;
    lineTypes_[key(name)] = type;
    lineTypesAsWritten_.clear();
}

void Drawing::addTextStyle(std::string_view name, const TextStyle& style) {
    if (!keep(kEntryCost + sizeof(TextStyle) + 2 * name.size() + style.font.size() + style.family.size())) return;
    textStyles_[key(name)] = style;
}

const Block* Drawing::block(std::string_view name) const {
    const auto it = blocks_.find(key(name));
    return it == blocks_.end() ? nullptr : it->second.get();
}

void Drawing::addLayer(std::string_view name, const Layer& layer) {
    if (!keep(kEntryCost + sizeof(Layer) + 2 * name.size() + layer.lineType.size())) return;
    layers_[key(name)] = layer;
    layersAsWritten_.clear();
}

Block* Drawing::addBlock(std::string_view name) {
    if (!keep(kEntryCost + sizeof(Block) + 2 * name.size())) return nullptr;
    auto& slot = blocks_[key(name)];
    slot = std::make_unique<Block>();
    return slot.get();
}

void Drawing::addBlockEntity(Block& block, Entity&& entity) {
    const std::size_t strings = entity.layer.size() + entity.lineType.size() + entity.block.size() + entity.style.size();
    if (!keep(sizeof(Entity) + entity.bytes + strings)) return;
    block.entities.push_back(std::move(entity));
}

namespace {

// The reading of a drawing from the cursor on: visit gets every entity of
// the ENTITIES sections and may stop the reading, and at, told before each
// of them where it begins, may stop it there. inEntities: the cursor is at
// an entity in an ENTITIES section, the reading goes on from there.
template <typename Visit, typename At>
ReadResult readDrawing(Cursor& in, Drawing& drawing, bool inEntities, const Visit& visit, const At& at) {
    bool sawSection = inEntities, closed = true;
    int sections = inEntities ? 1 : 0;
    Entity e;
    // The entities up to the section's ENDSEC; false when they stopped the reading.
    const auto entities = [&] {
        while (!in.atEnd() && !in.is(0, "ENDSEC")) {
            if (in.current().code != 0) {
                in.advance();
                continue;
            }
            if (!at(EntityStart{in.offset(), in.line(), sections})) return false;
            readWholeEntity(in, e);
            if (e.kind != EntityKind::Other && !visit(e)) return false;
        }
        return true;
    };
    if (inEntities) {
        if (!entities()) return {};
        closed = skipSection(in);
    }
    while (closed && !in.atEnd() && !in.is(0, "EOF")) {
        if (!in.is(0, "SECTION")) {
            in.advance();
            continue;
        }
        sawSection = true;
        ++sections;
        in.advance();
        const std::string_view name = in.current().code == 2 ? Trimmed(in.current().value) : std::string_view{};
        if (name == "HEADER") {
            closed = readHeader(in, drawing);
        } else if (name == "TABLES") {
            closed = readTables(in, drawing);
        } else if (name == "BLOCKS") {
            closed = readBlocks(in, drawing);
        } else if (name == "ENTITIES") {
            in.advance();
            if (!entities()) return {};
            closed = skipSection(in);
        } else {
            closed = skipSection(in);
        }
    }
    switch (in.problem()) {
    case ReadProblem::Binary: return {ReadOutcome::Binary};
    case ReadProblem::NotDxf: return {sawSection ? ReadOutcome::Damaged : ReadOutcome::NotDxf, in.line()};
    case ReadProblem::ReadError: return {ReadOutcome::ReadError};
    case ReadProblem::None: break;
    }
    if (!sawSection) return {ReadOutcome::NotDxf};
    if (!closed) return {ReadOutcome::EndsInSection};
    return {};
}

bool everywhere(const EntityStart&) { return true; }

}  // namespace

ReadResult ReadDrawing(ByteSource& source, Drawing& drawing, const std::function<bool(const Entity&)>& visit) {
    Cursor in(source);
    return readDrawing(in, drawing, false, visit, everywhere);
}

ReadResult ReadDrawing(ByteSource& source, Drawing& drawing, const std::function<bool(const Entity&)>& visit,
                       const std::function<bool(const EntityStart&)>& at) {
    Cursor in(source);
    return readDrawing(in, drawing, false, visit, at);
}

ReadResult ReadDrawingFrom(ByteSource& source, Drawing& drawing, const std::function<bool(const Entity&)>& visit) {
    Cursor in(source);
    return readDrawing(in, drawing, true, visit, everywhere);
}

std::optional<std::uint64_t> FindEntityStart(ByteSource& source, std::uint64_t limit) {
    // Lines are compared only when short: a "0" or an entity's name.
    constexpr std::size_t kShortLine = 32;
    std::vector<char> chunk(std::size_t{1} << 20);  // as large as the blocks the pair reader asks for
    std::string line;
    bool cut = true;            // the line being read is the first one, or too long to matter
    bool afterZero = false;     // the line before it was "0"
    std::uint64_t lineStart = 0, zeroStart = 0;
    for (std::uint64_t offset = 0; offset < limit;) {
        const std::size_t n = source.read(chunk.data(), std::min<std::uint64_t>(chunk.size(), limit - offset));
        if (n == 0 || n == ByteSource::kReadError) break;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c != '\n') {
                if (line.size() < kShortLine) line += c;
                else cut = true;
                continue;
            }
            const std::string_view text = cut ? std::string_view{} : Trimmed(line);
            const EntityKind kind = kindOf(text);
            if (afterZero && kind != EntityKind::Other && kind != EntityKind::Attrib) return zeroStart;
            afterZero = !cut && text == "0";
            zeroStart = lineStart;
            lineStart = offset + i + 1;
            line.clear();
            cut = false;
        }
        offset += n;
    }
    return std::nullopt;
}

}  // namespace cad
