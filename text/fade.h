// Colour fades of chat text: every character behind a font tag of its own,
// the colour moving along the text with the character's position.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvix::text {

// A colour number 0x00BBGGRR as hexadecimal digits, upper case, padded with
// zeros to six when shorter; longer numbers keep all their digits.
std::u16string HexColor(std::uint32_t colour);

enum class FadeShape : std::uint8_t {
  OneWay,     // the level rises from span/n to span
  UpAndDown,  // rises to 255 and folds back (span 510 ends at 0, 490 at 20)
};

// Where one channel of the colour number takes its value from.
enum class FadeSource : std::uint8_t {
  Zero,     // 0
  Full,     // 255
  Level,    // L: the raw level rounded
  Inverse,  // K: 255 minus the raw level, rounded on its own
};

struct FadePreset {
  FadeShape shape;
  int span;  // 255 or 220 one-way, 510 or 490 up-and-down
  FadeSource red, green, blue;
};

// The faded text: for each UTF-16 unit, "<Font Color=#", six digits, ">" and
// the unit itself; exactly 21 units per input unit, nothing else.
std::u16string FadeText(std::u16string_view text, const FadePreset& preset);

// FadeText of a text of `n` units that comes in pieces: each Write fades
// the next units, their colours those of their positions in the whole text.
// FadeText is one such stream over the whole text. WriteUtf8 gives the same
// faded units as UTF-8, for a stream that leaves the system; the two may be
// mixed, and both take their tags from the one colour computation.
class FadeStream {
 public:
  static constexpr std::size_t kUnitsPerUnit = 21;  // "<Font Color=#" + 6 digits + ">" + the unit
  static constexpr std::size_t kTagSize = kUnitsPerUnit - 1;  // units of the tag, ASCII
  static constexpr std::size_t kMaxUtf8BytesPerUnit = kTagSize + 3;  // the tag and a unit of up to three bytes

  FadeStream(const FadePreset& preset, std::size_t n);
  // The faded form of `units` written to `out`, which has room for
  // kUnitsPerUnit units per unit; returns its end. At most n units in all.
  char16_t* Write(std::u16string_view units, char16_t* out);
  // The same as UTF-8 (ToUtf8 of what Write gives): each tag's ASCII bytes,
  // then the unit encoded on its own, a surrogate as U+FFFD (a tag always
  // parts it from the other half of its pair). `out` has room for
  // kMaxUtf8BytesPerUnit bytes per unit; returns its end.
  char* WriteUtf8(std::u16string_view units, char* out);
  // Units faded so far.
  std::size_t Written() const { return i_; }

 private:
  // Moves on to the next unit and brings both forms of the tag to its colour.
  void NextTag();
  // The tags for raw level t, when it may round to another L or K.
  void Retag(double t);

  const FadePreset& preset_;
  std::size_t i_ = 0;
  double step_;
  long lastLevel_ = -1, lastInverse_ = -1;
  double keepFrom_ = 1, keepTo_ = 0;  // raw levels strictly between keep L and K
  char16_t tag_[kTagSize];
  char tagUtf8_[kTagSize];
};

// Channel value at character i (from 1) of n, and the colour number built from
// a preset's sources; exposed for previews and tests.
std::uint32_t FadeColour(const FadePreset& preset, std::size_t i, std::size_t n);

struct NamedFade {
  std::u16string_view name;
  FadePreset preset;
};

// All 74 presets: the eight the windows use, then the one-way ones (span 255,
// then 220), then the up-and-down ones (span 510, then 490).
std::span<const NamedFade> AllFades();
// The preset of that name, letter case ignored; nullptr when there is none.
const NamedFade* FindFade(std::u16string_view name);

