// The group-pair reader and the keyword table: how the interpreter and the
// field readers see a DXF file. ReadPairLine delivers one CR-LF-terminated
// line by looking at a 255-byte window at the file position and moving the
// position to the byte after the line's CR LF, so the file position is the
// whole reading state. ClassifyPair looks a (code line, value line) pair up
// in KeywordTable and returns its PairKind: the first matching row, or -1.
// A PairPreparer finds and classifies half the pairs of a large file on the
// file's read-ahead thread, and the pair reader takes them from there.
#pragma once

#include "platform/base/files.h"

#include <cstdint>
#include <memory>

using PairKind = std::int16_t;

// Rows of KeywordTable, 1-based, in table order.
enum : PairKind {
    KIND_NONE = -1,      // no row matched
    KIND_SECTION = 1,    // 0 SECTION
    KIND_HEADER = 2,     // 2 HEADER
    KIND_ENDSEC = 3,     // 0 ENDSEC
    KIND_TABLES = 4,     // 2 TABLES
    KIND_TABLE = 5,      // 0 TABLE
    KIND_VPORT = 6,      // 2 VPORT
    KIND_CODE70 = 7,     // 70, any value: flags
    KIND_ENDTAB = 8,     // 0 ENDTAB
    KIND_EXTMIN = 9,     // 9 $EXTMIN
    KIND_EXTMAX = 10,    // 9 $EXTMAX
    KIND_X10 = 11,       // 10, any value: first X
    KIND_Y20 = 12,       // 20, any value: first Y
    KIND_ENTITIES = 13,  // 2 ENTITIES
    KIND_X11 = 14,       // 11, any value: second X
    KIND_Y21 = 15,       // 21, any value: second Y
    KIND_LINE = 16,      // 0 LINE
    KIND_ATTDEF = 17,    // 0 ATTDEF
    KIND_LAYER = 18,     // 8, any value: layer name
    KIND_CODE40 = 19,    // 40, any value: height or radius
    KIND_CODE1 = 20,     // 1, any value: text
    KIND_CODE2 = 21,     // 2, any other value: a name
    KIND_CODE3 = 22,     // 3, any value: other text
    KIND_CODE50 = 23,    // 50, any value: start angle
    KIND_CODE51 = 24,    // 51, any value: end angle
    KIND_ARC = 25,       // 0 ARC
    KIND_POLYLINE = 26,  // 0 POLYLINE
    KIND_VERTEX = 27,    // 0 VERTEX
    KIND_SEQEND = 28,    // 0 SEQEND
    KIND_CODE66 = 29,    // 66, any value: vertices follow
    KIND_CODE41 = 30,    // 41, any value: scale factor
};

// One row: a group code and an exact value text, or "#" for any value.
struct KeywordRow {
    std::int16_t code;
    char text[80];
};

inline constexpr int kKeywordRows = 30;
inline constexpr KeywordRow KeywordTable[kKeywordRows] = {
    {0, "SECTION"},  {2, "HEADER"},   {0, "ENDSEC"},  {2, "TABLES"},  {0, "TABLE"},  {2, "VPORT"},
    {70, "#"},       {0, "ENDTAB"},   {9, "$EXTMIN"}, {9, "$EXTMAX"}, {10, "#"},     {20, "#"},
    {2, "ENTITIES"}, {11, "#"},       {21, "#"},      {0, "LINE"},    {0, "ATTDEF"}, {8, "#"},
    {40, "#"},       {1, "#"},        {2, "#"},       {3, "#"},       {50, "#"},     {51, "#"},
    {0, "ARC"},      {0, "POLYLINE"}, {0, "VERTEX"},  {0, "SEQEND"},  {66, "#"},     {41, "#"},
};

// The size of every line buffer: 255 bytes of text and a zero byte.
inline constexpr int kLineBufferSize = 256;

// Every line the readers deliver into a kLineBufferSize buffer writes at
// least its first kLineWrittenBytes bytes (the text, its zero byte, then
// bytes of no meaning), so a scanner may read them a word at a time.
inline constexpr int kLineWrittenBytes = 32;

// The text of the line reader's message for a window without CR LF.
inline constexpr const char kOverlongLineMessage[] = "Didn't hit loop";

// Whether the line reader shows its message for a window without CR LF.
enum class LineMessages {
    Show,      // a modal message box owned by mainWindow, as the viewer shows it
    Suppress,  // nothing shown, the window is delivered as if OK was pressed
};

// Delivers the next line of file into buffer (size bytes, size >= 2), text
// without its CR LF and then a zero byte. Returns 1 for a line, 0 at the end
// of the input. A window of size - 1 bytes without CR LF is delivered whole,
// after the message "Didn't hit loop"; its result is the message box's.
std::int16_t ReadPairLine(char* buffer, int size, HFILE file, LineMessages messages = LineMessages::Show);

// Reads one group pair, exactly as ReadPairLine into codeLine and then into
// valueLine would (both kLineBufferSize bytes), but at once where it can.
// Returns 1 when both lines were delivered, 0 when either read met the end
// of the input (valueLine is then not read).
int ReadGroupPair(char* codeLine, char* valueLine, HFILE file, LineMessages messages = LineMessages::Show);

// Whether a pair of this kind has a number as its value: the coordinates
// and the codes 40, 50 and 51.
bool IsNumberKind(PairKind kind);

// Reads one group pair as ReadGroupPair does and, when it returns 1, sets
// *kind to what ClassifyPair gives for the two lines: one call per pair.
// When number is given and IsNumberKind(*kind), *number is set to what
// ParseDxfValueLine gives for the value line.
int ReadClassifiedPair(char* codeLine, char* valueLine, PairKind* kind, HFILE file,
                       LineMessages messages = LineMessages::Show, double* number = nullptr);

// While it exists, finds the pairs of half of each block that file's
// read-ahead thread brings in (the short ones, from a pair it recognises
// halfway through the block), with their kinds and numbers, so that
// ReadClassifiedPair takes a pair that starts where one was found instead
// of reading it. A pair is found exactly as the reader would read it from
// the same position, so nothing the reader delivers changes; a reader
// that reads from elsewhere reads as before. A file read by these readers
// has no preparer other than a PairPreparer.
class PairPreparer final : public BlockPreparer {
public:
    explicit PairPreparer(HFILE file);
    ~PairPreparer() override;
    PairPreparer(const PairPreparer&) = delete;
    PairPreparer& operator=(const PairPreparer&) = delete;

    void* prepare(int slot, const char* bytes, std::size_t length, std::int64_t offset, bool end) override;

    // How many pairs the reader has taken from it so far.
    std::uint64_t taken() const { return taken_; }

    struct Block;  // the pairs found in one block

private:
    HFILE file_;
    std::uint64_t taken_ = 0;  // counted by the reader's thread only
    std::unique_ptr<Block> blocks_[2];
};

// The group code of a code line: blanks and tabs, an optional sign, decimal
// digits; reduced modulo 65536 to a signed 16-bit value. No digits give 0.
std::int16_t ParseGroupCode(const char* codeLine);

// The first row of KeywordTable that the pair matches, or KIND_NONE.
PairKind ClassifyPair(const char* codeLine, const char* valueLine);
