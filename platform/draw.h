// Drawing on the system's own windows with GDI: bands of rows filled with
// one colour each, and a window's client area to draw on.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <corvix/platform/platform.h>

namespace corvix::platform {

// The pixel rows top to bottom - 1, filled with a colour number (0x00BBGGRR).
struct RowBand {
  int top = 0, bottom = 0;
  std::uint32_t colour = 0;
};

// Sets the drawing mode of a device context (an HDC) to copy-pen and fills
// each band, in order, across the first `width` pixels of every row, the
// colour replacing what lies beneath. Nothing is drawn on no context or a
// surface without width; an empty band is passed over.
void FillRowBands(std::uintptr_t deviceContext, int width, std::span<const RowBand> bands);

// Calls `draw` with a device context over the window's client area and the
// area's width and height in pixels, then gives the context back. A window
// that is not there (0, destroyed) is left alone: `draw` is not called (the
// context of no window would be the whole screen).
void DrawOnClientArea(Window window, const std::function<void(std::uintptr_t deviceContext, int width, int height)>& draw);

}  // namespace corvix::platform
