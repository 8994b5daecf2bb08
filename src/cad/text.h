// Text values of a drawing as UTF-8. Files from AutoCAD 2007 on ($ACADVER
// AC1021 and later) are UTF-8; older ones are in the code page their header
// names in $DWGCODEPAGE (ANSI_1252 when it names none or one we cannot
// convert). In either, \U+XXXX stands for a Unicode character and
// \M+NXXXX for a double-byte character of an East Asian code page.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cad {

class TextDecoder {
public:
    TextDecoder();
    ~TextDecoder();
    // A copy decodes as the original does, with a converter of its own.
    TextDecoder(const TextDecoder& other);
    TextDecoder& operator=(const TextDecoder&) = delete;

    // From the header: the drawing's version ($ACADVER) and code page ($DWGCODEPAGE).
    void setVersion(std::string_view acadver);
    void setCodePage(std::string_view dwgcodepage);

    // The value as UTF-8, with its escapes resolved. Bytes that do not
    // decode become U+FFFD.
    std::string decode(std::string_view value) const;

private:
    struct Converter;
    // Decodes from the code page iconv calls name (Windows-1252 for none or one it lacks).
    void open(const std::string& name);
    bool utf8_ = false;
    std::string codePageName_;             // as iconv names it, empty for Windows-1252
    std::unique_ptr<Converter> codePage_;  // nullptr: Windows-1252
};

// Appends the UTF-8 form of a code point (U+FFFD for one that is not a character).
void AppendUtf8(std::string& out, char32_t c);

// A line of TEXT (UTF-8) with its %% codes resolved: %%c, %%d and %%p are
// the diameter (shown as ø), degree and plus-minus signs, %%% a percent
// sign, %%nnn the character of that code; the underline, overline and
// strike-through switches (%%u, %%o, %%k) are dropped.
std::string PlainText(std::string_view text);

// One paragraph of MTEXT: its plain text, and how it is aligned where it
// says so itself (a paragraph code such as \pxqc;).
struct MTextParagraph {
    std::string text;
    int align = -1;  // -1 as the MTEXT's attachment says; 0 left, 1 centred, 2 right
};

// The paragraphs of MTEXT (UTF-8) as plain text: \P (and \X) end a
// paragraph, \~ is a space that does not break, \S stacks show as a/b,
// braces and formatting codes (font, height, width, colour, alignment,
// tracking, under- and overline) are dropped, never shown.
std::vector<MTextParagraph> MTextParagraphs(std::string_view text);

// The text as Windows-1252 bytes, for the metafile's text records; a
// character that code page does not have becomes '?'.
std::string ToWindows1252(std::string_view utf8);

// The estimated advance of a line of text in a sans font (metrics of
// Helvetica and Arial, which the devices draw with), in heights of its
// capitals: what the reading lays out, wraps and measures text by.
double TextAdvance(std::string_view utf8);

// The number of characters in UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace cad
