// Text values of a drawing as UTF-8. See text.h.
#include "cad/text.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <string>

#include <iconv.h>

namespace cad {

namespace {

// Windows-1252's characters for bytes 0x80 to 0x9F (0: undefined there).
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Stands in for any byte or code that cannot be decoded.
constexpr char32_t kReplacement = 0xFFFD;

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code page an $DWGCODEPAGE value names, as iconv knows it; empty for
// Windows-1252 and for names we do not know.
std::string iconvName(std::string_view page) {
    // The page name is upper-cased, then mapped. For example, "ansi_1251" becomes "CP1251",
    // "DOS850" becomes "CP850", "ISO8859-1" becomes "ISO-8859-1", and "ANSI_1252" becomes empty.
    std::string upper(page);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (std::string_view prefix : {"ANSI_", "DOS"}) {
        if (upper.starts_with(prefix)) {
            const std::string number = upper.substr(prefix.size());
            // A bare prefix with no number also falls back to Windows-1252.
            if (number == "1252" || number.empty()) return {};
            return "CP" + number;
        }
    }
    if (upper.starts_with("ISO8859-")) return "ISO-8859-" + upper.substr(8);
    // These four names are passed to iconv as they are, upper-cased.
    if (upper == "BIG5" || upper == "GB2312" || upper == "KSC5601" || upper == "JOHAB") return upper;
    return {};
}

// The East Asian code page of a \M+N escape.
const char* mbcsCodePage(char n) {
    // Any other digit gives nullptr, so decode does not treat the escape as one.
    switch (n) {
    case '1': return "CP932";
    case '2': return "CP950";
    case '3': return "CP949";
    case '4': return "CP1361";
    case '5': return "CP936";
    default: return nullptr;
    }
}

// Converts bytes to UTF-8 with an open iconv descriptor.
void convert(iconv_t cd, std::string_view bytes, std::string& out) {
    // The descriptor of a Converter is reused across calls, so any shift state left by the last
    // string is cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // The buffer allows four output bytes per input byte plus some slack. The loop still copes
    // with E2BIG by appending what was converted and going on.
    std::string buffer(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        // The output has already been appended. On E2BIG the loop simply retries. On any other
        // error, one byte is replaced and skipped, and conversion resumes at the next byte.
        if (r == static_cast<std::size_t>(-1) && inLeft > 0) {
            if (errno == E2BIG) continue;
            AppendUtf8(out, kReplacement);  // a byte that does not decode
            ++in;
            --inLeft;
        }
    }
}

// Converts bytes of code page to UTF-8; false when iconv has no such code page.
bool convert(const char* codePage, std::string_view bytes, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    convert(cd, bytes, out);
    iconv_close(cd);
    return true;
}

// Bytes below 0x80 are copied as they are. Bytes 0xA0 to 0xFF become the code point of the same
// value. Bytes 0x80 to 0x9F go through the table, and its gaps become kReplacement.
void appendWindows1252(std::string& out, std::string_view bytes) {
    for (unsigned char b : bytes) {
        if (b < 0x80) out.push_back(static_cast<char>(b));
        else if (b < 0xA0) AppendUtf8(out, kWindows1252High[b - 0x80] != 0 ? kWindows1252High[b - 0x80] : kReplacement);
        else AppendUtf8(out, b);
    }
}

// Keeps well-formed UTF-8; each byte of a malformed sequence becomes U+FFFD.
void appendUtf8Checked(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The sequence length is read from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2,
        // 1110xxxx gives 3 and 11110xxx gives 4. A continuation byte or any other lead gives 0,
        // which is then replaced.
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
        // Every byte after the lead must have the form 10xxxxxx.
        for (int k = 1; ok && k < length; ++k) ok = (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) >> 6) == 2;
        if (!ok) {
            AppendUtf8(out, kReplacement);
            ++i;
            continue;
        }
        out.append(bytes.substr(i, static_cast<std::size_t>(length)));
        i += static_cast<std::size_t>(length);
    }
}

}  // namespace

