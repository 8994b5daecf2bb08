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
constexpr std::array<KindName, 15> kKindNames{{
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
    bool is(int code, std::string_view value) const { return !end_ && pair_.code == code && Trimmed(pair_.value) == value; }
    ReadProblem problem() const { return reader_.problem(); }
    std::uint64_t line() const { return reader_.line(); }

private:
    PairReader reader_;
    Pair pair_;
    bool end_ = false;
};

double real(const Pair& p) { return ParseReal(p.value); }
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

// Reads the pairs of the entity whose (0, type) pair is current, up to the
// next pair with code 0, into e.
void readEntity(Cursor& in, Entity& e) {
    e.reset(kindOf(Trimmed(in.current().value)));
    const EntityKind kind = e.kind;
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
        default: break;
        }
        switch (kind) {
        case EntityKind::LwPolyline:
            if (code == 10) e.vertices.push_back({{real(p), 0.0, 0.0}});
            else if (code == 20 && !e.vertices.empty()) e.vertices.back().point.y = real(p);
            else if (code == 42 && !e.vertices.empty()) e.vertices.back().bulge = real(p);
            else if (code == 70) e.flags = integer(p);
            else if (code == 38) e.elevation = real(p);
            break;
        case EntityKind::Leader:
            if (code == 10) e.vertices.push_back({{real(p), 0.0, 0.0}});
            else if ((code == 20 || code == 30) && !e.vertices.empty()) setCoordinate(e.vertices.back().point, code, real(p));
            break;
        case EntityKind::Spline:
            if (code == 10) e.control.push_back({real(p), 0.0, 0.0});
            else if ((code == 20 || code == 30) && !e.control.empty()) setCoordinate(e.control.back(), code, real(p));
            else if (code == 11) e.fit.push_back({real(p), 0.0, 0.0});
            else if ((code == 21 || code == 31) && !e.fit.empty()) setCoordinate(e.fit.back(), code, real(p));
            else if (code == 12 || code == 22 || code == 32) setCoordinate(e.startTangent, code - 2, real(p));
            else if (code == 13 || code == 23 || code == 33) setCoordinate(e.endTangent, code - 3, real(p));
            else if (code == 40) e.knots.push_back(real(p));
            else if (code == 41) e.weights.push_back(real(p));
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
            case 40: e.radius = real(p); break;
            case 41: (kind == EntityKind::Insert ? e.scale.x : e.start) = real(p); break;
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
        case 70: v.flags = integer(p); break;
        case 71: case 72: case 73: case 74: v.face[static_cast<std::size_t>(p.code - 71)] = integer(p); break;
        default: break;
        }
    }
    polyline.vertices.push_back(v);
}

// Reads the entity at the cursor, with the VERTEX entities of a POLYLINE
// and the ATTRIB entities after an INSERT, up to the pair after its SEQEND.
void readWholeEntity(Cursor& in, Entity& e) {
    readEntity(in, e);
    if (e.kind == EntityKind::Polyline) {
        while (in.is(0, "VERTEX")) readVertex(in, e);
    } else if (e.kind == EntityKind::Insert) {
        // Attributes (drawn with text) are skipped here.
        while (in.is(0, "ATTRIB"))
            while (in.advance() && in.current().code != 0) {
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
        in.advance();
        if (in.atEnd() || in.current().code == 9 || in.current().code == 0) continue;
        if (version) drawing.text().setVersion(Trimmed(in.current().value));
        if (codePage) drawing.text().setCodePage(Trimmed(in.current().value));
        in.advance();
    }
    return skipSection(in);
}

// The TABLES section: the LAYER table's entries.
bool readTables(Cursor& in, Drawing& drawing) {
    in.advance();
    while (!in.atEnd() && !in.is(0, "ENDSEC")) {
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
                const int c = integer(p);
                layer.off = c < 0;
                layer.colour.index = c < 0 ? -c : c;
                break;
            }
            case 420: layer.colour.rgb = integer(p) & 0xFFFFFF; break;
            case 70: layer.frozen = (integer(p) & 1) != 0; break;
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
        Block& block = drawing.addBlock(name);
        block.base = base;
        while (!in.atEnd() && in.current().code == 0 && !in.is(0, "ENDBLK") && !in.is(0, "ENDSEC")) {
            Entity e;
            readWholeEntity(in, e);
            if (e.kind != EntityKind::Other) block.entities.push_back(std::move(e));
        }
    }
    return skipSection(in);
}

}  // namespace

void Entity::reset(EntityKind k) {
    std::vector<Vertex> v = std::move(vertices);
    std::vector<double> kn = std::move(knots), w = std::move(weights);
    std::vector<Vec3> c = std::move(control), f = std::move(fit);
    std::string l = std::move(layer), b = std::move(block);
    *this = Entity{};
    kind = k;
    v.clear(), kn.clear(), w.clear(), c.clear(), f.clear(), b.clear();
    l.assign("0");
    vertices = std::move(v), knots = std::move(kn), weights = std::move(w), control = std::move(c), fit = std::move(f);
    layer = std::move(l), block = std::move(b);
}

std::string Drawing::key(std::string_view name) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return k;
}

const Layer* Drawing::layer(std::string_view name) const {
    if (lastLayer_ != nullptr && name == lastLayerName_) return lastLayer_;
    const auto it = layers_.find(key(name));
    if (it == layers_.end()) return nullptr;
    lastLayerName_.assign(name);
    lastLayer_ = &it->second;
    return lastLayer_;
}

const Block* Drawing::block(std::string_view name) const {
    const auto it = blocks_.find(key(name));
    return it == blocks_.end() ? nullptr : it->second.get();
}

void Drawing::addLayer(std::string_view name, const Layer& layer) {
    layers_[key(name)] = layer;
    lastLayer_ = nullptr;
}

Block& Drawing::addBlock(std::string_view name) {
    auto& slot = blocks_[key(name)];
    slot = std::make_unique<Block>();
    return *slot;
}

ReadResult ReadDrawing(ByteSource& source, Drawing& drawing, const std::function<bool(const Entity&)>& visit) {
    Cursor in(source);
    bool sawSection = false, closed = true;
    Entity e;
    while (closed && !in.atEnd() && !in.is(0, "EOF")) {
        if (!in.is(0, "SECTION")) {
            in.advance();
            continue;
        }
        sawSection = true;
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
            while (!in.atEnd() && !in.is(0, "ENDSEC")) {
                if (in.current().code != 0) {
                    in.advance();
                    continue;
                }
                readWholeEntity(in, e);
                if (e.kind != EntityKind::Other && !visit(e)) return {};
            }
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

}  // namespace cad
