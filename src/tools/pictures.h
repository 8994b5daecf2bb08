// Conversions to PNG and PDF pictures run in a program of their own,
// varozu-convert-pictures: the same converter built with the raster device,
// and so with Qt's GUI libraries. Loading those costs every start several
// milliseconds, of which a conversion to a metafile or an SVG picture (most
// conversions, and every one a script runs in bulk) needs none;
// varozu-convert itself is built without them and hands a run that asks for
// a PNG or PDF picture to that program, in its place.
#pragma once

// Runs varozu-convert-pictures with argv in place of this program: from the
// program's own folder, or from where it is installed beside the program.
// Returns only when it cannot be started, having said why on standard
// error: 1.
int RunPicturesProgram(char** argv);
