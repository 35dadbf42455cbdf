#include "text/decorations.h"

#include <gtest/gtest.h>

#include <random>

#include "text/tests/generate.h"
#include "text/tests/reference.h"
#include "text/utf.h"

namespace corvix::text {
namespace {

std::u16string U(const char* utf8) { return FromUtf8(utf8).value(); }

// One input per decoration, the expected texts written out in UTF-8 with the
// characters as they look (the library's table spells them as code points).
TEST(Decorations, EachOnAPicture) {
  struct Case { std::u16string (*decorate)(std::u16string&); const char* in; const char* out; };
  const Case cases[] = {
      {&RemoveSpaces, "a b\tc  d", "ab\tcd"},
      {&BarsToBrokenBars, "|a|", "¦a¦"},
      {&OverlineDegrees, "¯¯¯¯¯¯¯", "º°°°'º°°°'¯"},
      {&OverlineStars, "¯¯¯¯¯¯", "`**¯`**¯"},
      {&UnderlineHooks, "____", "_')\\._"},
      {&OverlineTicks, "¯¯¯", "`'¯`“"},
      {&OverlineV, "¯¯¯¯¯¯¯¯", "¯`v´¯¯`v´¯"},
      {&OverlineDegreeTicks, "¯¯¯", "°'°'°'"},
      {&UnderlineCedillas, "___", "¸¡¸¡¸¡"},
      {&UnderlineCircumflexes, "___", "î,î,î,"},
      {&OverlineOrdinals, "¯¯¯", "ª‘ª‘ª‘"},
      {&UnderlineLowQuotes, "___", "¸‚¸‚¸‚"},
      {&OverlineQuotes, "¯¯¯", "”‘”‘”‘"},
      {&UnderlineDashQuotes, "___", "-‚„‚¸‚"},
      {&OverlineBird, "¯¯¯¯¯", "¯\\,/¯'v'"},
      {&SlashesToParentheses, "/\\", "()"},
      {&SlashesToBrackets, "/\\", "[]"},
      {&SlashesToBraces, "/\\", "{}"},
      {&BarSemicolons, " | ", ";|;"},
      {&BarOverlineTildes, "|¯¯ ¦¯¯", "|'˜¯ ¦'˜¯"},
      {&OverlineFigure, "¯¯¯¯¯¯", "¯\\(¯)/\"¯"},
      {&BarArrows, "   |hi|   ", "-=|hi|=-"},
      {&BarWings, "      |x|      ", "--^v^|x|^v^--"},
      {&UnsmoothStrokes, "¦,´`,:", "|/  \\;"},
      {&SmoothSlashes, "/ \\  / \\", ",´`, ,´\\"},
      {&BracketsToSlashes, "{}[]()", "/\\/\\/\\"},
      {&DotStrokes, "¯/\\|_¦", "¨¨.··.:..:"},
      {&SmoothStrokes, " / \\ ;|", " ,´`,:¦"},
      {&ShadeStrokes, "    |", " .:;¦"},
      {&ShadeStrokes, "  /\\  |", ":;/\\:;¦"},
      {&ShadeStrokes, "   '  \\ /", ".:;':;\\;/"},
  };
  for (const Case& c : cases) {
    std::u16string text = U(c.in);
    const std::u16string result = c.decorate(text);
    EXPECT_EQ(ToUtf8(result), c.out) << c.in;
    EXPECT_EQ(text, result) << "in-out: " << c.in;
  }
  std::u16string figure = U("¯¯¯¯¯¯");
  OverlineFigure(figure);
  ASSERT_EQ(figure.size(), 8u);
  EXPECT_EQ(figure[6], u'"');
}

TEST(Decorations, TableAndNames) {
  const auto all = AllDecorations();
  ASSERT_EQ(all.size(), 29u);
  EXPECT_EQ(all.front().name, u"RemoveSpaces");
  EXPECT_EQ(all.back().name, u"ShadeStrokes");
  EXPECT_EQ(all.back().steps.size(), 13u);
  for (const Decoration& d : all) {
    EXPECT_EQ(FindDecoration(d.name), &d);
    EXPECT_EQ(FindDecoration(UpperText(d.name)), &d);
    EXPECT_EQ(FindDecoration(LowerText(d.name)), &d);
    std::u16string empty, plain = u"abc";
    EXPECT_EQ(Decorate(empty, d), u"");
    EXPECT_EQ(Decorate(plain, d), u"abc") << ToUtf8(d.name);
    EXPECT_EQ(plain, u"abc");
  }
  EXPECT_EQ(FindDecoration(u"ShadeStroke"), nullptr);
}

TEST(Differential, DecorationsMatchTheirReference) {
  std::mt19937 rng(99);
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = testing::RandomText(rng, 80);
    for (const Decoration& d : AllDecorations()) {
      std::u16string fast = text, slow = text;
      ASSERT_EQ(Decorate(fast, d), reference::Decorate(slow, d)) << ToUtf8(d.name) << ": " << ToUtf8(text);
      ASSERT_EQ(fast, slow);
    }
  }
}

}  // namespace
}  // namespace corvix::text
