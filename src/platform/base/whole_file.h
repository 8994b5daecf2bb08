// Files read and written whole. A file is written through a temporary file
// beside it that is renamed over it only once complete, so a failed write
// never leaves half a file and an old file of that name stays as it was.
// Reading by handle, piece by piece, is files.h's.
#pragma once

#include "platform/base/types.h"

#include <functional>
#include <span>
#include <vector>

// Takes the next bytes of a file being written; false when they could not be written.
using WholeFileSink = std::function<bool(std::span<const BYTE> bytes)>;
// Hands every byte of a file to the sink, in order; false as soon as the sink fails.
using WholeFileFiller = std::function<bool(const WholeFileSink& out)>;

// Writes the bytes fill gives as the file path, replacing any file of that
// name whole, with the permissions a new file gets. false on failure, with
// errno telling why.
bool WriteWholeFile(const char* path, const WholeFileFiller& fill);
// The same for bytes at hand.
bool WriteWholeFile(const char* path, std::span<const BYTE> bytes);

// Reads the whole file path into out. false when it cannot be read (a
// directory included: EISDIR), with errno telling why.
bool ReadWholeFile(const char* path, std::vector<BYTE>& out);
