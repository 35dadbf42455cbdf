// GDI drawing of the window background gradients.
#include <windows.h>

#include "app/gradient.h"

namespace corvix::app {

using text::Gradient;
using text::GradientColour;
using text::GradientStripAt;
using text::kGradientStrips;

void DrawGradient(Gradient g, std::uintptr_t deviceContext, int width, int height) {
  HDC dc = reinterpret_cast<HDC>(deviceContext);
  if (dc == nullptr || width <= 0 || height <= 0) return;
  SetROP2(dc, R2_COPYPEN);  // the strip's colour replaces what lies beneath
  // Strips from the top down. The rows of a surface fall into the strips in
  // order, so each strip takes the run of rows that follows the one before;
  // strips thinner than a row take none.
  int top = 0;
  for (int i = 0; i < kGradientStrips; ++i) {
    int bottom = top;
    while (bottom < height && GradientStripAt(bottom, height) == i) ++bottom;
    if (bottom == top) continue;
    const std::uint32_t c = GradientColour(g, i);
    HBRUSH brush = CreateSolidBrush(RGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    if (brush) {
      RECT band{0, top, width, bottom};
      FillRect(dc, &band, brush);
      DeleteObject(brush);
    }
    top = bottom;
  }
}

void FormGradient(Gradient g, platform::Window window) {
  HWND h = reinterpret_cast<HWND>(window);
  // GetDC of no window is the whole screen: never draw there.
  if (h == nullptr || !IsWindow(h)) return;
  RECT r{};
  if (!GetClientRect(h, &r)) return;
  HDC dc = GetDC(h);
  if (!dc) return;
  DrawGradient(g, reinterpret_cast<std::uintptr_t>(dc), r.right - r.left, r.bottom - r.top);
  ReleaseDC(h, dc);
}

void FormGradientRed(platform::Window window) { FormGradient(Gradient::Red, window); }
void FormGradientGreen(platform::Window window) { FormGradient(Gradient::Green, window); }
void FormGradientBlue(platform::Window window) { FormGradient(Gradient::Blue, window); }
void FormGradientMagenta(platform::Window window) { FormGradient(Gradient::Magenta, window); }
void FormGradientYellow(platform::Window window) { FormGradient(Gradient::Yellow, window); }
void FormGradientGrey(platform::Window window) { FormGradient(Gradient::Grey, window); }

}  // namespace corvix::app
