// Pictures painted through a device context and handed out as PNG bytes,
// for code that must not see the raster device's image type: a white
// picture of the given size is painted by a callback and encoded.
#pragma once

#include "platform/gdi/gdi.h"

#include <functional>
#include <vector>

// A white width x height picture painted by paint on a fresh raster context,
// as PNG bytes; empty when a side is not positive or encoding fails.
std::vector<BYTE> PaintPng(int width, int height, const std::function<void(HDC)>& paint);
