/*
 * Checks the colour fades, which put a font tag with its own colour before each UTF-16 unit of a
 * text. The colour comes from a position t that grows evenly to the preset's span at the last
 * unit; an up-and-down fade turns back at 255, a one-way fade does not. Worked examples fix the
 * arithmetic and the rounding, a reference implementation is compared on random texts, and a
 * hand-written table lists every preset with its colours at the start, peak and end. The helpers
 * at the top cut the digits out of a faded text by position, relying on the fixed 21 units per
 * input unit.
 */
#include "text/fade.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/tests/reference.h"
#include "text/utf.h"

namespace corvix::text {
namespace {

// The digits of the k-th tag (from 1) of a faded text.
std::u16string TagDigits(const std::u16string& faded, std::size_t k) {
  return faded.substr((k - 1) * 21 + 13, 6);
}

// Collects the digits of each complete group in order; an empty text gives an empty list.
std::vector<std::u16string> AllDigits(const std::u16string& faded) {
  std::vector<std::u16string> out;
  for (std::size_t k = 1; k * 21 <= faded.size(); ++k) out.push_back(TagDigits(faded, k));
  return out;
}

// The digits are the number itself from its highest byte down, padded with zeros to six. A bigger
// number is not cut to 24 bits: 0xF gives 00000F, but 0x1234567 gives seven digits. Such a width
// would break the fixed group size that the helpers above count on.
TEST(HexColor, SixDigitsBlueGreenRed) {
  struct Case { std::uint32_t colour; std::u16string_view digits; };
  const Case cases[] = {
      {0, u"000000"},          {0x0000FF, u"0000FF"},     {0x00FF00, u"00FF00"},
      {0xFF0000, u"FF0000"},   {0x0A0B0C, u"0A0B0C"},     {0xF, u"00000F"},
      {0xABCDEF, u"ABCDEF"},   {0x1234567, u"1234567"},   {0xFFFFFFFF, u"FFFFFFFF"},
      {0x100000, u"100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexColor(c.colour), c.digits) << c.colour;
}

// Five letters over a span of 510 put t at 102, 204, 306, 408 and 510. Past 255 the level is 510 -
// t, so the levels are 102, 204, 204, 102 and 0, in hex 66, CC, CC, 66 and 00. The second fade
// uses 255 minus the level: 153, 51, 51, 153 and 255.
TEST(FadeText, WorkedExamples) {
  EXPECT_EQ(FadeBlackGreenBlack(u"Hello"),
            u"<Font Color=#006600>H<Font Color=#00CC00>e<Font Color=#00CC00>l"
            u"<Font Color=#006600>l<Font Color=#000000>o");
  EXPECT_EQ(FadeRedBlackRed(u"Hello"),
            u"<Font Color=#990000>H<Font Color=#330000>e<Font Color=#330000>l"
            u"<Font Color=#990000>l<Font Color=#FF0000>o");
}

TEST(FadeText, LevelsByLength) {
  // Green takes L in FadeBlackGreenBlack, blue takes K in FadeRedBlackRed.
  struct Case { std::u16string_view text; std::vector<std::u16string> level, inverse; };
  // For abcd t starts at 127.5, which rounds to 128, or 80 in hex. The inverse is also 127.5 and
  // also gives 80, so it is taken from the unrounded level: 255 - 128 would be 7F. A single
  // character sits at the end of the span, where the level is back at 0.
  const Case cases[] = {
      {u"", {}, {}},
      {u"a", {u"000000"}, {u"FF0000"}},
      {u"ab", {u"00FF00", u"000000"}, {u"000000", u"FF0000"}},
      {u"abcd", {u"008000", u"00FF00", u"008000", u"000000"},
       {u"800000", u"000000", u"800000", u"FF0000"}},
      {u"Hello", {u"006600", u"00CC00", u"00CC00", u"006600", u"000000"},
       {u"990000", u"330000", u"330000", u"990000", u"FF0000"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllDigits(FadeBlackGreenBlack(c.text)), c.level) << ToUtf8(c.text);
    EXPECT_EQ(AllDigits(FadeRedBlackRed(c.text)), c.inverse) << ToUtf8(c.text);
  }
  // Twelve characters: t = 42.5 at the first, halves go to the even integer.
  EXPECT_EQ(TagDigits(FadeBlackGreenBlack(u"abcdefghijkl"), 1), u"002A00");
  // The inverse of 42.5 is 212.5, which goes to the even 212, D4 in hex.
  EXPECT_EQ(TagDigits(FadeRedBlackRed(u"abcdefghijkl"), 1), u"D40000");
  // A one-way fade spreads 255 over the text, so three characters stand at 85, 170 and 255.
  EXPECT_EQ(TagDigits(FadeBlackRed(u"abc"), 1), u"550000");
  EXPECT_EQ(TagDigits(FadeBlackRed(u"abc"), 2), u"AA0000");
  EXPECT_EQ(TagDigits(FadeBlackRed(u"abc"), 3), u"FF0000");
  // One channel falls while the other rises. At the first of two characters both are at 127.5 and
  // round to 80.
  EXPECT_EQ(AllDigits(FadeGreenBlue(u"ab")), (std::vector<std::u16string>{u"008080", u"0000FF"}));
  // This fade has a span of 490, so its single character stands at 490, a level of 20 on the way
  // back. The two inverse channels hold 255 - 20 = 235, EB in hex, and the text does not end in
  // pure white.
  EXPECT_EQ(FadeWhiteRedWhite(u"x"), u"<Font Color=#FFEBEB>x");
  // The span is 220 here, so the last character keeps 255 - 220 = 35, 23 in hex.
  EXPECT_EQ(TagDigits(FadeWhiteDarkGrey(u"abcdefg"), 7), u"232323");
}

TEST(FadeText, CopiesEveryUnitBehindItsOwnTag) {
  // Markup, blanks, non-ASCII and both halves of a surrogate pair: each unit
  // is copied as it is, after its own tag; 21 units per input unit.
  const std::u16string text = u"<a&b> \u00E9\u20AC\r\n\U0001F600\u0416";
  const std::u16string faded = FadeBlackBlueBlack(text);
  // The exact size makes the indexing below valid for every k.
  ASSERT_EQ(faded.size(), 21 * text.size());
  // Here k counts from 0, unlike in TagDigits: offsets 0 to 12 hold the tag's start, 19 its
  // closing bracket and 20 the copied unit.
  for (std::size_t k = 0; k < text.size(); ++k) {
    EXPECT_EQ(faded.substr(k * 21, 13), u"<Font Color=#");
    EXPECT_EQ(faded[k * 21 + 19], u'>');
    EXPECT_EQ(faded[k * 21 + 20], text[k]);
  }
}

TEST(FadeText, MatchesTheAlgorithmAsWritten) {
  std::mt19937 rng(7);
  // The distribution is over int because the standard does not allow char16_t as its type. The
  // full range brings in lone surrogates and NUL, which have to be copied like other units.
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  const auto fades = AllFades();
  for (int round = 0; round < 300; ++round) {
    // The first hundred rounds take each length from 0 to 99 once, where rounding differs most
    // from one length to the next; the others draw a length below 1000.
    std::size_t n = round < 100 ? static_cast<std::size_t>(round) : rng() % 1000;
    std::u16string text(n, u'\0');
    for (char16_t& c : text) c = static_cast<char16_t>(unit(rng));
    // One preset is drawn per round, so this test samples the presets; the table test further down
    // goes through all of them.
    const NamedFade& f = fades[rng() % fades.size()];
    ASSERT_EQ(FadeText(text, f.preset), reference::FadeText(text, f.preset))
        << ToUtf8(f.name) << " n=" << n;
  }
}

// One preset as written out by hand: the function that applies it, its shape and span, and the
// digits expected at three places of the fade.
struct PresetRow {
  std::u16string_view name;
  std::u16string (*fade)(std::u16string_view);
  FadeShape shape;
  // The value t reaches at the last character. Up and down, 510 returns exactly to the starting
  // colour, while 490 stops 20 levels before it; one way, 220 stops 35 levels short of a full
  // change.
  int span;
  std::u16string_view atZero;  // digits at t = 0
  std::u16string_view atPeak;  // at t = 255 (one-way: t = span, the last character)
  std::u16string_view atLast;  // at the last character
};

// The rows stand in the order of the library's catalogue, because the test below pairs them by
// index; a new preset needs its row at the same place. For the shorter spans the last column
// follows from the span: with 490 the level ends at 510 - 490 = 20, 14 in hex, and its inverse at
// EB.
const PresetRow kPresetRows[] = {
    {u"FadeBlackGreenBlack", &FadeBlackGreenBlack, FadeShape::UpAndDown, 510, u"000000", u"00FF00", u"000000"},
    {u"FadeBlackRedBlack", &FadeBlackRedBlack, FadeShape::UpAndDown, 510, u"000000", u"FF0000", u"000000"},
    {u"FadeBlackBlueBlack", &FadeBlackBlueBlack, FadeShape::UpAndDown, 510, u"000000", u"0000FF", u"000000"},
    {u"FadeBlackMagentaBlack", &FadeBlackMagentaBlack, FadeShape::UpAndDown, 510, u"000000", u"FF00FF", u"000000"},
    {u"FadeBlackYellowBlack", &FadeBlackYellowBlack, FadeShape::UpAndDown, 510, u"000000", u"FFFF00", u"000000"},
    {u"FadeBlueBlackBlue", &FadeBlueBlackBlue, FadeShape::UpAndDown, 510, u"0000FF", u"000000", u"0000FF"},
    {u"FadeRedBlackRed", &FadeRedBlackRed, FadeShape::UpAndDown, 510, u"FF0000", u"000000", u"FF0000"},
    {u"FadeYellowBlackYellow", &FadeYellowBlackYellow, FadeShape::UpAndDown, 510, u"FFFF00", u"000000", u"FFFF00"},
    {u"FadeBlackRed", &FadeBlackRed, FadeShape::OneWay, 255, u"000000", u"FF0000", u"FF0000"},
    {u"FadeBlackGreen", &FadeBlackGreen, FadeShape::OneWay, 255, u"000000", u"00FF00", u"00FF00"},
    {u"FadeBlackBlue", &FadeBlackBlue, FadeShape::OneWay, 255, u"000000", u"0000FF", u"0000FF"},
    {u"FadeBlueMagenta", &FadeBlueMagenta, FadeShape::OneWay, 255, u"0000FF", u"FF00FF", u"FF00FF"},
    {u"FadeRedMagenta", &FadeRedMagenta, FadeShape::OneWay, 255, u"FF0000", u"FF00FF", u"FF00FF"},
    {u"FadeGreenYellow", &FadeGreenYellow, FadeShape::OneWay, 255, u"00FF00", u"FFFF00", u"FFFF00"},
    {u"FadeRedYellow", &FadeRedYellow, FadeShape::OneWay, 255, u"FF0000", u"FFFF00", u"FFFF00"},
    {u"FadeBlackYellow", &FadeBlackYellow, FadeShape::OneWay, 255, u"000000", u"FFFF00", u"FFFF00"},
    {u"FadeBlackMagenta", &FadeBlackMagenta, FadeShape::OneWay, 255, u"000000", u"FF00FF", u"FF00FF"},
    {u"FadeGreenBlack", &FadeGreenBlack, FadeShape::OneWay, 255, u"00FF00", u"000000", u"000000"},
    {u"FadeBlueBlack", &FadeBlueBlack, FadeShape::OneWay, 255, u"0000FF", u"000000", u"000000"},
    {u"FadeRedBlack", &FadeRedBlack, FadeShape::OneWay, 255, u"FF0000", u"000000", u"000000"},
    {u"FadeGreenBlue", &FadeGreenBlue, FadeShape::OneWay, 255, u"00FF00", u"0000FF", u"0000FF"},
    {u"FadeGreenRed", &FadeGreenRed, FadeShape::OneWay, 255, u"00FF00", u"FF0000", u"FF0000"},
    {u"FadeRedBlue", &FadeRedBlue, FadeShape::OneWay, 255, u"FF0000", u"0000FF", u"0000FF"},
    {u"FadeBlueGreen", &FadeBlueGreen, FadeShape::OneWay, 255, u"0000FF", u"00FF00", u"00FF00"},
    {u"FadeWhiteCyan", &FadeWhiteCyan, FadeShape::OneWay, 255, u"FFFFFF", u"00FFFF", u"00FFFF"},
    {u"FadeRedGreen", &FadeRedGreen, FadeShape::OneWay, 255, u"FF0000", u"00FF00", u"00FF00"},
    {u"FadeWhiteMagenta", &FadeWhiteMagenta, FadeShape::OneWay, 255, u"FFFFFF", u"FF00FF", u"FF00FF"},
    {u"FadeBlueRed", &FadeBlueRed, FadeShape::OneWay, 255, u"0000FF", u"FF0000", u"FF0000"},
    {u"FadeWhiteYellow", &FadeWhiteYellow, FadeShape::OneWay, 255, u"FFFFFF", u"FFFF00", u"FFFF00"},
    {u"FadeMagentaBlue", &FadeMagentaBlue, FadeShape::OneWay, 255, u"FF00FF", u"0000FF", u"0000FF"},
    {u"FadeMagentaRed", &FadeMagentaRed, FadeShape::OneWay, 255, u"FF00FF", u"FF0000", u"FF0000"},
    {u"FadeYellowRed", &FadeYellowRed, FadeShape::OneWay, 255, u"FFFF00", u"FF0000", u"FF0000"},
    {u"FadeYellowGreen", &FadeYellowGreen, FadeShape::OneWay, 255, u"FFFF00", u"00FF00", u"00FF00"},
    {u"FadeBlueYellow", &FadeBlueYellow, FadeShape::OneWay, 255, u"0000FF", u"FFFF00", u"FFFF00"},
    {u"FadeYellowMagenta", &FadeYellowMagenta, FadeShape::OneWay, 255, u"FFFF00", u"FF00FF", u"FF00FF"},
    {u"FadeMagentaYellow", &FadeMagentaYellow, FadeShape::OneWay, 255, u"FF00FF", u"FFFF00", u"FFFF00"},
    {u"FadeGreenMagenta", &FadeGreenMagenta, FadeShape::OneWay, 255, u"00FF00", u"FF00FF", u"FF00FF"},
    {u"FadeMagentaBlack", &FadeMagentaBlack, FadeShape::OneWay, 255, u"FF00FF", u"000000", u"000000"},
    {u"FadeWhiteRed", &FadeWhiteRed, FadeShape::OneWay, 255, u"FFFFFF", u"FF0000", u"FF0000"},
    {u"FadeWhiteGreen", &FadeWhiteGreen, FadeShape::OneWay, 255, u"FFFFFF", u"00FF00", u"00FF00"},
    {u"FadeYellowBlack", &FadeYellowBlack, FadeShape::OneWay, 255, u"FFFF00", u"000000", u"000000"},
    {u"FadeYellowBlue", &FadeYellowBlue, FadeShape::OneWay, 255, u"FFFF00", u"0000FF", u"0000FF"},
    {u"FadeMagentaGreen", &FadeMagentaGreen, FadeShape::OneWay, 255, u"FF00FF", u"00FF00", u"00FF00"},
    {u"FadeBlackLightGrey", &FadeBlackLightGrey, FadeShape::OneWay, 220, u"000000", u"DCDCDC", u"DCDCDC"},
    {u"FadeWhiteDarkGrey", &FadeWhiteDarkGrey, FadeShape::OneWay, 220, u"FFFFFF", u"232323", u"232323"},
    {u"FadeRedMagentaRed", &FadeRedMagentaRed, FadeShape::UpAndDown, 510, u"FF0000", u"FF00FF", u"FF0000"},
    {u"FadeGreenYellowGreen", &FadeGreenYellowGreen, FadeShape::UpAndDown, 510, u"00FF00", u"FFFF00", u"00FF00"},
    {u"FadeBlueMagentaBlue", &FadeBlueMagentaBlue, FadeShape::UpAndDown, 510, u"0000FF", u"FF00FF", u"0000FF"},
    {u"FadeRedYellowRed", &FadeRedYellowRed, FadeShape::UpAndDown, 510, u"FF0000", u"FFFF00", u"FF0000"},
    {u"FadeGreenBlackGreen", &FadeGreenBlackGreen, FadeShape::UpAndDown, 510, u"00FF00", u"000000", u"00FF00"},
    {u"FadeGreenRedGreen", &FadeGreenRedGreen, FadeShape::UpAndDown, 510, u"00FF00", u"FF0000", u"00FF00"},
    {u"FadeMagentaRedMagenta", &FadeMagentaRedMagenta, FadeShape::UpAndDown, 510, u"FF00FF", u"FF0000", u"FF00FF"},
    {u"FadeMagentaBlueMagenta", &FadeMagentaBlueMagenta, FadeShape::UpAndDown, 510, u"FF00FF", u"0000FF", u"FF00FF"},
    {u"FadeRedBlueRed", &FadeRedBlueRed, FadeShape::UpAndDown, 510, u"FF0000", u"0000FF", u"FF0000"},
    {u"FadeRedGreenRed", &FadeRedGreenRed, FadeShape::UpAndDown, 510, u"FF0000", u"00FF00", u"FF0000"},
    {u"FadeGreenBlueGreen", &FadeGreenBlueGreen, FadeShape::UpAndDown, 510, u"00FF00", u"0000FF", u"00FF00"},
    {u"FadeYellowGreenYellow", &FadeYellowGreenYellow, FadeShape::UpAndDown, 510, u"FFFF00", u"00FF00", u"FFFF00"},
    {u"FadeYellowRedYellow", &FadeYellowRedYellow, FadeShape::UpAndDown, 510, u"FFFF00", u"FF0000", u"FFFF00"},
    {u"FadeBlueGreenBlue", &FadeBlueGreenBlue, FadeShape::UpAndDown, 510, u"0000FF", u"00FF00", u"0000FF"},
    {u"FadeBlueRedBlue", &FadeBlueRedBlue, FadeShape::UpAndDown, 510, u"0000FF", u"FF0000", u"0000FF"},
    {u"FadeGreenMagentaGreen", &FadeGreenMagentaGreen, FadeShape::UpAndDown, 510, u"00FF00", u"FF00FF", u"00FF00"},
    {u"FadeBlueYellowBlue", &FadeBlueYellowBlue, FadeShape::UpAndDown, 510, u"0000FF", u"FFFF00", u"0000FF"},
    {u"FadeMagentaYellowMagenta", &FadeMagentaYellowMagenta, FadeShape::UpAndDown, 510, u"FF00FF", u"FFFF00", u"FF00FF"},
    {u"FadeYellowMagentaYellow", &FadeYellowMagentaYellow, FadeShape::UpAndDown, 510, u"FFFF00", u"FF00FF", u"FFFF00"},
    {u"FadeMagentaBlackMagenta", &FadeMagentaBlackMagenta, FadeShape::UpAndDown, 510, u"FF00FF", u"000000", u"FF00FF"},
    {u"FadeYellowBlueYellow", &FadeYellowBlueYellow, FadeShape::UpAndDown, 510, u"FFFF00", u"0000FF", u"FFFF00"},
    {u"FadeMagentaGreenMagenta", &FadeMagentaGreenMagenta, FadeShape::UpAndDown, 510, u"FF00FF", u"00FF00", u"FF00FF"},
    {u"FadeBlackWhiteBlack", &FadeBlackWhiteBlack, FadeShape::UpAndDown, 490, u"000000", u"FFFFFF", u"141414"},
    {u"FadeWhiteMagentaWhite", &FadeWhiteMagentaWhite, FadeShape::UpAndDown, 490, u"FFFFFF", u"FF00FF", u"FFEBFF"},
    {u"FadeWhiteYellowWhite", &FadeWhiteYellowWhite, FadeShape::UpAndDown, 490, u"FFFFFF", u"FFFF00", u"FFFFEB"},
    {u"FadeWhiteCyanWhite", &FadeWhiteCyanWhite, FadeShape::UpAndDown, 490, u"FFFFFF", u"00FFFF", u"EBFFFF"},
    {u"FadeWhiteRedWhite", &FadeWhiteRedWhite, FadeShape::UpAndDown, 490, u"FFFFFF", u"FF0000", u"FFEBEB"},
    {u"FadeWhiteGreenWhite", &FadeWhiteGreenWhite, FadeShape::UpAndDown, 490, u"FFFFFF", u"00FF00", u"EBFFEB"},
    {u"FadeWhiteBlackWhite", &FadeWhiteBlackWhite, FadeShape::UpAndDown, 490, u"FFFFFF", u"000000", u"EBEBEB"},
};

TEST(FadePresets, CatalogueAgreesWithTheColumns) {
  const auto fades = AllFades();
  // Equal sizes are required before the loop, which uses one index for both lists.
  ASSERT_EQ(fades.size(), std::size(kPresetRows));
  for (std::size_t r = 0; r < fades.size(); ++r) {
    const PresetRow& row = kPresetRows[r];
    const NamedFade& f = fades[r];
    SCOPED_TRACE(ToUtf8(row.name));
    EXPECT_EQ(f.name, row.name);
    EXPECT_EQ(f.preset.shape, row.shape);
    EXPECT_EQ(f.preset.span, row.span);
    // The last character stands at t = span whatever the length, so one expected value serves all
    // of these lengths, down to a text whose first character is also its last.
    for (std::size_t n : {1, 2, 7, 98, 2000}) {
      const std::u16string text(n, u'x');
      const std::u16string faded = row.fade(text);
      // The function with the preset's name and the general function given its data have to agree,
      // which catches a function tied to the wrong row.
      ASSERT_EQ(faded, FadeText(text, f.preset));
      ASSERT_EQ(faded.size(), 21 * n);
      EXPECT_EQ(TagDigits(faded, n), row.atLast) << "n=" << n;
    }
    // With 2000 characters the first sits a fraction of a level above 0.
    EXPECT_EQ(TagDigits(row.fade(std::u16string(2000, u'x')), 1), row.atZero);
    // The peak is hit exactly only at certain lengths: 510 × 1 / 2 = 255 and 490 × 51 / 98 = 255.
    // For a one-way fade the peak is the last character, which is checked above.
    if (row.shape == FadeShape::UpAndDown) {
      // t = 255 exactly: character 1 of 2 with span 510, character 51 of 98 with 490.
      if (row.span == 510) EXPECT_EQ(TagDigits(row.fade(u"xy"), 1), row.atPeak);
      else EXPECT_EQ(TagDigits(row.fade(std::u16string(98, u'x')), 51), row.atPeak);
    }
    EXPECT_EQ(row.fade(u""), u"");
  }
}

TEST(FadePresets, FoundByNameInAnyCase) {
  for (const NamedFade& f : AllFades()) {
    // Comparing addresses asks for the catalogue's own entry, and would also show up two presets
    // that share a name.
    EXPECT_EQ(FindFade(f.name), &f);
    std::u16string upper(f.name), lower(f.name);
    // Upper and lower case lie 32 apart in ASCII. The case is changed by hand here, so the test
    // does not lean on the library's own case functions.
    for (char16_t& c : upper) if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    for (char16_t& c : lower) if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    EXPECT_EQ(FindFade(upper), &f);
    EXPECT_EQ(FindFade(lower), &f);
  }
  // One letter short, empty, and one letter too many: a name has to match over its full length,
  // and a miss gives a null pointer.
  EXPECT_EQ(FindFade(u"FadeBlackGreenBlac"), nullptr);
  EXPECT_EQ(FindFade(u""), nullptr);
  EXPECT_EQ(FindFade(u"FadeBlackGreenBlackX"), nullptr);
}

}  // namespace
}  // namespace corvix::text
