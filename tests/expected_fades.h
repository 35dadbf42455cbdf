// The faded lines the windows are expected to post, made by the step-by-step
// fade of the test reference with each preset's channels written out here
// (not taken from the library's table), so that a mistake in the library's
// fades or presets cannot also be in what the window tests expect.
#pragma once

#include <string>
#include <string_view>

#include "text/fade.h"
#include "text/tests/reference.h"

namespace corvix::testing {

namespace expected {
using text::FadePreset;
using text::FadeShape;
using S = text::FadeSource;
// Up-and-down presets with span 510: red, green, blue from the level L or
// its inverse K (colour numbers are 0x00BBGGRR).
inline constexpr FadePreset kBlackGreenBlack{FadeShape::UpAndDown, 510, S::Zero, S::Level, S::Zero};
inline constexpr FadePreset kBlackRedBlack{FadeShape::UpAndDown, 510, S::Zero, S::Zero, S::Level};
inline constexpr FadePreset kBlackBlueBlack{FadeShape::UpAndDown, 510, S::Level, S::Zero, S::Zero};
inline constexpr FadePreset kBlackMagentaBlack{FadeShape::UpAndDown, 510, S::Level, S::Zero, S::Level};
inline constexpr FadePreset kBlackYellowBlack{FadeShape::UpAndDown, 510, S::Zero, S::Level, S::Level};
inline constexpr FadePreset kBlueBlackBlue{FadeShape::UpAndDown, 510, S::Inverse, S::Zero, S::Zero};
inline constexpr FadePreset kRedBlackRed{FadeShape::UpAndDown, 510, S::Zero, S::Zero, S::Inverse};
inline constexpr FadePreset kYellowBlackYellow{FadeShape::UpAndDown, 510, S::Zero, S::Inverse, S::Inverse};
}  // namespace expected

inline std::u16string Faded(std::u16string_view text, const text::FadePreset& preset) {
  return text::reference::FadeText(text, preset);
}

}  // namespace corvix::testing
