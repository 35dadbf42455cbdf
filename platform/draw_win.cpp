// GDI implementation of platform/draw.h.
#include <windows.h>

#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/handles.h"

namespace corvix::platform {

void FillRowBands(std::uintptr_t deviceContext, int width, std::span<const RowBand> bands) {
  HDC dc = reinterpret_cast<HDC>(deviceContext);
  if (dc == nullptr || width <= 0) return;
  // The fill colour must replace the pixels beneath, whatever mode the context had before.
  SetROP2(dc, R2_COPYPEN);
  for (const RowBand& band : bands) {
    if (band.bottom <= band.top) continue;
    const std::uint32_t c = band.colour;
    // Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
    const OwnedBrush fill(CreateSolidBrush(RGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)));
    if (!fill) continue;
    // FillRect leaves out the bottom row, so top 0 and bottom 3 fill rows 0 to 2 and adjoining
    // bands do not overlap.
    RECT rows{0, band.top, width, band.bottom};
    FillRect(dc, &rows, fill.get());
  }
}

void DrawOnClientArea(Window window, const std::function<void(std::uintptr_t deviceContext, int width, int height)>& draw) {
  HWND h = HwndOf(window);
  if (h == nullptr || !IsWindow(h)) return;
  RECT r{};
  // An empty client area still reaches `draw`, with a width or height of 0.
  if (!GetClientRect(h, &r)) return;
  const WindowDC context(h);
  if (!context.get()) return;
  draw(reinterpret_cast<std::uintptr_t>(context.get()), r.right - r.left, r.bottom - r.top);
}

}  // namespace corvix::platform
