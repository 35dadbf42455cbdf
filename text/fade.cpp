/*
 * Puts a font tag in front of every UTF-16 unit, with a colour computed from the unit's position
 * in the whole text. A preset says how the raw level runs and which of L, K, 0 or 255 feeds each
 * colour byte; one list macro generates both the preset table and the named functions. FadeText
 * sizes the output and runs a FadeStream, whose NextTag advances the position and calls Retag only
 * when the rounded levels may have changed. The stream keeps a UTF-16 and a UTF-8 copy of the
 * current tag, updated together, so both writers share one position and one colour.
 */
#include "text/names.h"
#include "text/fade.h"

#include <algorithm>
#include <cstring>

#include "text/utf.h"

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
// Thirteen units, so the six digits fill tag_[13] to tag_[18] and the closing bracket tag_[19].
// kTagSize has to change along with this text.
constexpr std::u16string_view kTagStart = u"<Font Color=#";

// Rounds to the nearest integer, halves to the even one. Every value rounded
// here lies in 0-510, so truncation is the floor, and t minus its floor is
// exact, which makes the comparison with 0.5 exact.
inline long RoundHalfEven(double t) {
  // For 126.5, r is 126 and even, so the half adds nothing; for 127.5, r is 127, its low bit adds
  // 1 and the result is 128.
  const long r = static_cast<long>(t);
  const double d = t - static_cast<double>(r);
  // Without a branch: d is as good as random from one character to the next.
  return r + static_cast<long>(d > 0.5) + (static_cast<long>(d == 0.5) & r);
}

// Both levels arrive already rounded, and separately: at raw level 127.5 each is 128, so they need
// not add up to 255.
inline std::uint32_t ChannelValue(FadeSource s, long level, long inverse) {
  switch (s) {
    case FadeSource::Zero: return 0;
    case FadeSource::Full: return 255;
    case FadeSource::Level: return static_cast<std::uint32_t>(level);
    case FadeSource::Inverse: return static_cast<std::uint32_t>(inverse);
  }
  return 0;
}

// The raw level of character i (from 1), given span / n, folded for
// up-and-down presets.
inline double RawLevel(const FadePreset& p, std::size_t i, double step) {
  // Multiplying the position by the step, instead of adding the step up, keeps rounding errors
  // from piling up along a long text. With span 510 and four units the levels are 127.5, 255,
  // 127.5 (folded from 382.5) and 0 (from 510).
  double t = static_cast<double>(i) * step;
  if (p.shape == FadeShape::UpAndDown && t > 255) t = 255 - (t - 255);
  return t;
}

// The blue source lands in the high byte and so gives the first two digits of the tag.
// FadeBlackRed, with Level as its blue source, ends at 0xFF0000, written FF0000, which HTML shows
// as red.
inline std::uint32_t Colour(const FadePreset& p, long level, long inverse) {
  return ChannelValue(p.red, level, inverse) | (ChannelValue(p.green, level, inverse) << 8) |
         (ChannelValue(p.blue, level, inverse) << 16);
}

constexpr NamedFade kFades[] = {
#define X(name, shape, span, r, g, b) \
  {u## #name, {FadeShape::shape, span, FadeSource::r, FadeSource::g, FadeSource::b}},
    CORVIX_FADE_PRESETS(X)
#undef X
};


}  // namespace

std::u16string HexColor(std::uint32_t colour) {
  // A 32-bit number has at most eight hexadecimal digits.
  char16_t digits[8];
  int count = 0;
  // The lowest digit comes out first, so the digits are appended backwards later: 0xABC is stored
  // as C, B, A and ends as 000ABC. Testing after the body gives zero one digit of its own.
  do {
    digits[count++] = kHexDigits[colour & 0xF];
    colour >>= 4;
  } while (colour != 0);
  std::u16string out;
  out.reserve(std::max(count, 6));
  // Without the max, a seven or eight digit number would make the count negative, and the cast
  // would turn it into a huge length.
  out.append(static_cast<std::size_t>(std::max(0, 6 - count)), u'0');
  while (count > 0) out.push_back(digits[--count]);
  return out;
}

// Computes one position from scratch, with the same step and rounding as FadeStream, so it gives
// the colour the stream writes there. n must be at least 1 and i within 1 to n, to keep the level
// in the range RoundHalfEven expects.
std::uint32_t FadeColour(const FadePreset& p, std::size_t i, std::size_t n) {
  const double t = RawLevel(p, i, static_cast<double>(p.span) / static_cast<double>(n));
  return Colour(p, RoundHalfEven(t), RoundHalfEven(255 - t));
}

