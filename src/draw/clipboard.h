// The drawing for other programs: the current recording put on the
// clipboard as a metafile picture whose extents are the main window's
// client-area size in pixels, with the same picture as a WMF for office
// programs, as SVG and as PNG. The clipboard gets a copy of the recording,
// so the window and the clipboard each release their own.
#pragma once

#include "platform/base/types.h"

// The formats other programs paste, besides the metafile picture itself.
inline constexpr const char kOfficeWmfMimeType[] = "application/x-openoffice-wmf;windows_formatname=\"Image WMF\"";
inline constexpr const char kSvgMimeType[] = "image/svg+xml";
inline constexpr const char kPngMimeType[] = "image/png";

// Puts currentRecording on the clipboard as described above. With no
// recording, the clipboard is left as it was.
void PutRecordingOnClipboard(HWND window);
