/*
 * Checks the text styles by name through FindStyle, by direct calls that look at what is left in
 * the argument, and on random text against reference versions. The styles may let events run while
 * they work, so a global hook set with SetEventDispatch counts those calls or looks at the text in
 * between. Each test that installs a hook removes it again, since it would otherwise stay active
 * for the tests that follow.
 */
#include "text/styles.h"

#include <gtest/gtest.h>

#include <random>

#include "text/events.h"
#include "text/tests/generate.h"
#include "text/tests/reference.h"
#include "text/utf.h"

namespace corvix::text {
namespace {

// A global, because the hook is a plain function without arguments and has no other way to reach a
// counter.
int g_dispatched = 0;
void CountDispatch() { ++g_dispatched; }

// Starts the count at zero and removes the hook even when a failed ASSERT leaves the test early.
// Two of these must not overlap: the first to be destroyed would switch off counting for the
// other.
struct DispatchCounter {
  DispatchCounter() { g_dispatched = 0; SetEventDispatch(&CountDispatch); }
  ~DispatchCounter() { SetEventDispatch(nullptr); }
};

using testing::U;

TEST(Styles, Cases) {
  struct Case { std::u16string_view style; const char* in; const char* out; };
  // FlipText reverses the order of the lines but not the units within them. In ab\r\n the break is
  // followed by an empty last line, which comes first afterwards: \r\nab.
  const Case cases[] = {
      {u"MirrorText", "(ab]", "[ba)"},
      {u"MirrorText", "a/b\r\n<c", "b\\a\r\nc>"},
      {u"MirrorText", "«‹{x}›»", "«‹{x}›»"},
      {u"MirrorText", "ab\r\n", "ba\r\n"},      // a final break is kept
      {u"MirrorText", "a\nb", "ba"},            // line feeds inside a line disappear
      {u"FlipText", "a\r\nb", "b\r\na"},
      {u"FlipText", "ab\r\n", "\r\nab"},
      {u"FlipText", "_'/", "¯,\\"},
      {u"FlipText", "a''b", "a,b"},
      {u"FlipText", "a,,b", "a''b"},
      {u"FlipText", "„\"", "\"„"},
      {u"FlipText", "`‘’´.ˆ¸", ",.,.´¸ˆ"},
      {u"FlipText", "x\ny", "xy"},
      {u"DoubleChars", "ab\r\nc", "aabb\r\r\n\ncc"},
      {u"DoubleText", "ab\r\nc", "aabb\r\ncc"},
      {u"DoubleText", "a\nb", "aabb"},
      {u"IndentLines", "ab\r\nc", " ab\r\n c"},
      {u"IndentLines", "", " "},
      {u"IndentLines", "a\rb", " a\r\n "},      // a lone CR shifts the cut
      {u"IndentLines", "a\nb", " ab\r"},        // so does a lone LF
      {u"UnindentLines", " ab\r\n c", "ab\r\nc"},
      {u"UnindentLines", "a", ""},
      {u"UnindentLines", "ab\r\n\r\ncd", "b\r\n\r\nd"},
      {u"UnindentLines", "x\nyz", "yz"},
  };
  for (const Case& c : cases) {
    const NamedStyle* style = FindStyle(c.style);
    ASSERT_NE(style, nullptr);
    std::u16string text = U(c.in);
    EXPECT_EQ(ToUtf8(style->apply(text)), c.out) << ToUtf8(c.style) << ": " << c.in;
  }
  for (const NamedStyle& s : AllStyles()) {
    std::u16string empty;
    EXPECT_EQ(s.apply(empty), s.name == u"IndentLines" ? u" " : u"") << ToUtf8(s.name);
    // The lookup ignores letter case and has to return the very entry that AllStyles lists, as
    // addresses are compared.
    EXPECT_EQ(FindStyle(UpperText(s.name)), &s);
  }
  EXPECT_EQ(AllStyles().size(), 6u);
}

TEST(Styles, ArgumentsAfterwards) {
  std::u16string text = u"a\r\nb";
  // These three leave their argument alone. The three further down write their result back, so
  // each of those works on what the one before it left.
  MirrorText(text);
  DoubleText(text);
  DoubleChars(text);
  EXPECT_EQ(text, u"a\r\nb");
  EXPECT_EQ(FlipText(text), u"b\r\na");
  EXPECT_EQ(text, u"b\r\na");
  EXPECT_EQ(IndentLines(text), u" b\r\n a");
  EXPECT_EQ(text, u" b\r\n a");
  EXPECT_EQ(UnindentLines(text), u"b\r\na");
  EXPECT_EQ(text, u"b\r\na");
  std::u16string empty;
  FlipText(empty);
  EXPECT_EQ(empty, u"");
}

// FlipText and IndentLines let events run once per line; IndentLines's
// caller already sees the appended break while they do.
std::u16string* g_watched = nullptr;
std::u16string g_seen;
// g_watched has to be set before this is installed. The text is copied because IndentLines changes
// it again before returning.
void Watch() { g_seen = *g_watched; }

TEST(Styles, EventsRunOncePerLine) {
  {
    DispatchCounter counter;
    std::u16string text = u"a\r\nb\r\nc";
    FlipText(text);
    EXPECT_EQ(g_dispatched, 3);
    IndentLines(text);
    // FlipText saw three lines. IndentLines first appends a break, which makes a fourth, empty
    // line, so the total is 7; the three calls after it add nothing.
    EXPECT_EQ(g_dispatched, 3 + 4);
    MirrorText(text);
    DoubleText(text);
    UnindentLines(text);
    EXPECT_EQ(g_dispatched, 7);
  }
  std::u16string text = u"ab";
  g_watched = &text;
  SetEventDispatch(&Watch);
  IndentLines(text);
  // Removed before the local string that g_watched points to goes away.
  SetEventDispatch(nullptr);
  EXPECT_EQ(g_seen, u"ab\r\n");
  EXPECT_EQ(text, u" ab");
}

TEST(Differential, StylesMatchTheirReference) {
  std::mt19937 rng(5);
  using Fast = std::u16string (*)(std::u16string&);
  struct Pair { const char* name; Fast fast; Fast slow; };
  const Pair pairs[] = {
      {"MirrorText", [](std::u16string& t) { return MirrorText(t); },
       [](std::u16string& t) { return reference::MirrorText(t); }},
      {"FlipText", &FlipText, &reference::FlipText},
      {"DoubleChars", [](std::u16string& t) { return DoubleChars(t); },
       [](std::u16string& t) { return reference::DoubleChars(t); }},
      {"DoubleText", [](std::u16string& t) { return DoubleText(t); },
       [](std::u16string& t) { return reference::DoubleText(t); }},
      {"IndentLines", &IndentLines, &reference::IndentLines},
      {"UnindentLines", &UnindentLines, &reference::UnindentLines},
  };
  DispatchCounter counter;
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = testing::RandomText(rng, 80);
    for (const Pair& p : pairs) {
      std::u16string fast = text, slow = text;
      // Set to zero before each of the two runs, with the first count saved in between, so that
      // the numbers of dispatches can be compared too.
      g_dispatched = 0;
      const std::u16string a = p.fast(fast);
      const int fastDispatches = g_dispatched;
      g_dispatched = 0;
      const std::u16string b = p.slow(slow);
      ASSERT_EQ(a, b) << p.name << ": " << ToUtf8(text);
      ASSERT_EQ(fast, slow) << p.name;
      ASSERT_EQ(fastDispatches, g_dispatched) << p.name;
    }
  }
}

}  // namespace
}  // namespace corvix::text
