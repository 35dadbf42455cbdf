/*
 * Parses small pieces of chat markup into runs of text with a colour, a bold flag and a link, and
 * turns the same markup into plain text, terminal output and an HTML page. Parsed runs are
 * compared as a whole list, so neighbouring text of one look has to come back joined. Terminal
 * output is compared byte for byte, while the page is searched for fragments, so the markup around
 * them is free to change.
 */
#include "text/chat_html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvix::text {
namespace {

ChatRun R(std::u16string text, std::uint32_t colour = 0, bool bold = false, std::u16string href = {}, bool link = false) {
  // Members in braces are initialised left to right, so the address is tested for emptiness before
  // the last member takes it.
  return ChatRun{std::move(text), colour, bold, link || !href.empty(), std::move(href)};
}

// Font tags nest: a closer returns to the colour before its opener, so c is red again after the
// green b. An opener with a bad value still counts as one, and a `<` that starts no complete tag
// stays in the text.
TEST(ParseChat, TagsAsTheChatShowsThem) {
  struct Case { std::u16string_view html; std::vector<ChatRun> runs; };
  const Case cases[] = {
      {u"", {}},
      {u"plain", {R(u"plain")}},
      {u"<Font Color=#FF0000>R</Font>x", {R(u"R", 0xFF0000), R(u"x")}},
      // The first digit pair is red, whatever order the writer meant.
      {u"<Font Color=#0000FF>a", {R(u"a", 0x0000FF)}},
      {u"<FONT COLOR=#00ff00>g</font>", {R(u"g", 0x00FF00)}},
      {u"<font color=\"#123456\">q", {R(u"q", 0x123456)}},
      {u"<font color=123456>q", {R(u"q", 0x123456)}},
      {u"<font color=#FF0000>a<font color=#12>z</font>", {R(u"az", 0xFF0000)}},  // bad value keeps the colour
      {u"<font color=#FF0000>a<font color=#00FF00>b</font>c</font>d",
       {R(u"a", 0xFF0000), R(u"b", 0x00FF00), R(u"c", 0xFF0000), R(u"d")}},
      {u"</font></b>x", {R(u"x")}},  // unbalanced closers do nothing
      {u"<b>B</b>n", {R(u"B", 0, true), R(u"n")}},
      {u"<b>a</b><b>b</b>", {R(u"ab", 0, true)}},
      {u"< a href=aol://2719:2-2-Room>Go</a> x", {R(u"Go", 0, false, u"aol://2719:2-2-Room"), R(u" x")}},
      {u"<A HREF=\"http://x/a b\"><b>L</b></A>", {R(u"L", 0, true, u"http://x/a b")}},
      {u"a < b <3 <b", {R(u"a < b <3 <b")}},
      {u"<i>it</i><u>u</u>", {R(u"itu")}},
      {u"a<br>b", {R(u"a\nb")}},
      {u"&lt;b&gt; &amp; &#65;&#x42; &bogus; &", {R(u"<b> & AB &bogus; &")}},
      {u"caf\u00e9 \U0001F600", {R(u"caf\u00e9 \U0001F600")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.html.begin(), c.html.end()));
    EXPECT_EQ(ParseChat(c.html), c.runs);
  }
}

// No font tag is closed here: each opener takes over the colour for what follows.
TEST(ParseChat, FadedTextGivesOneRunPerCharacter) {
  auto runs = ParseChat(u"<Font Color=#FF0000>a<Font Color=#00FF00>b<Font Color=#0000FF>c");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2].colour, 0x0000FFu);
  EXPECT_EQ(ChatToPlain(u"<Font Color=#FF0000>a<Font Color=#00FF00>b"), u"ab");
}

// Each run begins with a reset and states its whole look again, so the bold of k does not reach
// the blank behind it. #FF8000 becomes 255;128;0, and a link is underlined by the 4.
TEST(ChatToAnsi, ColourOnWhiteOrPlain) {
  std::u16string html = u"<font color=#FF8000>o</font><b>k</b> < a href=x>l</a>";
  EXPECT_EQ(ChatToAnsi(html, true),
            "\x1b[48;2;255;255;255m"
            "\x1b[0;48;2;255;255;255;38;2;255;128;0mo"
            "\x1b[0;48;2;255;255;255;38;2;0;0;0;1mk"
            "\x1b[0;48;2;255;255;255;38;2;0;0;0m "
            "\x1b[0;48;2;255;255;255;38;2;0;0;0;4ml"
            "\x1b[0m");
  EXPECT_EQ(ChatToAnsi(html, false), "ok l");
  EXPECT_EQ(ChatToAnsi(u"caf\u00e9", false), "caf\xc3\xa9");
  // Characters that would steer the terminal are left out.
  EXPECT_EQ(ChatToAnsi(u"a\x1b[2Jb\u009b", false), "a[2Jb");
}

TEST(ChatToHtmlPage, EscapesTextAndKeepsOnlySafeLinks) {
  std::string page = ChatToHtmlPage({u"<b>x</b> &amp; <font color=#FF0000>\"q\"</font>",
                                     u"< a href=javascript:alert(1)>bad</a>", u"< a href=http://x/?a=1&b=2>ok</a>"});
  EXPECT_NE(page.find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_NE(page.find("<span style=\"color:#000000;font-weight:bold\">x</span>"), std::string::npos);
  EXPECT_NE(page.find("<span style=\"color:#FF0000\">&quot;q&quot;</span>"), std::string::npos);
  EXPECT_NE(page.find(" &amp; "), std::string::npos);
  // A refused address must be absent from the whole page; its text stays, underlined.
  EXPECT_EQ(page.find("javascript"), std::string::npos);
  // An address a browser reads otherwise than its scheme is no link.
  const std::pair<std::u16string, bool> addresses[] = {
      {u"< a href=\"ht tp:x\">l</a>", false}, {u"< a href=\"ht\ttp://x\">l</a>", true},
      {u"< a href=\" \x01http://x\">l</a>", true}, {u"< a href=\"\u00a0http://x\">l</a>", false}};
  // A tab within the scheme, or blanks and control characters before it, still give a link; a
  // space within it or a no-break space before it does not.
  for (const auto& [line, link] : addresses)
    EXPECT_EQ(ChatToHtmlPage({line}).find("<a href") != std::string::npos, link);
  EXPECT_NE(page.find("<u><span style=\"color:#000000\">bad</span></u>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"http://x/?a=1&amp;b=2\"><span style=\"color:#000000\">ok</span></a>"),
            std::string::npos);
}

}  // namespace
}  // namespace corvix::text

TEST(ChatToHtmlPage, KeepsACharacterBeyondTheBasicPlaneWhole) {
  // U+1F600 as its surrogate pair, between characters that are escaped.
  std::string page = corvix::text::ChatToHtmlPage({u"<b>a\U0001F600&</b>"});
  EXPECT_NE(page.find("a\xF0\x9F\x98\x80&amp;"), std::string::npos);
  // These bytes are U+FFFD, the usual outcome of converting the two surrogate halves separately.
  EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos);
}
