// The drawing's two surfaces and its recording: the logical square on the
// window's paint surface, the drawing pen, and beginning, ending, replaying,
// saving, loading and releasing the recording held in currentRecording.
// When these run is the main window procedure's business; putting the
// recording on the clipboard is built on top of this elsewhere.
#pragma once

#include "dxf/state.h"
#include "platform/gdi/metafile.h"

// The current picture: the last recording made or metafile loaded; none (nullptr) at start.
extern HMETAFILE currentRecording;

// Puts surface into MM_ISOTROPIC with window extent 1000 x 1000 and the
// window's client size as viewport extent: the largest square that fits the
// client area, logical (0, 0) at its top-left corner, Y downward.
void SetUpLogicalSquare(HDC surface, HWND window);

// Creates the drawing pen (solid, 1 logical unit wide, black) and selects it
// into surface; returns it for DeleteDrawingPen once the paint has ended.
HPEN SelectDrawingPen(HDC surface);
void DeleteDrawingPen(HPEN pen);

// Starts a memory recording as DrawingTargets.recordingSurface.
void BeginRecording();
// Closes the recording into currentRecording (none if it could not be made),
// releasing the metafile that currentRecording named before.
void EndRecording();

// Sets up the logical square on surface and plays currentRecording onto it
// with the surface's own pen; a recording made with a frame of its own (a
// complete reading's) is fitted by that frame and centred instead. Draws
// nothing when there is no recording.
void ReplayRecording(HDC surface, HWND window);

// Writes currentRecording to fileName as a WMF file, replacing any file of
// that name whole. With no recording, writes nothing. Returns 1 when written.
BOOL SaveRecording(const char* fileName);

// Whether fileName names an existing file that is not a Windows metafile
// (a drawing typed by mistake, a document), which SaveRecording would
// destroy. FALSE for a missing file, a directory or a metafile.
BOOL IsOtherThanMetafile(const char* fileName);

// Makes the metafile in fileName currentRecording (none when it cannot be
// read or is not a metafile), releasing the one named before.
void LoadRecording(const char* fileName);

// Releases currentRecording, which becomes none. Files on disk stay.
void DeleteRecording();