// The preset is held by reference and must outlive the stream. An empty text gets step 0, which
// avoids a division by zero.
FadeStream::FadeStream(const FadePreset& preset, std::size_t n)
    : preset_(preset), step_(n == 0 ? 0 : static_cast<double>(preset.span) / static_cast<double>(n)) {
  // The digit places stay unset here. keepFrom_ starts above keepTo_, so the first unit fails the
  // range test whatever its level, and Retag fills them before a tag is copied.
  std::copy(kTagStart.begin(), kTagStart.end(), tag_);
  tag_[kTagSize - 1] = u'>';
  std::copy(tag_, tag_ + kTagSize, tagUtf8_);  // ASCII throughout
}

// Neighbouring characters of a long text mostly share their colour: the
// levels are rounded only when the raw level leaves the range that is known
// to keep L and K, and the tags rebuilt only when L or K changes.
inline void FadeStream::NextTag() {
  // The position is raised first, so it counts from 1, and it carries over between writes: where
  // the pieces are cut does not affect the colours.
  const double t = RawLevel(preset_, ++i_, step_);
  if (t <= keepFrom_ || t >= keepTo_) Retag(t);
}

void FadeStream::Retag(double t) {
  const long level = RoundHalfEven(t);
  const long inverse = RoundHalfEven(255 - t);
  // A level less than 0.5 - kMargin from L and from 255 - K rounds to L
  // again, and 255 minus it (off by far less than kMargin) to K again.
  constexpr double kMargin = 1e-6;
  // k is the whole raw level that K stands for. At t = 100.2, L is 100 and K is 155, so l and k
  // are both 100 and the range runs from 99.500001 to 100.499999. At 127.5 they are 128 and 127,
  // the range is empty, and the next unit is rounded anew.
  const double l = static_cast<double>(level), k = 255.0 - static_cast<double>(inverse);
  keepFrom_ = std::max(l, k) - 0.5 + kMargin;
  keepTo_ = std::min(l, k) + 0.5 - kMargin;
  // A level within the margin at the edge of the range can round to the same pair; the digits then
  // already fit.
  if (level == lastLevel_ && inverse == lastInverse_) return;
  // Every channel stays within 0-255, so the number has six digits.
  const std::uint32_t colour = Colour(preset_, level, inverse);
  // Digit 0 comes from bits 20-23 and digit 5 from bits 0-3. Hexadecimal digits are ASCII, so the
  // narrowing to char loses nothing.
  for (std::size_t d = 0; d < 6; ++d) {
    const char16_t digit = kHexDigits[(colour >> (20 - 4 * d)) & 0xF];
    tag_[kTagStart.size() + d] = digit;
    tagUtf8_[kTagStart.size() + d] = static_cast<char>(digit);
  }
  lastLevel_ = level;
  lastInverse_ = inverse;
}

// Units beyond the n given to the constructor would push the raw level past the preset's span.
char16_t* FadeStream::Write(std::u16string_view units, char16_t* o) {
  for (const char16_t c : units) {
    NextTag();
    // sizeof gives the bytes memcpy needs, while kTagSize counts units.
    std::memcpy(o, tag_, sizeof tag_);
    o[kTagSize] = c;
    o += kUnitsPerUnit;
  }
  return o;
}

// The output advances by a varying amount per unit, so only the returned pointer tells where the
// text ends.
char* FadeStream::WriteUtf8(std::u16string_view units, char* o) {
  for (const char16_t c : units) {
    NextTag();
    std::memcpy(o, tagUtf8_, sizeof tagUtf8_);
    o += kTagSize;
    // Chat text is mostly ASCII; the library's encoder takes the rest.
    if (c < 0x80) *o++ = static_cast<char>(c);
    else o = EncodeUtf8(std::u16string_view(&c, 1), o);
  }
  return o;
}

// With FadeBlackRed, a text of two units gets levels 127.5 and 255, hence the colours 800000 and
// FF0000, in 42 units. An empty text gives an empty result.
std::u16string FadeText(std::u16string_view text, const FadePreset& preset) {
  std::u16string out(text.size() * FadeStream::kUnitsPerUnit, u'\0');
  FadeStream(preset, text.size()).Write(text, out.data());
  return out;
}

std::span<const NamedFade> AllFades() { return kFades; }

const NamedFade* FindFade(std::u16string_view name) { return FindByName(AllFades(), name); }

// Built from the same macro row as the table entry, so calling a function by name equals FadeText
// with the preset FindFade returns for that name.
#define X(name, shape, span, r, g, b) \
  std::u16string name(std::u16string_view text) { \
    static constexpr FadePreset kPreset{FadeShape::shape, span, FadeSource::r, FadeSource::g, FadeSource::b}; \
    return FadeText(text, kPreset); \
  }
CORVIX_FADE_PRESETS(X)
#undef X

}  // namespace corvix::text
