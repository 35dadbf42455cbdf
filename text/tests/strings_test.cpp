#include "text/strings.h"

#include <gtest/gtest.h>

#include <random>

#include "text/tests/generate.h"
#include "text/tests/reference.h"
#include "text/utf.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvix::text {
namespace {

// Makes UTF-8 for the failure messages. Unpaired surrogates come out as U+FFFD, so texts that
// differ can look alike there; the comparisons themselves use the UTF-16 units.
std::string Show(std::u16string_view s) { return ToUtf8(s); }

TEST(ReplaceText, Cases) {
  struct Case { std::u16string_view text, search, replacement, expected; };
  const Case cases[] = {
      {u"", u"a", u"b", u""},
      {u"Hello hello HELLO", u"hello", u"bye", u"bye bye bye"},
      {u"aaa", u"a", u"aa", u"aaaaaa"},          // the inserted text is not searched again
      {u"aaa", u"a", u"", u""},
      {u"aabb", u"ab", u"", u"ab"},              // the ab formed by the removal stays
      {u"xABCx", u"abc", u"-", u"x-x"},          // case-blind search, case kept elsewhere
      {u"AbC abc", u"ABC", u"q", u"q q"},
      {u"xyz", u"q", u"r", u"xyz"},
      {u"abab", u"ab", u"x", u"xx"},             // a match right behind the replacement
      {u"aaab", u"aab", u"X", u"aX"},            // partial matches fall back correctly
      {u"abababc", u"ababc", u"!", u"ab!"},
      {u"ab", u"abc", u"x", u"ab"},              // search longer than the text
      {u"abc", u"", u"x", u"abc"},               // empty search: unchanged
      {u"\u0416\u0423\u041A \u0436\u0443\u043A", u"\u0436\u0443\u043A", u"x", u"x x"},
      {u"\u00C9cole \u00E9COLE", u"\u00C9COLE", u"E", u"E E"},
      {u"\u03A3\u03C3\u03C2", u"\u03C3", u"s", u"ss\u03C2"},  // final sigma is a letter of its own
      {u"\u0130i", u"i", u"j", u"\u0130j"},      // dotted capital I does not lower-case to i
      {u"\u212Ak", u"k", u"m", u"\u212Am"},      // nor the Kelvin sign to k
      {u"a\r\nb\r\n", u"\r\n", u"|", u"a|b|"},
  };
  for (const Case& c : cases) {
    std::u16string text(c.text);
    const std::u16string result = ReplaceText(text, c.search, c.replacement);
    EXPECT_EQ(result, c.expected) << Show(c.text) << " / " << Show(c.search);
    EXPECT_EQ(text, c.expected) << "in-out: " << Show(c.text);
  }
}

TEST(ReplaceText, LongTextsAgainstTheReference) {
  // Results far longer and far shorter than the text, long replacements and
  // long searches, texts that make many near-matches.
  struct Case { std::u16string text, search, replacement; };
  // The first case grows 3000 units to 9000, the second to 120000, and the third leaves nothing.
  // In the fourth the only match starts at offset 2950, which leaves 2951 units. In the fifth the
  // search never matches, though its first 20 units fit almost everywhere.
  const Case cases[] = {
      {std::u16string(3000, u'a'), u"a", u"bcd"},
      {std::u16string(3000, u'A'), u"a", std::u16string(40, u'x')},
      {std::u16string(3000, u'a'), u"aa", u""},
      {std::u16string(3000, u'a') + u"b", std::u16string(50, u'a') + u"b", u"!"},
      {std::u16string(2000, u'a'), std::u16string(20, u'a') + u"c" , u"x"},
  };
  for (const Case& c : cases) {
    std::u16string fast = c.text, slow = c.text;
    ASSERT_EQ(ReplaceText(fast, c.search, c.replacement), reference::ReplaceText(slow, c.search, c.replacement));
    EXPECT_EQ(fast, slow);
  }
}

// The text's buffer as a caller may hand it: just its size, with room for
// exactly the result, one unit short of that, or plenty.
enum class Room { Exact, Result, ResultLessOne, Plenty };

std::u16string WithRoom(std::u16string_view text, Room room, std::size_t resultSize) {
  std::u16string copy;
  if (room == Room::Result) copy.reserve(std::max(text.size(), resultSize));
  if (room == Room::ResultLessOne) copy.reserve(std::max(text.size(), resultSize - (resultSize != 0)));
  if (room == Room::Plenty) copy.reserve(3 * text.size() + 64);
  copy.assign(text);
  return copy;
}

TEST(ReplaceText, RandomTextsAgainstTheReference) {
  // Texts made of the search's units in both cases (and units that only
  // look like them), so that matches are dense and fall across every edge
  // of the vectors and of the rounds the text is read in; lengths about 8,
  // 16, 32 and 64 units, and about one round (8192) and several.
  struct Case { std::u16string_view search, units; };
  const Case cases[] = {
      {u"hello", u"hHeElLoO x"},
      {u"ll", u"lL x"},
      {u"a", u"aAb"},
      {u"aba", u"aAbB"},                                  // overlaps itself
      {u"aaaa", u"aA"},
      {u"\u03C3x", u"\u03A3\u03C3\u03C2xX"},              // final sigma is no partner
      {u"k\u00E9", u"kK\u212A\u00E9\u00C9e"},             // nor the Kelvin sign
      {u" |", u" |\u00A6x"},                               // units without another case
      {u"abcdefgh", u"aAbBcCdDeEfFgGhH"},                 // the longest short search
      {u"abcdefghi", u"aAbBcCdDeEfFgGhHiI"},              // and one unit more
  };
  const std::u16string_view replacements[] = {u"", u"Z", u"zz", u"yyyyy", u"0123456789abcdefghij"};
  const std::size_t lengths[] = {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 8190, 8200, 30000};
  const Room rooms[] = {Room::Exact, Room::Result, Room::ResultLessOne, Room::Plenty};
  std::mt19937 rng(34);
  for (const Case& c : cases) {
    for (std::u16string_view replacement : replacements) {
      for (std::size_t length : lengths) {
        // Most units make matches; every fourth text has them sparse.
        const bool sparse = rng() % 4 == 0;
        std::u16string text(length, u'.');
        for (char16_t& unit : text)
          if (!sparse || rng() % 64 == 0) unit = c.units[rng() % c.units.size()];
        // A sparse text's first match falls anywhere, or across the end of
        // the first round read (8192 units and the search but one).
        const std::size_t m = c.search.size();
        if (sparse && length > m)
          text.replace(length > 8192 + 2 * m && rng() % 2 ? 8192 + rng() % m : rng() % (length - m), m, c.search);
        const Step step{c.search, replacement};
        const std::u16string expected = reference::ReplaceLinear(text, {&step, 1});
        for (Room room : rooms) {
          std::u16string fast = WithRoom(text, room, expected.size());
          ReplaceText(fast, c.search, replacement);
          ASSERT_EQ(fast, expected) << Show(c.search) << " -> " << Show(replacement) << " length " << length
                                    << " room " << static_cast<int>(room);
        }
      }
    }
  }
}

TEST(ReplaceText, TextsBeyondTheCacheAgainstTheReference) {
  // Millions of units: the output runs far ahead of the input and the rest
  // of the text moves up within the buffer, or does not fit it.
  std::mt19937 rng(35);
  std::u16string text(2600000, u'x');
  for (char16_t& unit : text)
    if (rng() % 3 == 0) unit = u"aAbB"[rng() % 4];
  const Step steps[] = {{u"ab", u"[ab]"}, {u"ab", u""}, {u"b", u"bb"}};
  for (const Step& step : steps) {
    const std::u16string expected = reference::ReplaceLinear(text, {&step, 1});
    for (Room room : {Room::Exact, Room::Result, Room::ResultLessOne, Room::Plenty}) {
      std::u16string fast = WithRoom(text, room, expected.size());
      ReplaceText(fast, step.search, step.replacement);
      ASSERT_TRUE(fast == expected) << Show(step.search) << " -> " << Show(step.replacement) << " room "
                                    << static_cast<int>(room);
    }
  }
}

TEST(ReplaceText, SearchOrReplacementInsideTheText) {
  std::u16string text = u"abcabc";
  // Both views point into the string being rewritten, so writing to it while still reading them
  // would use changed units. Here abc becomes bc at both places.
  ReplaceText(text, std::u16string_view(text).substr(0, 3), std::u16string_view(text).substr(1, 2));
  EXPECT_EQ(text, u"bcbc");
  text = u"abc";
  ReplaceText(text, text, u"x");
  EXPECT_EQ(text, u"x");
}

TEST(SwapText, Cases) {
  struct Case { std::u16string_view text, x, y, expected; };
  // One scan swaps in both directions, so text just written is not swapped back. For ba with x =
  // ab and y = b, y matches at the start and gives ab, then the remaining a is copied: aba.
  const Case cases[] = {
      {u"abc", u"a", u"c", u"cba"},
      {u"", u"a", u"b", u""},
      {u"aAbB", u"a", u"b", u"bAaB"},    // letter case counts
      {u"xyz", u"a", u"b", u"xyz"},
      {u"aa", u"a", u"a", u"aa"},
      // Longer strings: x is tried first at each position, the scan goes on
      // behind the match in the original text.
      {u"abab", u"ab", u"b", u"bb"},
      {u"ba", u"ab", u"b", u"aba"},
      {u"ab", u"a", u"ab", u"abb"},
      {u"<<>>", u"<<", u">>", u">><<"},
      {u"abc", u"", u"b", u"ac"},        // an empty string never matches
      {u"abc", u"", u"", u"abc"},
  };
  for (const Case& c : cases) {
    std::u16string text(c.text);
    EXPECT_EQ(SwapText(text, c.x, c.y), c.expected) << Show(c.text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(Lines, CountAndGet) {
  struct Count { std::u16string_view text; int lines; };
  // The count is one more than the number of carriage returns, or 0 for an empty text. Line feeds
  // alone add nothing.
  const Count counts[] = {{u"", 0},        {u"a", 1},          {u"\r", 2},
                          {u"\n", 1},      {u"a\r\n", 2},      {u"a\r\nb\r\nc", 3},
                          {u"\r\r", 3},    {u"a\nb\nc", 1}};
  for (const Count& c : counts) EXPECT_EQ(CountLines(c.text), c.lines) << Show(c.text);

  struct Get { std::u16string_view text; int k; std::u16string_view line; };
  // Lines are numbered from 1, and a k outside the text gives an empty line. When there are
  // several lines their line feeds are dropped: a\nb\r\nc\nd is cut at the carriage return, and
  // the parts read ab and cd.
  const Get gets[] = {
      {u"one\r\ntwo\r\nthree", 1, u"one"},   {u"one\r\ntwo\r\nthree", 2, u"two"},
      {u"one\r\ntwo\r\nthree", 3, u"three"}, {u"one\r\ntwo\r\nthree", 4, u""},
      {u"one\r\ntwo\r\n", 3, u""},           {u"one\r\ntwo\r\n", 4, u""},
      {u"a\nb", 1, u"a\nb"},                 // one line: the line feed stays
      {u"a\nb\r\nc\nd", 1, u"ab"},           {u"a\nb\r\nc\nd", 2, u"cd"},
      {u"a\rb", 2, u"b"},                    {u"\r\n\r\nx", 3, u"x"},
      {u"abc", 0, u""},                      {u"abc", -1, u""},
      {u"", 1, u""},
  };
  for (const Get& g : gets) EXPECT_EQ(GetLine(g.text, g.k), g.line) << Show(g.text) << " k=" << g.k;
}

TEST(Characters, CharAtAndReverse) {
  // Positions start at 1; one below that or behind the last unit gives an empty text.
  EXPECT_EQ(CharAt(u"abc", 1), u"a");
  EXPECT_EQ(CharAt(u"abc", 3), u"c");
  EXPECT_EQ(CharAt(u"abc", 4), u"");
  EXPECT_EQ(CharAt(u"abc", 0), u"");
  EXPECT_EQ(CharAt(u"abc", -5), u"");
  EXPECT_EQ(ReverseText(u""), u"");
  // The reversal goes unit by unit, so a CR LF pair comes out as LF CR.
  EXPECT_EQ(ReverseText(u"ab\r\nc"), u"c\n\rba");
}

TEST(Split, ColonAndTab) {
  struct Case { std::u16string_view text, before, afterColon, afterTab; };
  // The first separator counts, and without one the result is empty. TextAfterColon also skips the
  // unit behind the colon, whatever it is: a:bc gives c and a:b:c gives :c. TextAfterTab skips the
  // tab alone.
  const Case cases[] = {
      {u"Name:\thi there", u"Name", u"hi there", u"hi there"},
      {u"abc", u"", u"", u""},
      {u":x", u"", u"", u""},
      {u"a:", u"a", u"", u""},
      {u"a:bc", u"a", u"c", u""},
      {u"a:b:c", u"a", u":c", u""},
      {u"a\tb\tc", u"", u"", u"b\tc"},
      {u"\t", u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBeforeColon(c.text), c.before) << Show(c.text);
    EXPECT_EQ(TextAfterColon(c.text), c.afterColon) << Show(c.text);
    EXPECT_EQ(TextAfterTab(c.text), c.afterTab) << Show(c.text);
  }
}

TEST(ListToText, Items) {
  EXPECT_EQ(ListToText(std::vector<std::u16string>{}), u"");
  EXPECT_EQ(ListToText({u"a", u"b", u"c"}), u"(a), (b), (c)");
  EXPECT_EQ(ListToText({u"a", u"", u"c"}), u"(a), (), (c)");
  // An empty first item empties the whole result, while an empty item further on is written as ().
  EXPECT_EQ(ListToText({u"", u"b"}), u"");
  EXPECT_EQ(ListToText({u"x"}), u"(x)");
}

TEST(CaseMapping, OneToOne) {
  struct Case { char16_t c, lower, upper; };
  const Case cases[] = {
      {u'A', u'a', u'A'},           {u'z', u'z', u'Z'},           {u'1', u'1', u'1'},
      {u'\u00C9', u'\u00E9', u'\u00C9'}, {u'\u00FF', u'\u00FF', u'\u0178'},
      {u'\u00DF', u'\u00DF', u'\u00DF'}, {u'\u0130', u'\u0130', u'\u0130'},
      {u'\u0131', u'\u0131', u'\u0131'}, {u'\u01C5', u'\u01C5', u'\u01C5'},
      {u'\u03A3', u'\u03C3', u'\u03A3'}, {u'\u03C2', u'\u03C2', u'\u03C2'},
      {u'\u0416', u'\u0436', u'\u0416'}, {u'\u0451', u'\u0451', u'\u0401'},
      {u'\u212A', u'\u212A', u'\u212A'}, {char16_t(0xD800), char16_t(0xD800), char16_t(0xD800)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LowerChar(c.c), c.lower) << int(c.c);
    EXPECT_EQ(UpperChar(c.c), c.upper) << int(c.c);
  }
  EXPECT_EQ(LowerText(u"ABC \u0416\u00C9x"), u"abc \u0436\u00E9x");
  EXPECT_EQ(UpperText(u"abc \u0436\u00E9X"), u"ABC \u0416\u00C9X");
  // One-to-one both ways; ReplaceText relies on it: the units that lower-case
  // to l are l and UpperChar(l).
  for (std::uint32_t u = 0; u < 0x10000; ++u) {
    // The counter is wider than char16_t: a 16-bit one would wrap to 0 after 0xFFFF and never end
    // the loop.
    const char16_t c = static_cast<char16_t>(u), l = LowerChar(c), up = UpperChar(c);
    // No two units may share a lower case. If U+212A lower-cased to k, the first check would fail,
    // since UpperChar gives K for k.
    if (l != c) {
      ASSERT_EQ(UpperChar(l), c) << u;
      ASSERT_EQ(LowerChar(l), l) << u;
    }
    // With this direction too, each unit that changes belongs to exactly one pair.
    if (up != c) {
      ASSERT_EQ(LowerChar(up), c) << u;
    }
  }
}

#ifdef _WIN32
TEST(CaseMapping, AgreesWithThePlatform) {
  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
      {0x0000, 0x024F}, {0x1E00, 0x1EFF}, {0x2C60, 0x2C7F}, {0xA720, 0xA7FF},  // Latin
      {0x0370, 0x03FF}, {0x1F00, 0x1FFF},                                      // Greek
      {0x0400, 0x052F}, {0x1C80, 0x1C8F}, {0x2DE0, 0x2DFF}, {0xA640, 0xA69F},  // Cyrillic
  };
  for (auto [first, last] : ranges) {
    for (std::uint32_t u = first; u <= last; ++u) {
      // The Windows functions change a buffer in place, so each gets its own copy of the unit and
      // a length of 1.
      WCHAR lower = static_cast<WCHAR>(u), upper = static_cast<WCHAR>(u);
      CharLowerBuffW(&lower, 1);
      CharUpperBuffW(&upper, 1);
      EXPECT_EQ(static_cast<std::uint32_t>(LowerChar(static_cast<char16_t>(u))), lower) << std::hex << u;
      EXPECT_EQ(static_cast<std::uint32_t>(UpperChar(static_cast<char16_t>(u))), upper) << std::hex << u;
    }
  }
}
#endif

TEST(Differential, StringOperationsMatchTheirReference) {
  // The fixed seed gives the same sequence of numbers in each run, so a failing round can be
  // repeated.
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = testing::RandomText(rng, 60);
    SCOPED_TRACE(Show(text));
    // Searches: a piece of the text (often in another case) or a few random units.
    std::u16string search;
    // The test for an empty text comes first because the modulo below would otherwise divide by
    // zero.
    if (!text.empty() && rng() % 2 == 0) {
      const std::size_t at = rng() % text.size();
      // The piece has one to four units; substr shortens it at the end of the text, but at least
      // one is left.
      search = text.substr(at, 1 + rng() % 4);
      if (rng() % 2) search = UpperText(search);
    } else {
      search = testing::RandomText(rng, 3);
    }
    const std::u16string replacement = testing::RandomText(rng, 4);
    std::u16string fast = text, slow = text;
    ASSERT_EQ(ReplaceText(fast, search, replacement), reference::ReplaceText(slow, search, replacement))
        << "search " << Show(search) << " replacement " << Show(replacement);
    ASSERT_EQ(fast, slow);

    const std::u16string x = testing::RandomText(rng, round % 4 == 0 ? 3 : 1);
    const std::u16string y = testing::RandomText(rng, round % 4 == 0 ? 3 : 1);
    // Both copies were changed by the replacement above and have to start from the same text
    // again.
    fast = text, slow = text;
    ASSERT_EQ(SwapText(fast, x, y), reference::SwapText(slow, x, y)) << Show(x) << " " << Show(y);
    ASSERT_EQ(fast, slow);

    ASSERT_EQ(CountLines(text), reference::CountLines(text));
    // Runs from two numbers below the first line to one behind the last, so the out-of-range
    // answers are compared as well.
    for (int k = -1; k <= reference::CountLines(text) + 1; ++k)
      ASSERT_EQ(GetLine(text, k), reference::GetLine(text, k)) << "k=" << k;
    // Without the cast, -1 would be compared as a huge unsigned number and the loop would not run
    // at all.
    for (int n = -1; n <= static_cast<int>(text.size()) + 1; ++n)
      ASSERT_EQ(CharAt(text, n), reference::CharAt(text, n));
    ASSERT_EQ(ReverseText(text), reference::ReverseText(text));
    ASSERT_EQ(TextBeforeColon(text), reference::TextBeforeColon(text));
    ASSERT_EQ(TextAfterColon(text), reference::TextAfterColon(text));
    ASSERT_EQ(TextAfterTab(text), reference::TextAfterTab(text));
  }
}

}  // namespace
}  // namespace corvix::text
