#include "local/gradient.h"

#include <array>

#include "platform/draw.h"

namespace corvix::local {

using text::Gradient;

void DrawGradient(Gradient g, std::uintptr_t deviceContext, int width, int height) {
  if (deviceContext == 0 || width <= 0 || height <= 0) return;
  // Strips from the top down. The rows of a surface fall into the strips in
  // order, so each strip takes the run of rows that follows the one before;
  // strips thinner than a row take none.
  std::array<platform::RowBand, text::kGradientStrips> bands{};
  std::size_t count = 0;
  int top = 0;
  for (int i = 0; i < text::kGradientStrips; ++i) {
    int bottom = top;
    while (bottom < height && text::GradientStripAt(bottom, height) == i) ++bottom;
    if (bottom == top) continue;
    bands[count++] = {top, bottom, text::GradientColour(g, i)};
    top = bottom;
  }
  platform::FillRowBands(deviceContext, width, std::span(bands.data(), count));
}

void FormGradient(Gradient g, platform::Window window) {
  platform::DrawOnClientArea(window, [g](std::uintptr_t deviceContext, int width, int height) {
    DrawGradient(g, deviceContext, width, height);
  });
}

void FormGradientRed(platform::Window window) { FormGradient(Gradient::Red, window); }
void FormGradientGreen(platform::Window window) { FormGradient(Gradient::Green, window); }
void FormGradientBlue(platform::Window window) { FormGradient(Gradient::Blue, window); }
void FormGradientMagenta(platform::Window window) { FormGradient(Gradient::Magenta, window); }
void FormGradientYellow(platform::Window window) { FormGradient(Gradient::Yellow, window); }
void FormGradientGrey(platform::Window window) { FormGradient(Gradient::Grey, window); }

}  // namespace corvix::local
