// Zero-terminated text operations of the platform: byte-wise comparison,
// copy and concatenation, and stepping back one character in UTF-8 text.
// Callers own their buffers and keep them large enough, as on the original
// platform; these operations never allocate.
#pragma once

// Compares two texts byte for byte (unsigned), case-sensitively.
// Returns 0 when equal, less than 0 when a sorts first, greater than 0 otherwise.
int lstrcmp(const char* a, const char* b);

// Copies src with its zero byte into dst. Returns dst.
char* lstrcpy(char* dst, const char* src);

// Appends src with its zero byte to the text in dst. Returns dst.
char* lstrcat(char* dst, const char* src);

// The start of the character before position current in the text that starts
// at start, stepping over whole UTF-8 sequences. At the start it returns start.
const char* AnsiPrev(const char* start, const char* current);