// An open conversion from the drawing's code page.
struct TextDecoder::Converter {
    // Owns the descriptor and closes it exactly once, which is why copying is deleted.
    explicit Converter(iconv_t descriptor) : cd(descriptor) {}
    ~Converter() { iconv_close(cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t cd;
};

TextDecoder::TextDecoder() = default;
TextDecoder::~TextDecoder() = default;

void TextDecoder::setVersion(std::string_view acadver) {
    // AC1021 (AutoCAD 2007) and later versions store UTF-8.
    int number = 0;
    // "AC1015" gives 1015 and is not UTF-8, while "AC1021" is. A string shorter than six
    // characters, or one not starting with "AC", leaves the number at 0.
    if (acadver.size() >= 6 && acadver.starts_with("AC")) std::from_chars(acadver.data() + 2, acadver.data() + 6, number);
    utf8_ = number >= 1021;
}

// The copy reopens the code page by name, so each copy owns its own descriptor and conversion
// state.
TextDecoder::TextDecoder(const TextDecoder& other) : utf8_(other.utf8_) { open(other.codePageName_); }

void TextDecoder::setCodePage(std::string_view dwgcodepage) { open(iconvName(dwgcodepage)); }

// An empty name, or one iconv does not know, leaves no converter, and decode then falls back to
// Windows-1252.
void TextDecoder::open(const std::string& name) {
    codePage_.reset();
    codePageName_.clear();
    if (name.empty()) return;
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    codePage_ = std::make_unique<Converter>(cd);
    codePageName_ = name;
}

std::string TextDecoder::decode(std::string_view value) const {
    // Plain ASCII without escapes reads the same in every code page.
    bool ascii = true;
    for (const char c : value) ascii &= static_cast<unsigned char>(c) < 0x80 && c != '\\';
    if (ascii) return std::string(value);
    std::string out;
    out.reserve(value.size());
    std::size_t plain = 0;  // start of the bytes not yet decoded
    // The pending run of raw bytes is decoded by one rule. UTF-8 takes precedence over a code
    // page, and the code page takes precedence over Windows-1252.
    const auto flush = [&](std::size_t end) {
        const std::string_view bytes = value.substr(plain, end - plain);
        if (utf8_) appendUtf8Checked(out, bytes);
        else if (codePage_ != nullptr) convert(codePage_->cd, bytes, out);
        else appendWindows1252(out, bytes);
    };
    // The loop stops before the last byte, because an escape needs at least one character after
    // its backslash.
    for (std::size_t i = 0; i + 1 < value.size(); ++i) {
        if (value[i] != '\\') continue;
        const std::string_view rest = value.substr(i);
        // \U+ must be followed by exactly four hex digits. For example, "\U+0041" appends code
        // 0x41 and skips the seven characters.
        if (rest.size() >= 7 && (rest[1] == 'U' || rest[1] == 'u') && rest[2] == '+' && isHex(rest[3]) &&
            isHex(rest[4]) && isHex(rest[5]) && isHex(rest[6])) {
            unsigned code = 0;
            std::from_chars(rest.data() + 3, rest.data() + 7, code, 16);
            flush(i);
            AppendUtf8(out, static_cast<char32_t>(code));
            plain = i + 7;
            i += 6;
        } else if (rest.size() >= 8 && (rest[1] == 'M' || rest[1] == 'm') && rest[2] == '+' &&
                   mbcsCodePage(rest[3]) != nullptr && isHex(rest[4]) && isHex(rest[5]) && isHex(rest[6]) &&
                   isHex(rest[7])) {
            unsigned code = 0;
            std::from_chars(rest.data() + 4, rest.data() + 8, code, 16);
            const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            flush(i);
            if (!convert(mbcsCodePage(rest[3]), std::string_view(bytes, 2), out)) AppendUtf8(out, kReplacement);
            plain = i + 8;
            i += 7;
        }
    }
    // A backslash that starts neither escape stays in the raw run and is decoded as an ordinary
    // byte.
    flush(value.size());
    return out;
}

std::string PlainText(std::string_view text) {
    if (text.find("%%") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%%" with no character after it, at the end of the text, is copied as it stands.
        if (text[i] != '%' || i + 2 >= text.size() || text[i + 1] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const char code = text[i + 2];
        switch (code) {
        case 'c': case 'C': AppendUtf8(out, 0x00F8); break;
        case 'd': case 'D': AppendUtf8(out, 0x00B0); break;
        case 'p': case 'P': AppendUtf8(out, 0x00B1); break;
        case '%': out.push_back('%'); break;
        // These codes are removed and produce no character.
        case 'u': case 'U': case 'o': case 'O': case 'k': case 'K': break;
        default:
            if (code >= '0' && code <= '9') {
                // %%nnn: the character with that code.
                unsigned value = 0;
                std::size_t j = i + 2;
                while (j < text.size() && j < i + 5 && text[j] >= '0' && text[j] <= '9') value = value * 10 + static_cast<unsigned>(text[j++] - '0');
                const char byte = static_cast<char>(value & 0xFF);
                appendWindows1252(out, std::string_view(&byte, 1));
                // i is set to j - 1 so that the loop's increment lands on the first character
                // after the digits.
                i = j - 1;
                continue;
            }
            out.append(text.substr(i, 3));  // not a code: as written
        }
        i += 2;
    }
    return out;
}

std::vector<MTextParagraph> MTextParagraphs(std::string_view text) {
    // Text always has at least one paragraph, even when it is empty.
    std::vector<MTextParagraph> paragraphs(1);
    // %% codes are resolved first, so the codes below see their results.
    const std::string plain = PlainText(text);
    const std::string_view t = plain;
    std::string stacked;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '{' || c == '}') continue;
        if (c == '^' && i + 1 < t.size()) {
            // ^I is a tab, ^J a line feed; a caret before anything else stands for itself.
            const char next = t[i + 1];
            if (next == 'I') paragraphs.back().text.push_back(' ');
            else if (next == 'J') paragraphs.push_back({{}, paragraphs.back().align});
            else paragraphs.back().text.push_back(c), --i;
            ++i;
            continue;
        }
        // A backslash that is the last character is also copied as plain text.
        if (c != '\\' || i + 1 >= t.size()) {
            // Plain characters up to the next code, in one piece.
            const std::size_t next = std::min(t.find_first_of("{}^\\", i + 1), t.size());
            paragraphs.back().text.append(t.substr(i, next - i));
            i = next - 1;
            continue;
        }
        const char code = t[++i];
        switch (code) {
        // Both codes start a new paragraph that keeps the current alignment.
        case 'P': case 'X': paragraphs.push_back({{}, paragraphs.back().align}); break;
        case '~': AppendUtf8(paragraphs.back().text, 0x00A0); break;
        case '\\': case '{': case '}': paragraphs.back().text.push_back(code); break;
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': case 'N': break;
        case 'S': {
            // \Sa^b; \Sa/b; \Sa#b; shown as a/b.
            const std::size_t end = t.find(';', i + 1);
            // "\S1^2;" becomes "1/2". With no semicolon, the rest of the text is taken and the
            // loop ends.
            stacked.assign(t.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
            for (char& s : stacked)
                if (s == '^' || s == '#') s = '/';
            paragraphs.back().text.append(stacked);
            i = end == std::string_view::npos ? t.size() : end;
            break;
        }
        case 'p': {
            // Paragraph properties; q with l, c or r aligns the paragraph.
            const std::size_t end = t.find(';', i + 1);
            const std::string_view value = t.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
            const std::size_t q = value.find('q');
            if (q != std::string_view::npos && q + 1 < value.size()) {
                const char a = value[q + 1];
                // For example, "\pxqc;" gives the value "xqc", and the 'c' after q sets align to
                // 1. Any other letter after q keeps the alignment.
                paragraphs.back().align = a == 'l' ? 0 : a == 'c' ? 1 : a == 'r' ? 2 : paragraphs.back().align;
            }
            i = end == std::string_view::npos ? t.size() : end;
            break;
        }
        case 'f': case 'F': case 'H': case 'h': case 'W': case 'w': case 'Q': case 'q': case 'T': case 't':
        case 'A': case 'a': case 'C': case 'c': {
            // A formatting code with a value up to its semicolon.
            const std::size_t end = t.find(';', i + 1);
            i = end == std::string_view::npos ? t.size() : end;
            break;
        }
        default:
            // A backslash before anything else is shown as written.
            paragraphs.back().text.push_back('\\');
            paragraphs.back().text.push_back(code);
        }
    }
    return paragraphs;
}

std::string ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Decoding is lenient. A byte that starts no sequence is taken as its own value, and a
        // sequence cut short at the end uses only the bytes that are there.
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // The lead byte's mask keeps its payload bits: 0x1F for two bytes, 0x0F for three and 0x07
        // for four.
        char32_t c = length == 1 ? b : (b & (0x7F >> length));
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        // Code points below 0x80, and from 0xA0 to 0xFF, are one byte of the same value. Anything
        // else is looked up in the table, and '?' is written when it is not found.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char byte = '?';
        for (std::size_t k = 0; k < kWindows1252High.size(); ++k)
            if (kWindows1252High[k] == c) byte = static_cast<char>(0x80 + k);
        out.push_back(byte);
    }
    return out;
}

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t n = 0;
    // Only bytes that are not continuation bytes (10xxxxxx) are counted, so a two-byte character
    // counts once.
    for (char c : utf8) n += (static_cast<unsigned char>(c) >> 6) != 2;
    return n;
}

