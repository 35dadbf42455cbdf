// GDI implementation of platform/draw.h.
#include <windows.h>

#include "platform/draw.h"

namespace corvix::platform {
namespace {

// A brush, deleted when it goes.
struct OwnedBrush {
  HBRUSH brush;
  explicit OwnedBrush(COLORREF colour) : brush(CreateSolidBrush(colour)) {}
  OwnedBrush(const OwnedBrush&) = delete;
  OwnedBrush& operator=(const OwnedBrush&) = delete;
  ~OwnedBrush() {
    if (brush) DeleteObject(brush);
  }
};

// A window's device context, given back when it goes.
struct WindowContext {
  HWND window;
  HDC dc;
  explicit WindowContext(HWND w) : window(w), dc(GetDC(w)) {}
  WindowContext(const WindowContext&) = delete;
  WindowContext& operator=(const WindowContext&) = delete;
  ~WindowContext() {
    if (dc) ReleaseDC(window, dc);
  }
};

}  // namespace

void FillRowBands(std::uintptr_t deviceContext, int width, std::span<const RowBand> bands) {
  HDC dc = reinterpret_cast<HDC>(deviceContext);
  if (dc == nullptr || width <= 0) return;
  SetROP2(dc, R2_COPYPEN);
  for (const RowBand& band : bands) {
    if (band.bottom <= band.top) continue;
    const std::uint32_t c = band.colour;
    const OwnedBrush fill(RGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    if (!fill.brush) continue;
    RECT rows{0, band.top, width, band.bottom};
    FillRect(dc, &rows, fill.brush);
  }
}

void DrawOnClientArea(Window window, const std::function<void(std::uintptr_t deviceContext, int width, int height)>& draw) {
  HWND h = reinterpret_cast<HWND>(window);
  if (h == nullptr || !IsWindow(h)) return;
  RECT r{};
  if (!GetClientRect(h, &r)) return;
  const WindowContext context(h);
  if (!context.dc) return;
  draw(reinterpret_cast<std::uintptr_t>(context.dc), r.right - r.left, r.bottom - r.top);
}

}  // namespace corvix::platform
