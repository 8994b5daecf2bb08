// Text values of a drawing as UTF-8. Files from AutoCAD 2007 on ($ACADVER
// AC1021 and later) are UTF-8; older ones are in the code page their header
// names in $DWGCODEPAGE (ANSI_1252 when it names none or one we cannot
// convert). In either, \U+XXXX stands for a Unicode character and
// \M+NXXXX for a double-byte character of an East Asian code page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace cad {

class TextDecoder {
public:
    TextDecoder();
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // From the header: the drawing's version ($ACADVER) and code page ($DWGCODEPAGE).
    void setVersion(std::string_view acadver);
    void setCodePage(std::string_view dwgcodepage);

    // The value as UTF-8, with its escapes resolved. Bytes that do not
    // decode become U+FFFD.
    std::string decode(std::string_view value) const;

private:
    struct Converter;
    bool utf8_ = false;
    std::unique_ptr<Converter> codePage_;  // nullptr: Windows-1252
};

// Appends the UTF-8 form of a code point (U+FFFD for one that is not a character).
void AppendUtf8(std::string& out, char32_t c);

}  // namespace cad