namespace {

// Advances of the printable ASCII characters (space to tilde) in a sans
// font metric-compatible with Helvetica and Arial, in thousandths of an em.
constexpr std::array<short, 95> kSansAdvances = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space !"#$%&'()*+,-./
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0123456789:;<=>?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ABCDEFGHIJKLMNO
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // PQRSTUVWXYZ[\]^_
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `abcdefghijklmno
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,  // pqrstuvwxyz{|}~
};
constexpr double kSansCapitalHeight = 0.716;  // of the em
constexpr short kOtherAdvance = 556;          // a character outside ASCII: an average one

}  // namespace

double TextAdvance(std::string_view utf8) {
    long thousandths = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes add nothing. Control characters and every non-ASCII character add
        // kOtherAdvance once, through their first byte.
        if (b >= 32 && b < 127) thousandths += kSansAdvances[b - 32];
        else if ((b >> 6) != 2) thousandths += kOtherAdvance;  // the first byte of any other character
    }
    // The width is returned in capital heights rather than ems. For example, 1432 thousandths
    // gives 1.432 / 0.716 = 2.0.
    return static_cast<double>(thousandths) / 1000.0 / kSansCapitalHeight;
}

void AppendUtf8(std::string& out, char32_t c) {
    // Surrogates and values past 0x10FFFF cannot be encoded, so they become kReplacement.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // For example, 0x1234 gives 0xE1, 0x88, 0xB4: the top four bits go in the lead byte, then
        // two 6-bit groups follow.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace cad
