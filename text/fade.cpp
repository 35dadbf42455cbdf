#include "text/fade.h"

#include <algorithm>
#include <cmath>

namespace corvix::text {
namespace {

// name, shape, span, red, green, blue; in catalogue order.
#define CORVIX_FADE_PRESETS(X) \
  X(FadeBlackGreenBlack, UpAndDown, 510, Zero, Level, Zero) \
  X(FadeBlackRedBlack, UpAndDown, 510, Zero, Zero, Level) \
  X(FadeBlackBlueBlack, UpAndDown, 510, Level, Zero, Zero) \
  X(FadeBlackMagentaBlack, UpAndDown, 510, Level, Zero, Level) \
  X(FadeBlackYellowBlack, UpAndDown, 510, Zero, Level, Level) \
  X(FadeBlueBlackBlue, UpAndDown, 510, Inverse, Zero, Zero) \
  X(FadeRedBlackRed, UpAndDown, 510, Zero, Zero, Inverse) \
  X(FadeYellowBlackYellow, UpAndDown, 510, Zero, Inverse, Inverse) \
  X(FadeBlackRed, OneWay, 255, Zero, Zero, Level) \
  X(FadeBlackGreen, OneWay, 255, Zero, Level, Zero) \
  X(FadeBlackBlue, OneWay, 255, Level, Zero, Zero) \
  X(FadeBlueMagenta, OneWay, 255, Full, Zero, Level) \
  X(FadeRedMagenta, OneWay, 255, Level, Zero, Full) \
  X(FadeGreenYellow, OneWay, 255, Zero, Full, Level) \
  X(FadeRedYellow, OneWay, 255, Zero, Level, Full) \
  X(FadeBlackYellow, OneWay, 255, Zero, Level, Level) \
  X(FadeBlackMagenta, OneWay, 255, Level, Zero, Level) \
  X(FadeGreenBlack, OneWay, 255, Zero, Inverse, Zero) \
  X(FadeBlueBlack, OneWay, 255, Inverse, Zero, Zero) \
  X(FadeRedBlack, OneWay, 255, Zero, Zero, Inverse) \
  X(FadeGreenBlue, OneWay, 255, Level, Inverse, Zero) \
  X(FadeGreenRed, OneWay, 255, Zero, Inverse, Level) \
  X(FadeRedBlue, OneWay, 255, Level, Zero, Inverse) \
  X(FadeBlueGreen, OneWay, 255, Inverse, Level, Zero) \
  X(FadeWhiteCyan, OneWay, 255, Full, Full, Inverse) \
  X(FadeRedGreen, OneWay, 255, Zero, Level, Inverse) \
  X(FadeWhiteMagenta, OneWay, 255, Full, Inverse, Full) \
  X(FadeBlueRed, OneWay, 255, Inverse, Zero, Level) \
  X(FadeWhiteYellow, OneWay, 255, Inverse, Full, Full) \
  X(FadeMagentaBlue, OneWay, 255, Full, Zero, Inverse) \
  X(FadeMagentaRed, OneWay, 255, Inverse, Zero, Full) \
  X(FadeYellowRed, OneWay, 255, Zero, Inverse, Full) \
  X(FadeYellowGreen, OneWay, 255, Zero, Full, Inverse) \
  X(FadeBlueYellow, OneWay, 255, Inverse, Level, Level) \
  X(FadeYellowMagenta, OneWay, 255, Level, Inverse, Full) \
  X(FadeMagentaYellow, OneWay, 255, Inverse, Level, Full) \
  X(FadeGreenMagenta, OneWay, 255, Level, Inverse, Level) \
  X(FadeMagentaBlack, OneWay, 255, Inverse, Zero, Inverse) \
  X(FadeWhiteRed, OneWay, 255, Inverse, Inverse, Full) \
  X(FadeWhiteGreen, OneWay, 255, Inverse, Full, Inverse) \
  X(FadeYellowBlack, OneWay, 255, Zero, Inverse, Inverse) \
  X(FadeYellowBlue, OneWay, 255, Level, Inverse, Inverse) \
  X(FadeMagentaGreen, OneWay, 255, Inverse, Level, Inverse) \
  X(FadeBlackLightGrey, OneWay, 220, Level, Level, Level) \
  X(FadeWhiteDarkGrey, OneWay, 220, Inverse, Inverse, Inverse) \
  X(FadeRedMagentaRed, UpAndDown, 510, Level, Zero, Full) \
  X(FadeGreenYellowGreen, UpAndDown, 510, Zero, Full, Level) \
  X(FadeBlueMagentaBlue, UpAndDown, 510, Full, Zero, Level) \
  X(FadeRedYellowRed, UpAndDown, 510, Zero, Level, Full) \
  X(FadeGreenBlackGreen, UpAndDown, 510, Zero, Inverse, Zero) \
  X(FadeGreenRedGreen, UpAndDown, 510, Zero, Inverse, Level) \
  X(FadeMagentaRedMagenta, UpAndDown, 510, Inverse, Zero, Full) \
  X(FadeMagentaBlueMagenta, UpAndDown, 510, Full, Zero, Inverse) \
  X(FadeRedBlueRed, UpAndDown, 510, Level, Zero, Inverse) \
  X(FadeRedGreenRed, UpAndDown, 510, Zero, Level, Inverse) \
  X(FadeGreenBlueGreen, UpAndDown, 510, Level, Inverse, Zero) \
  X(FadeYellowGreenYellow, UpAndDown, 510, Zero, Full, Inverse) \
  X(FadeYellowRedYellow, UpAndDown, 510, Zero, Inverse, Full) \
  X(FadeBlueGreenBlue, UpAndDown, 510, Inverse, Level, Zero) \
  X(FadeBlueRedBlue, UpAndDown, 510, Inverse, Zero, Level) \
  X(FadeGreenMagentaGreen, UpAndDown, 510, Level, Inverse, Level) \
  X(FadeBlueYellowBlue, UpAndDown, 510, Inverse, Level, Level) \
  X(FadeMagentaYellowMagenta, UpAndDown, 510, Inverse, Level, Full) \
  X(FadeYellowMagentaYellow, UpAndDown, 510, Level, Inverse, Full) \
  X(FadeMagentaBlackMagenta, UpAndDown, 510, Inverse, Zero, Inverse) \
  X(FadeYellowBlueYellow, UpAndDown, 510, Level, Inverse, Inverse) \
  X(FadeMagentaGreenMagenta, UpAndDown, 510, Inverse, Level, Inverse) \
  X(FadeBlackWhiteBlack, UpAndDown, 490, Level, Level, Level) \
  X(FadeWhiteMagentaWhite, UpAndDown, 490, Full, Inverse, Full) \
  X(FadeWhiteYellowWhite, UpAndDown, 490, Inverse, Full, Full) \
  X(FadeWhiteCyanWhite, UpAndDown, 490, Full, Full, Inverse) \
  X(FadeWhiteRedWhite, UpAndDown, 490, Inverse, Inverse, Full) \
  X(FadeWhiteGreenWhite, UpAndDown, 490, Inverse, Full, Inverse) \
  X(FadeWhiteBlackWhite, UpAndDown, 490, Inverse, Inverse, Inverse)

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
constexpr std::u16string_view kTagStart = u"<Font Color=#";
constexpr std::size_t kTagUnits = 21;  // "<Font Color=#" + 6 digits + ">" + the unit

// Rounds to the nearest integer, halves to the even one. t - floor(t) is exact
// for the magnitudes used here, so the comparison with 0.5 is exact.
long RoundHalfEven(double t) {
  double f = std::floor(t);
  double d = t - f;
  long r = static_cast<long>(f);
  if (d > 0.5 || (d == 0.5 && (r & 1) != 0)) ++r;
  return r;
}

std::uint32_t ChannelValue(FadeSource s, long level, long inverse) {
  switch (s) {
    case FadeSource::Zero: return 0;
    case FadeSource::Full: return 255;
    case FadeSource::Level: return static_cast<std::uint32_t>(level);
    case FadeSource::Inverse: return static_cast<std::uint32_t>(inverse);
  }
  return 0;
}

constexpr NamedFade kFades[] = {
#define X(name, shape, span, r, g, b) \
  {u## #name, {FadeShape::shape, span, FadeSource::r, FadeSource::g, FadeSource::b}},
    CORVIX_FADE_PRESETS(X)
#undef X
};

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

}  // namespace

std::u16string HexColor(std::uint32_t colour) {
  char16_t digits[8];
  int count = 0;
  do {
    digits[count++] = kHexDigits[colour & 0xF];
    colour >>= 4;
  } while (colour != 0);
  std::u16string out;
  out.reserve(std::max(count, 6));
  out.append(static_cast<std::size_t>(std::max(0, 6 - count)), u'0');
  while (count > 0) out.push_back(digits[--count]);
  return out;
}

std::uint32_t FadeColour(const FadePreset& p, std::size_t i, std::size_t n) {
  double t = static_cast<double>(i) * (static_cast<double>(p.span) / static_cast<double>(n));
  if (p.shape == FadeShape::UpAndDown && t > 255) t = 255 - (t - 255);
  long level = RoundHalfEven(t);
  long inverse = RoundHalfEven(255 - t);
  return ChannelValue(p.red, level, inverse) | (ChannelValue(p.green, level, inverse) << 8) |
         (ChannelValue(p.blue, level, inverse) << 16);
}

std::u16string FadeText(std::u16string_view text, const FadePreset& preset) {
  const std::size_t n = text.size();
  std::u16string out(n * kTagUnits, u'\0');
  char16_t* o = out.data();
  for (std::size_t i = 1; i <= n; ++i) {
    // Every channel stays within 0-255, so the number always has six digits.
    std::uint32_t colour = FadeColour(preset, i, n);
    std::copy(kTagStart.begin(), kTagStart.end(), o);
    o += kTagStart.size();
    for (int shift = 20; shift >= 0; shift -= 4) *o++ = kHexDigits[(colour >> shift) & 0xF];
    *o++ = u'>';
    *o++ = text[i - 1];
  }
  return out;
}

std::span<const NamedFade> AllFades() { return kFades; }

const NamedFade* FindFade(std::u16string_view name) {
  for (const NamedFade& f : kFades) {
    if (f.name.size() != name.size()) continue;
    if (std::equal(name.begin(), name.end(), f.name.begin(),
                   [](char16_t a, char16_t b) { return AsciiLower(a) == AsciiLower(b); }))
      return &f;
  }
  return nullptr;
}

#define X(name, shape, span, r, g, b) \
  std::u16string name(std::u16string_view text) { \
    static constexpr FadePreset kPreset{FadeShape::shape, span, FadeSource::r, FadeSource::g, FadeSource::b}; \
    return FadeText(text, kPreset); \
  }
CORVIX_FADE_PRESETS(X)
#undef X

}  // namespace corvix::text
