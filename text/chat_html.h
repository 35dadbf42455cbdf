// The HTML of a chat line, read the way the AOL chat shows it: font colours,
// bold, links. Portable: no platform headers.
//
// Rules:
// - Tags are "<", optional blanks, optional "/", a name, attributes, ">";
//   names and attribute names match without regard to case. A "<" that is
//   not followed (after blanks) by a letter or "/", or that has no closing
//   ">", is shown as it stands. The chat writes links "< a href=...>", with
//   a blank after "<", so blanks there are allowed.
// - <font color=#RRGGBB> sets the colour until the matching </font> (fonts
//   nest). The value is read as a renderer reads it: "#" optional, quotes
//   optional, the first digit pair is red, then green, then blue; a value
//   with fewer than six hex digits or other characters leaves the colour as
//   it was. Other font attributes (face, size, back) are ignored.
// - <b> ... </b> is bold (nesting counted); <a href=ADDR> ... </a> is a link
//   to ADDR (quotes optional). <br> is a line break ("\n" in the text).
//   Every other tag (i, u, s, p, html, body, ...) is left out without effect.
// - Entities &amp; &lt; &gt; &quot; &apos; &nbsp; and &#N; / &#xH; are
//   decoded; any other "&" stands as it is.
// - The colour outside any font tag is black (0x000000).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::text {

struct ChatRun {
  std::u16string text;
  std::uint32_t colour = 0;  // 0xRRGGBB as shown
  bool bold = false;
  bool link = false;
  std::u16string href;  // when link
  bool operator==(const ChatRun&) const = default;
};

// Runs in order; neighbours with the same look are merged; empty runs are left out.
std::vector<ChatRun> ParseChat(std::u16string_view html);

// The text as shown, without tags.
std::u16string ChatToPlain(std::u16string_view html);

// UTF-8 for a terminal. With `colour`, each run in 24-bit ANSI colour on a
// white background, bold as bold, links underlined, ending with a reset;
// without, the plain text.
std::string ChatToAnsi(std::u16string_view html, bool colour);

// A small standalone HTML page (UTF-8) showing the lines one below the
// other, as the chat shows them. Link addresses are kept only for the
// schemes http, https, ftp, mailto and aol (others are shown as text), so
// a page made from chat lines cannot run script.
std::string ChatToHtmlPage(const std::vector<std::u16string>& lines);

}  // namespace corvix::text