// One operation per preset: FadeText of the text with the preset of the same name.
std::u16string FadeBlackGreenBlack(std::u16string_view text);
std::u16string FadeBlackRedBlack(std::u16string_view text);
std::u16string FadeBlackBlueBlack(std::u16string_view text);
std::u16string FadeBlackMagentaBlack(std::u16string_view text);
std::u16string FadeBlackYellowBlack(std::u16string_view text);
std::u16string FadeBlueBlackBlue(std::u16string_view text);
std::u16string FadeRedBlackRed(std::u16string_view text);
std::u16string FadeYellowBlackYellow(std::u16string_view text);
std::u16string FadeBlackRed(std::u16string_view text);
std::u16string FadeBlackGreen(std::u16string_view text);
std::u16string FadeBlackBlue(std::u16string_view text);
std::u16string FadeBlueMagenta(std::u16string_view text);
std::u16string FadeRedMagenta(std::u16string_view text);
std::u16string FadeGreenYellow(std::u16string_view text);
std::u16string FadeRedYellow(std::u16string_view text);
std::u16string FadeBlackYellow(std::u16string_view text);
std::u16string FadeBlackMagenta(std::u16string_view text);
std::u16string FadeGreenBlack(std::u16string_view text);
std::u16string FadeBlueBlack(std::u16string_view text);
std::u16string FadeRedBlack(std::u16string_view text);
std::u16string FadeGreenBlue(std::u16string_view text);
std::u16string FadeGreenRed(std::u16string_view text);
std::u16string FadeRedBlue(std::u16string_view text);
std::u16string FadeBlueGreen(std::u16string_view text);
std::u16string FadeWhiteCyan(std::u16string_view text);
std::u16string FadeRedGreen(std::u16string_view text);
std::u16string FadeWhiteMagenta(std::u16string_view text);
std::u16string FadeBlueRed(std::u16string_view text);
std::u16string FadeWhiteYellow(std::u16string_view text);
std::u16string FadeMagentaBlue(std::u16string_view text);
std::u16string FadeMagentaRed(std::u16string_view text);
std::u16string FadeYellowRed(std::u16string_view text);
std::u16string FadeYellowGreen(std::u16string_view text);
std::u16string FadeBlueYellow(std::u16string_view text);
std::u16string FadeYellowMagenta(std::u16string_view text);
std::u16string FadeMagentaYellow(std::u16string_view text);
std::u16string FadeGreenMagenta(std::u16string_view text);
std::u16string FadeMagentaBlack(std::u16string_view text);
std::u16string FadeWhiteRed(std::u16string_view text);
std::u16string FadeWhiteGreen(std::u16string_view text);
std::u16string FadeYellowBlack(std::u16string_view text);
std::u16string FadeYellowBlue(std::u16string_view text);
std::u16string FadeMagentaGreen(std::u16string_view text);
std::u16string FadeBlackLightGrey(std::u16string_view text);
std::u16string FadeWhiteDarkGrey(std::u16string_view text);
std::u16string FadeRedMagentaRed(std::u16string_view text);
std::u16string FadeGreenYellowGreen(std::u16string_view text);
std::u16string FadeBlueMagentaBlue(std::u16string_view text);
std::u16string FadeRedYellowRed(std::u16string_view text);
std::u16string FadeGreenBlackGreen(std::u16string_view text);
std::u16string FadeGreenRedGreen(std::u16string_view text);
std::u16string FadeMagentaRedMagenta(std::u16string_view text);
std::u16string FadeMagentaBlueMagenta(std::u16string_view text);
std::u16string FadeRedBlueRed(std::u16string_view text);
std::u16string FadeRedGreenRed(std::u16string_view text);
std::u16string FadeGreenBlueGreen(std::u16string_view text);
std::u16string FadeYellowGreenYellow(std::u16string_view text);
std::u16string FadeYellowRedYellow(std::u16string_view text);
std::u16string FadeBlueGreenBlue(std::u16string_view text);
std::u16string FadeBlueRedBlue(std::u16string_view text);
std::u16string FadeGreenMagentaGreen(std::u16string_view text);
std::u16string FadeBlueYellowBlue(std::u16string_view text);
std::u16string FadeMagentaYellowMagenta(std::u16string_view text);
std::u16string FadeYellowMagentaYellow(std::u16string_view text);
std::u16string FadeMagentaBlackMagenta(std::u16string_view text);
std::u16string FadeYellowBlueYellow(std::u16string_view text);
std::u16string FadeMagentaGreenMagenta(std::u16string_view text);
std::u16string FadeBlackWhiteBlack(std::u16string_view text);
std::u16string FadeWhiteMagentaWhite(std::u16string_view text);
std::u16string FadeWhiteYellowWhite(std::u16string_view text);
std::u16string FadeWhiteCyanWhite(std::u16string_view text);
std::u16string FadeWhiteRedWhite(std::u16string_view text);
std::u16string FadeWhiteGreenWhite(std::u16string_view text);
std::u16string FadeWhiteBlackWhite(std::u16string_view text);

}  // namespace corvix::text
