// ReplaceText and the decorations on texts many times longer than the pieces
// they are worked in, so that matches fall across the pieces' edges, with the
// text's buffer just its size or with room to spare; against the step-by-step
// reference.
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <span>

#include "text/decorations.h"
#include "text/strings.h"
#include "text/tests/generate.h"
#include "text/tests/reference.h"
#include "text/utf.h"

// While set, allocations of 64 KB or more that may fail without throwing do.
static bool gRefuseLarge = false;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (gRefuseLarge && size >= (std::size_t{1} << 16)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace corvix::text {
namespace {

std::u16string Plainly(const std::u16string& text, std::span<const Step> steps) {
  return reference::ReplaceLinear(text, steps);
}

// `text` with its buffer as the case asks: exactly its size (a fresh copy)
// or with room for four times its length.
std::u16string WithBuffer(const std::u16string& text, bool room) {
  std::u16string copy;
  if (room) copy.reserve(4 * text.size() + 64);
  copy.assign(text);
  return copy;
}

TEST(LargeText, ReplaceAgainstTheReference) {
  struct Case { std::u16string_view search, replacement; };
  const Case cases[] = {
      {u"a", u"bcd"},                       // longer
      {u"\u00AF\u00AF\u00AF", u"x"},        // shorter, a search that overlaps itself
      {u"  ", u"  "},                       // the same length
      {u"aB", u""},                         // removed
      {u"|", std::u16string_view(u"0123456789abcdefghijklmnopqrstuvwxyz0123456789")},  // far longer
      {u"\r\n", u"\n"},
      {u"k", u"K"},
  };
  std::mt19937 rng(5);
  for (const bool room : {false, true}) {
    for (const Case& c : cases) {
      const std::u16string text = testing::LongText(rng, 20000, 40);
      std::u16string fast = WithBuffer(text, room), slow = text;
      reference::ReplaceText(slow, c.search, c.replacement);
      ASSERT_EQ(ReplaceText(fast, c.search, c.replacement), slow) << ToUtf8(c.search) << " room " << room;
      ASSERT_EQ(fast, slow);
    }
  }
}

TEST(LargeText, RunsOfTheSearchAcrossPieces) {
  // Long runs of one unit under searches that overlap themselves: where each
  // match begins depends on every match before it.
  for (const std::size_t length : {8191u, 8192u, 8193u, 20000u, 40001u}) {
    for (const bool room : {false, true}) {
      const std::u16string text(length, u'\u00AF');
      for (const Decoration& d : AllDecorations()) {
        std::u16string fast = WithBuffer(text, room);
        ASSERT_EQ(Decorate(fast, d), Plainly(text, d.steps)) << ToUtf8(d.name) << " " << length;
      }
      const Step grow[] = {{u"\u00AF\u00AF", u"\u00AF-\u00AF"}};
      std::u16string fast = WithBuffer(text, room);
      ASSERT_EQ(ReplaceText(fast, grow[0].search, grow[0].replacement), Plainly(text, grow));
    }
  }
}

TEST(LargeText, DecorationsAgainstTheReference) {
  std::mt19937 rng(17);
  for (const bool room : {false, true}) {
    const std::u16string text = testing::LongText(rng, 18000, 40);
    for (const Decoration& d : AllDecorations()) {
      std::u16string fast = WithBuffer(text, room), slow = text;
      reference::Decorate(slow, d);
      ASSERT_EQ(Decorate(fast, d), slow) << ToUtf8(d.name) << " room " << room;
      ASSERT_EQ(fast, slow);
    }
  }
}

TEST(LargeText, LongSearchesAndManySteps) {
  // A search longer than a chained step may have heads its own pass; a list
  // longer than one chain is run in several.
  std::mt19937 rng(23);
  const std::u16string word = u"\u00AF\u00AF|  /";
  std::u16string text;
  while (text.size() < 20000) text += rng() % 3 ? word : testing::LongText(rng, 50, 40).substr(0, 50);
  const std::u16string longSearch = word + word + word + word + word + word + word;  // 42 units
  std::vector<Step> steps = {{u"|", u"\u00A6"}, {longSearch, u"L"}, {u" ", u"__"}};
  for (int k = 0; k < 20; ++k) steps.push_back({k % 2 ? u"_" : u"__", k % 2 ? u"-" : u"_"});
  const Decoration many{u"Many", steps};
  for (const bool room : {false, true}) {
    std::u16string fast = WithBuffer(text, room), slow = text;
    reference::Decorate(slow, many);
    ASSERT_EQ(Decorate(fast, many), slow) << "room " << room;
  }
}

TEST(LargeText, MatchesAtTheEdgesOfPieces) {
  // Texts are worked in pieces of up to 8192 units: matches around where a
  // piece ends, right behind a unit that forms a match with the start of the
  // replacement.
  for (const std::size_t at : {8190u, 8191u, 8192u, 8193u, 16384u}) {
    for (const bool room : {false, true}) {
      const std::u16string text = std::u16string(100, u'a') + u"ab" + std::u16string(at - 2, u'x');
      const Step step[] = {{u"ab", u"bab"}};
      std::u16string fast = WithBuffer(text, room);
      ASSERT_EQ(ReplaceText(fast, u"ab", u"bab"), Plainly(text, step)) << at << " room " << room;
    }
  }
}

TEST(LargeText, ReplacementHundredsOfTimesTheSearch) {
  std::mt19937 rng(9);
  const std::u16string text = testing::LongText(rng, 20000, 40);
  const std::u16string huge(5000, u'-');
  for (const bool room : {false, true}) {
    std::u16string fast = WithBuffer(text, room);
    const Step step[] = {{u"k", huge}};
    ASSERT_EQ(ReplaceText(fast, u"k", huge), Plainly(text, step)) << "room " << room;
  }
}

TEST(LargeText, StepsThatRewriteWhatEarlierStepsPutIn) {
  // Each unit doubled, then every unit of the result doubled again: four
  // times the text, where each step alone only doubles it.
  const Step steps[] = {{u"a", u"bB"}, {u"b", u"aa"}, {u"c", u"cc"}};
  const Decoration twice{u"Twice", steps};
  std::mt19937 rng(3);
  std::u16string text;
  while (text.size() < 20000) text += u"abcA "[rng() % 5];
  for (const bool room : {false, true}) {
    std::u16string fast = WithBuffer(text, room);
    ASSERT_EQ(Decorate(fast, twice), Plainly(text, steps)) << "room " << room;
  }
}

TEST(LargeText, OutputFarAheadOfTheInput) {
  // Texts that grow by little or by much over their length, smaller and
  // bigger than a cache, in a buffer just their size, just the result's size,
  // or four times the text. The last two grow so fast that the input kept
  // aside would outgrow the cache: it moves up, once where the output will
  // reach the text's end and once while it is far from it.
  struct Case {
    const char* name;
    std::u16string_view unit;  // the text is this, repeated in mixed case,
    unsigned filler;           // each time with up to this many units between
    std::vector<Step> steps;
    std::vector<std::size_t> lengths = {100000, 2300000};
  };
  const Case cases[] = {
      {"thrice", u"a", 2, {{u"a", u"bcd"}}},
      {"hello", u"hElLo", 2, {{u"hello", u"goodbye"}}},
      {"hello now and then", u"hElLo", 1200, {{u"hello", u"goodbye"}}},
      {"macrons",
       u"\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF _",
       2,
       {{u"\u00AF\u00AF\u00AF", u"\u00BA\u00B0\u00B0\u00B0'-"}}},
      {"chain",
       u"|\u00AF\u00AF/_ ",
       2,
       {{u"|\u00AF\u00AF", u"|'\u02DC\u00AF"}, {u"\u00AF", u"\u00A8\u00A8"}, {u"/", u".\u00B7"}}},
      {"thrice throughout", u"a", 0, {{u"a", u"bcd"}}, {2300000}},
      {"macrons throughout", u"\u00AF", 0, {{u"\u00AF\u00AF\u00AF", u"\u00BA\u00B0\u00B0\u00B0'"}}, {6500000}},
  };
  const std::u16string_view filler = u"xyzXYZ.,;:!?0123456789";
  std::mt19937 rng(31);
  for (const Case& c : cases) {
    for (const std::size_t length : c.lengths) {
      std::u16string text;
      while (text.size() < length) {
        for (const char16_t u : c.unit) text += rng() % 2 ? UpperChar(u) : u;
        for (unsigned k = rng() % (c.filler + 1); k > 0; --k) text += filler[rng() % filler.size()];
      }
      const std::u16string expected = Plainly(text, c.steps);
      for (const std::size_t capacity : {text.size(), expected.size(), 4 * text.size()}) {
        std::u16string fast;
        fast.reserve(capacity);
        fast.assign(text);
        ASSERT_EQ(Decorate(fast, Decoration{u"", c.steps}), expected)
            << c.name << " " << length << " capacity " << capacity;
      }
    }
  }
}

TEST(LargeText, NoMemoryToKeepInputAside) {
  // The input the output is about to overwrite cannot be kept aside: the
  // rest of the text moves up at once instead, in its own buffer. The second
  // result is counted first: its buffer has room for it, not for the three
  // times the text it could have been.
  struct Case {
    std::u16string_view unit;
    Step step;
    std::size_t room;  // the buffer: this many times the text
  };
  const Case cases[] = {
      {u"hElLo, ", {u"hello", u"goodbye"}, 4},
      {u"a, ", {u"a", u"bcd"}, 2},
  };
  for (const Case& c : cases) {
    std::u16string text;
    while (text.size() < 2300000) text += c.unit;
    const Step steps[] = {c.step};
    const std::u16string expected = Plainly(text, steps);
    std::u16string fast;
    fast.reserve(c.room * text.size());
    fast.assign(text);
    gRefuseLarge = true;
    ReplaceText(fast, c.step.search, c.step.replacement);
    gRefuseLarge = false;
    EXPECT_EQ(fast, expected) << ToUtf8(c.unit);
  }
}

}  // namespace
}  // namespace corvix::text
