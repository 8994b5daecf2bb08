// Metafiles: memory recordings made through a recording device context,
// played back onto any context, written to and read from standard WMF files
// (through wmf.h), and handed out as bytes for the clipboard. A metafile is
// immutable once closed; copies share its records. Putting a picture on the
// clipboard is the user layer's.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct MetafileObject;
using HMETAFILE = MetafileObject*;

// Begins a recording. With file nullptr it stays in memory; with a name, the
// file is written when the recording is closed. nullptr on failure.
HDC CreateMetaFile(const char* file);

// Ends the recording of dc (which is released) and returns its metafile;
// nullptr if dc is not a recording or its file cannot be written.
HMETAFILE CloseMetaFile(HDC dc);

// Gives the recording being made on dc a frame: the logical rectangle its
// picture is drawn in. The metafile keeps it; files written from it carry
// it as a placeable header, so other programs know the picture's size and
// proportions. FALSE when dc is not a metafile recording.
BOOL SetRecordingFrame(HDC dc, const RECT& frame);

// The bytes the recording being made on dc would take as a file so far,
// without a placeable header; 0 when dc is not a metafile recording.
std::uint64_t GetRecordingSize(HDC dc);

// The frame of a metafile recorded with one; FALSE (frame untouched) for
// any other metafile, loaded ones included.
BOOL GetMetaFileFrame(HMETAFILE metafile, RECT* frame);

// Hands every record of the metafile, in order, to visit (its function and
// parameters, valid during the call) until visit returns FALSE. FALSE for
// no metafile.
using MetaFileRecordVisitor = std::function<BOOL(WORD function, std::span<const WORD> params)>;
BOOL EnumMetaFileRecords(HMETAFILE metafile, const MetaFileRecordVisitor& visit);

// Performs the records on dc, under its current mapping and objects. Objects
// the metafile creates are deleted at the end and dc gets back the pen, brush
// and font it had; states the metafile saved are given back too. Records it
// does not know (escapes included) are skipped, as are records too short for
// their parameters. FALSE for no dc or metafile.
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);

// Writes the metafile to file as a standard WMF file, behind a placeable
// header when it has a frame (replacing one of that name whole, or leaving
// it as it was on failure, with errno telling why); file nullptr makes a
// memory copy. Returns the copy's handle, or nullptr.
HMETAFILE CopyMetaFile(HMETAFILE metafile, const char* file);

// Reads a WMF file (see DecodeWmfRecords for what it accepts). nullptr when
// the file cannot be read (errno tells why) or is not a metafile (errno 0).
HMETAFILE GetMetaFile(const char* file);

// Releases a handle; other copies stay valid.
BOOL DeleteMetaFile(HMETAFILE metafile);

// The bytes of the metafile as a standard WMF file without a placeable
// header (as CopyMetaFile writes one without a frame): with buffer
// nullptr returns their number, otherwise copies them when size is large
// enough and returns their number (0 when it is not).
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* buffer);

// A metafile made from such bytes, with the checks of GetMetaFile.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);

// The bytes of GetMetaFileBitsEx behind a placeable header with bounds
// (in the metafile's units) and unitsPerInch of them to the inch.
std::vector<BYTE> PlaceableMetaFileBits(HMETAFILE metafile, const RECT& bounds, WORD unitsPerInch);
