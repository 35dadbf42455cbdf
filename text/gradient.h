// Vertical background gradients for the system's windows: a full colour at
// the top darkening to black at the bottom, drawn as 256 horizontal strips
// (local/gradient.h draws them on windows).
#pragma once

#include <array>
#include <cstdint>

namespace corvix::text {

enum class Gradient { Red, Green, Blue, Magenta, Yellow, Grey };

// Which channels of a gradient follow the strip's level (255 - i); the others are 0.
struct GradientRow {
  Gradient which;
  bool red, green, blue;
};
inline constexpr std::array<GradientRow, 6> kGradients{{
    {Gradient::Red, true, false, false},
    {Gradient::Green, false, true, false},
    {Gradient::Blue, false, false, true},
    {Gradient::Magenta, true, false, true},
    {Gradient::Yellow, true, true, false},
    {Gradient::Grey, true, true, true},
}};
inline constexpr int kGradientStrips = 256;

// The colour number (0x00BBGGRR) of strip i (0 at the top, 255 at the bottom).
constexpr std::uint32_t GradientColour(Gradient g, int strip) {
  const std::uint32_t level = static_cast<std::uint32_t>(255 - (strip < 0 ? 0 : strip > 255 ? 255 : strip));
  for (const GradientRow& r : kGradients)
    if (r.which == g)
      return (r.red ? level : 0u) | (r.green ? level << 8 : 0u) | (r.blue ? level << 16 : 0u);
  return 0;
}

// The strip drawn last over pixel row y of a surface `height` pixels high, or
// -1 where no strip lies (the bottom 256th). The height is 256 units, strip i
// lies between units i - 1 and i, and a row belongs to the strip its centre
// falls in.
constexpr int GradientStripAt(int y, int height) {
  if (height <= 0 || y < 0 || y >= height) return -1;
  // ceil((y + 0.5) * 256 / height) in integers.
  const long long num = (2LL * y + 1) * kGradientStrips, den = 2LL * height;
  const long long strip = (num + den - 1) / den;
  return strip <= 255 ? static_cast<int>(strip) : -1;
}

}  // namespace corvix::text
