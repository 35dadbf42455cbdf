/*
 * Checks the text decorations, which are ordered lists of search-and-replace steps that edit a
 * text in place and also return it. Short inputs give one readable example or more per decoration,
 * and one larger picture goes through all of them and through their single steps. Further tests
 * cover the table with its lookup by name and compare random texts with a reference
 * implementation. Expected texts are written in UTF-8 and converted or compared through the UTF
 * helpers, so a failure prints readable characters.
 */
#include "text/decorations.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "text/strings.h"
#include "text/tests/generate.h"
#include "text/tests/reference.h"
#include "text/utf.h"

namespace corvix::text {
namespace {

using testing::U;

// One input per decoration, the expected texts written out in UTF-8 with the
// characters as they look (the library's table spells them as code points).
TEST(Decorations, EachOnAPicture) {
  // The function takes its text by reference and returns the result as well; both ways out are
  // checked below.
  struct Case { std::u16string (*decorate)(std::u16string&); const char* in; const char* out; };
  // Matches are taken from the left and what is left over stays: seven overlines under
  // OverlineDegrees give two groups of three, five characters each, and one overline untouched. In
  // ShadeStrokes the number of blanks before a stroke picks the end of `.:;`: one blank gives `;`,
  // two give `:;`, three give all of it, and a fourth stays blank.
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
    // A fresh copy for each case, because the decoration overwrites its argument.
    std::u16string text = U(c.in);
    const std::u16string result = c.decorate(text);
    EXPECT_EQ(ToUtf8(result), c.out) << c.in;
    EXPECT_EQ(text, result) << "in-out: " << c.in;
  }
  std::u16string figure = U("¯¯¯¯¯¯");
  OverlineFigure(figure);
  // Six overlines become eight units. The size has to be right before index 6 is read, where a
  // plain ASCII quote is expected rather than a typographic one.
  ASSERT_EQ(figure.size(), 8u);
  EXPECT_EQ(figure[6], u'"');
}

// One picture through every decoration, the expected pictures written out by
// hand from the catalogue (blanks and all), so a wrong row of the library's
// table cannot pass by agreeing with itself. The picture reaches every step of
// every decoration: each step, run in turn, changes it.
TEST(Decorations, EveryStepOnOnePicture) {
  // The lines offer runs of overlines and underlines, bars with blanks around them, slashes with a
  // blank before, after or on both sides, and strokes that are already smoothed. Taking a line out
  // or shortening its blanks can leave some step with nothing to match, which the last check of
  // this test reports.
  const std::vector<const char*> picture = {"¯¯¯¯¯¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"};
  // Holds one expected line for each line of the picture, including the lines that the decoration
  // leaves alone, so an unwanted change shows up too.
  struct Case { std::u16string_view name; std::vector<const char*> lines; };
  // UnsmoothStrokes shows how an expected line comes about: in the last line `¦` becomes `|`, `,´`
  // becomes a slash and a blank, `` `, `` becomes a blank and a backslash, and `:` becomes `;`,
  // while the final `;` stays. In SmoothSlashes a slash takes in a neighbouring blank, so `/x`
  // behind a blank turns into `,´x` at the same length.
  const Case cases[] = {
      {u"RemoveSpaces",
       {"¯¯¯¯¯¯", "___", "|x|", "|¯¯¦¯¯", "/\\", "/x\\x", "/\\/\\", "'''", "||", "{}[]()", "¦,´`,:;"}},
      {u"BarsToBrokenBars",
       {"¯¯¯¯¯¯", "___", "      ¦x¦      ", "¦¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  ¦ ¦", "{}[]()", "¦,´`,:;"}},
      {u"OverlineDegrees",
       {"º°°°'º°°°'", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineStars",
       {"`**¯`**¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"UnderlineHooks",
       {"¯¯¯¯¯¯", "_')\\.", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineTicks",
       {"`'¯`“`'¯`“", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineV",
       {"¯`v´¯¯¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineDegreeTicks",
       {"°'°'°'°'°'°'", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"UnderlineCedillas",
       {"¯¯¯¯¯¯", "¸¡¸¡¸¡", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"UnderlineCircumflexes",
       {"¯¯¯¯¯¯", "î,î,î,", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineOrdinals",
       {"ª‘ª‘ª‘ª‘ª‘ª‘", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"UnderlineLowQuotes",
       {"¯¯¯¯¯¯", "¸‚¸‚¸‚", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineQuotes",
       {"”‘”‘”‘”‘”‘”‘", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"UnderlineDashQuotes",
       {"¯¯¯¯¯¯", "-‚„‚¸‚", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineBird",
       {"¯\\,/¯'v'¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"SlashesToParentheses",
       {"¯¯¯¯¯¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "( ) ", " (x )x", "  (  )   (   )", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"SlashesToBrackets",
       {"¯¯¯¯¯¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "[ ] ", " [x ]x", "  [  ]   [   ]", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"SlashesToBraces",
       {"¯¯¯¯¯¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "{ } ", " {x }x", "  {  }   {   }", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"BarSemicolons",
       {"¯¯¯¯¯¯", "___", "     ;|x|;     ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", " ;|;|", "{}[]()", "¦,´`,:;"}},
      {u"BarOverlineTildes",
       {"¯¯¯¯¯¯", "___", "      |x|      ", "|'˜¯ ¦'˜¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"OverlineFigure",
       {"¯\\(¯)/\"¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"BarArrows",
       {"¯¯¯¯¯¯", "___", "   -=|x|=-   ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"BarWings",
       {"¯¯¯¯¯¯", "___", "--^v^|x|^v^--", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"UnsmoothStrokes",
       {"¯¯¯¯¯¯", "___", "      |x|      ", "|¯¯ |¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "{}[]()", "|/  \\;;"}},
      {u"SmoothSlashes",
       {"¯¯¯¯¯¯", "___", "      |x|      ", "|¯¯ ¦¯¯", ",´`,", ",´x`,x", "  ,´ `,  ,´ `,", "   '  ' '", "  | |", "{}[]()", "¦,´`,:;"}},
      {u"BracketsToSlashes",
       {"¯¯¯¯¯¯", "___", "      |x|      ", "|¯¯ ¦¯¯", "/ \\ ", " /x \\x", "  /  \\   /   \\", "   '  ' '", "  | |", "/\\/\\/\\", "¦,´`,:;"}},
      {u"DotStrokes",
       {"¨¨¨¨¨¨¨¨¨¨¨¨", "......", "      :x:      ", ":¨¨¨¨ :¨¨¨¨", ".· ·. ", " .·x ·.x", "  .·  ·.   .·   ·.", "   '  ' '", "  : :", "{}[]()", ":,´`,:;"}},
      {u"SmoothStrokes",
       {"¯¯¯¯¯¯", "___", "      ¦x¦      ", "¦¯¯ ¦¯¯", ",´`,", ",´x`,x", "  ,´ `,  ,´ `,", "   '  ' '", "  ¦ ¦", "{}[]()", "¦,´`,::"}},
      {u"ShadeStrokes",
       {"¯¯¯¯¯¯", "___", "   .:;¦x¦      ", "¦¯¯;¦¯¯", "/;\\ ", ";/x;\\x", ":;/:;\\.:;/.:;\\", ".:;':;';'", ":;¦;¦", "{}[]()", "¦,´`,:;"}},
  };
  // Puts CR LF before every line but the first. The break keeps the blanks at the end of one line
  // from forming a match with the start of the next.
  auto join = [](const std::vector<const char*>& lines) {
    std::u16string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? u"\r\n" : u"") + U(lines[i]);
    return text;
  };
  const std::u16string input = join(picture);
  // A decoration added to the library without an expected picture here fails at this point.
  ASSERT_EQ(std::size(cases), AllDecorations().size());
  for (const Case& c : cases) {
    const Decoration* d = FindDecoration(c.name);
    // Stops the test on an unknown name, as the pointer is followed below.
    ASSERT_NE(d, nullptr) << ToUtf8(c.name);
    std::u16string text = input;
    EXPECT_EQ(ToUtf8(Decorate(text, *d)), ToUtf8(join(c.lines))) << ToUtf8(c.name);
    // Runs the steps one at a time on a second copy, each on what the steps before it left,
    // because a later step may search for something an earlier one put in. The finished picture
    // was already compared above; here a step only has to change something, since a step that
    // matches nothing would leave its table row untested.
    std::u16string stepwise = input;
    for (std::size_t s = 0; s < d->steps.size(); ++s) {
      const std::u16string before = stepwise;
      ReplaceText(stepwise, d->steps[s].search, d->steps[s].replacement);
      EXPECT_NE(stepwise, before) << ToUtf8(c.name) << " step " << s + 1 << " is not reached";
    }
  }
}

TEST(Decorations, TableAndNames) {
  const auto all = AllDecorations();
  ASSERT_EQ(all.size(), 29u);
  EXPECT_EQ(all.front().name, u"RemoveSpaces");
  EXPECT_EQ(all.back().name, u"ShadeStrokes");
  // Counting the steps of the last entry catches a table that is cut short at its end.
  EXPECT_EQ(all.back().steps.size(), 13u);
  for (const Decoration& d : all) {
    // Addresses are compared, so the lookup has to return the table's own entry and not a copy.
    // Two entries whose names differ in case alone would fail here as well.
    EXPECT_EQ(FindDecoration(d.name), &d);
    EXPECT_EQ(FindDecoration(UpperText(d.name)), &d);
    EXPECT_EQ(FindDecoration(LowerText(d.name)), &d);
    // Both texts are declared inside the loop because decorating edits them. The letters abc
    // contain nothing that any decoration searches for, so they come back unchanged.
    std::u16string empty, plain = u"abc";
    EXPECT_EQ(Decorate(empty, d), u"");
    EXPECT_EQ(Decorate(plain, d), u"abc") << ToUtf8(d.name);
    EXPECT_EQ(plain, u"abc");
  }
  // A name one letter short is no match: the lookup wants the whole name.
  EXPECT_EQ(FindDecoration(u"ShadeStroke"), nullptr);
}

TEST(Differential, DecorationsMatchTheirReference) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(99);
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = testing::RandomText(rng, 80);
    for (const Decoration& d : AllDecorations()) {
      // Each side gets its own copy, since both edit in place; the returned text and the edited
      // one are then compared separately.
      std::u16string fast = text, slow = text;
      ASSERT_EQ(Decorate(fast, d), reference::Decorate(slow, d)) << ToUtf8(d.name) << ": " << ToUtf8(text);
      ASSERT_EQ(fast, slow);
    }
  }
}

}  // namespace
}  // namespace corvix::text
