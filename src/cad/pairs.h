// The group pairs of a DXF file as the complete reading sees them: a code
// line and a value line, each ended by LF or CR LF and of any length. The
// code is a decimal integer with optional surrounding blanks; the value is
// kept whole (only its line end is removed). The bytes come from a
// ByteSource in large blocks, so the reader holds one block and the longest
// line, not the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cad {

// Where the bytes of a drawing come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes into buffer; returns how many (0 at the end),
    // or kReadError.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    static constexpr std::size_t kReadError = static_cast<std::size_t>(-1);
    // At most how many bytes are left to read, where that is known, so
    // that a reader of a small input holds no larger a buffer than it needs.
    virtual std::size_t left() const { return static_cast<std::size_t>(-1); }
};

// A ByteSource over bytes in memory (tests, fuzzing).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t size) override;
    std::size_t left() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
};

// Bytes after a pair's value that may be read (their contents are not part
// of it), so that a number can be read a word at a time.
inline constexpr std::size_t kValueSlack = 16;

struct Pair {
    int code = 0;            // the group code
    std::string_view value;  // the value line without its line end; valid until the next read
};

// Why reading stopped before the end of the input.
enum class ReadProblem {
    None,       // the input was read to its end
    NotDxf,     // a code line that is not a group code
    Binary,     // the file is a binary DXF file
    ReadError,  // the source failed
};

class PairReader {
public:
    explicit PairReader(ByteSource& source);

    // The next pair, or false at the end of the input or at a problem.
    // A last value line without a line end counts; a code line without a
    // value line does not.
    bool next(Pair& pair);

    ReadProblem problem() const { return problem_; }
    // The 1-based number of the last code line read (for messages).
    std::uint64_t line() const { return line_; }
    // Where in the input the last pair read begins: the offset of its code line.
    std::uint64_t offset() const { return offset_; }

private:
    // next() for everything but a short pair in the middle of the input.
    bool nextOtherwise(Pair& pair);
    // The next line without its line end, or false at the end of the input.
    bool nextLine(std::string_view& line);
    // The next pair when both its lines end within a few words of bytes held
    // and its code line is blanks and a few digits (most pairs of most
    // files); false leaves everything as it was.
    bool nextShort(Pair& pair);
    // The next pair when both its lines lie whole in the bytes held and its
    // code is plain digits (nearly always); false leaves everything as it was.
    bool nextFast(Pair& pair);
    // Makes more bytes available after pos_; false when the input has no more.
    bool fill();

    ByteSource& source_;
    std::size_t block_;  // bytes asked of the source at a time
    std::vector<char> buffer_;
    std::size_t pos_ = 0;  // start of the unread bytes
    std::size_t end_ = 0;  // end of the bytes held
    bool atEnd_ = false;   // the source has no more
    bool started_ = false;
    ReadProblem problem_ = ReadProblem::None;
    std::uint64_t line_ = 0;
    std::uint64_t linesRead_ = 0;
    std::uint64_t base_ = 0;    // the input's offset of buffer_[0] (of the bytes after a cut line's dropped part)
    std::uint64_t offset_ = 0;  // offset()
};

// A group code line as a number: optional blanks, an optional sign, digits,
// optional blanks. False for anything else or a number out of int range.
bool ParseGroupCode(std::string_view text, int& code);

// A value line as a double: surrounding blanks are ignored, the rest is a
// decimal number (a D exponent as in some old files is accepted). Returns
// fallback for text that is not a number.
double ParseReal(std::string_view text, double fallback = 0.0);
// The same for the value of a pair that PairReader delivered, read faster.
double ParseReal(const Pair& pair, double fallback = 0.0);

// A value line as an integer (surrounding blanks ignored; a fraction is
// cut off). Returns fallback for text that is not a number; values beyond
// the int range are clamped.
int ParseInteger(std::string_view text, int fallback = 0);

// The value without surrounding blanks.
std::string_view Trimmed(std::string_view text);

}  // namespace cad
