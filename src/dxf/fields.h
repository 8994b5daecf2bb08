// The field readers: given the open file just after a pair that opens
// something with fields (a header variable, an entity), each reads on through
// group pairs until it has the values it was asked for and returns with the
// file position just after the last pair it used. A pair a reader neither
// takes nor skips is foreign and sends it back to where it began; a reader
// that meets a foreign pair before taking anything, or the end of the input,
// returns at once, so no reader loops without end.
#pragma once

#include "dxf/pairs.h"

// Converts the start of a value text to a double: leading white space, then
// the longest prefix of the form  sign? (digits (. digits?)? | . digits)
// ((E|e|D|d) sign? digits)?, correctly rounded; overflow gives an infinity,
// underflow 0. A text without such a prefix gives 0.0 (so do "inf", "nan"
// and hexadecimal forms).
double ParseDxfNumber(const char* text);

// ParseDxfNumber for a value line as the pair reader delivers it: a buffer
// of kLineBufferSize bytes whose first 32 bytes are written (the text, its
// zero byte and whatever follows). Short decimals are converted without the
// general parser; the result is ParseDxfNumber's, bit for bit.
double ParseDxfValueLine(const char* line);

// Takes one X (codes 10, 11) and one Y (codes 20, 21); skips unclassified
// and layer pairs. Returns 1.
int ReadPoint(HFILE file, double* x, double* y, LineMessages messages = LineMessages::Show);

// Copies the value text of the first pair of the wanted kind into text
// (kLineBufferSize bytes); skips unclassified pairs. Returns 1.
int ReadNamedField(HFILE file, PairKind wanted, char* text, LineMessages messages = LineMessages::Show);

// Takes centre X and Y, radius (40), start angle (50) and end angle (51);
// skips unclassified and layer pairs. Returns 1.
int ReadArcFields(HFILE file, double* x, double* y, double* radius, double* startAngle, double* endAngle,
                  LineMessages messages = LineMessages::Show);
