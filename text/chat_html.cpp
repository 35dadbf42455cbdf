/*
 * Turns a line of chat HTML into runs of text sharing colour, bold and link, and writes them as
 * plain text, terminal output or a web page. ParseChat hands each "<" to ReadTag and each "&" to
 * ReadEntity; when either returns nothing, that character is kept as text. All three writers start
 * from ParseChat, so the tag rules live in one place. Run text is already decoded, so the coloured
 * and plain terminal paths filter it through ForTerminal, and the page writer escapes it again.
 */
#include "text/chat_html.h"

#include <cstdio>
#include <map>
#include <optional>

#include "text/utf.h"

namespace corvix::text {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
int Hex(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  c = Lower(c);
  return c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
}

struct Tag {
  std::u16string name;  // lower case
  bool closing = false;
  std::map<std::u16string, std::u16string> attrs;  // names lower case
  std::size_t end = 0;  // index after ">"
};

// Reads a tag at s[i] == '<'; nothing when the "<" is shown as text.
std::optional<Tag> ReadTag(std::u16string_view s, std::size_t i) {
  Tag t;
  std::size_t j = i + 1;
  while (j < s.size() && IsBlank(s[j])) ++j;
  if (j < s.size() && s[j] == u'/') {
    t.closing = true;
    ++j;
    while (j < s.size() && IsBlank(s[j])) ++j;
  }
  // "<3" and "</3" both stop here, so they stay visible as text.
  if (j >= s.size() || !IsLetter(s[j])) return std::nullopt;
  while (j < s.size() && (IsLetter(s[j]) || IsDigit(s[j]))) t.name += Lower(s[j++]);
  // Attributes up to the closing ">", quotes respected.
  while (true) {
    while (j < s.size() && (IsBlank(s[j]) || s[j] == u'/')) ++j;
    // The input ended before ">"; the caller then shows the "<" and reads what follows as ordinary
    // text.
    if (j >= s.size()) return std::nullopt;
    if (s[j] == u'>') break;
    // Each pass must consume something or the loop would not end. If the name comes out empty, the
    // next character is "=", which the branch below takes.
    std::u16string name;
    while (j < s.size() && !IsBlank(s[j]) && s[j] != u'=' && s[j] != u'>') name += Lower(s[j++]);
    while (j < s.size() && IsBlank(s[j])) ++j;
    std::u16string value;
    if (j < s.size() && s[j] == u'=') {
      ++j;
      while (j < s.size() && IsBlank(s[j])) ++j;
      // A quoted value may hold blanks and ">". Without its closing quote the whole tag is
      // refused, not just the attribute.
      if (j < s.size() && (s[j] == u'"' || s[j] == u'\'')) {
        char16_t q = s[j++];
        while (j < s.size() && s[j] != q) value += s[j++];
        if (j >= s.size()) return std::nullopt;
        ++j;
      } else {
        while (j < s.size() && !IsBlank(s[j]) && s[j] != u'>') value += s[j++];
      }
    }
    // The first of two equal attribute names wins, and a value without a name is dropped.
    if (!name.empty() && !t.attrs.count(name)) t.attrs[name] = value;
  }
  t.end = j + 1;
  return t;
}

// Shifts in four bits per digit, so "#FF8000" gives 0xFF8000. Anything after the sixth digit is
// ignored.
std::optional<std::uint32_t> ParseColour(std::u16string_view v) {
  if (!v.empty() && v[0] == u'#') v.remove_prefix(1);
  if (v.size() < 6) return std::nullopt;
  std::uint32_t c = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    int h = Hex(v[k]);
    if (h < 0) return std::nullopt;
    c = c << 4 | static_cast<std::uint32_t>(h);
  }
  return c;
}

// Writes one code point as UTF-16, with U+FFFD for zero, surrogates and values out of range.
// U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
void Append(std::u16string& out, char32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// Decodes an entity at s[i] == '&'; the characters and the length read, or nothing.
std::optional<std::pair<std::u16string, std::size_t>> ReadEntity(std::u16string_view s, std::size_t i) {
  std::size_t semi = s.find(u';', i + 1);
  // Leaves at most nine characters between "&" and ";", so a distant semicolon does not turn plain
  // text into an entity.
  if (semi == std::u16string_view::npos || semi - i > 10) return std::nullopt;
  std::u16string_view body = s.substr(i + 1, semi - i - 1);
  std::u16string out;
  if (!body.empty() && body[0] == u'#') {
    bool hex = body.size() > 1 && Lower(body[1]) == u'x';
    std::size_t k = hex ? 2 : 1;
    if (k >= body.size()) return std::nullopt;
    char32_t cp = 0;
    for (; k < body.size(); ++k) {
      int d = hex ? Hex(body[k]) : (IsDigit(body[k]) ? body[k] - u'0' : -1);
      if (d < 0) return std::nullopt;
      cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
      // Pins an oversized number just past the last code point, so further digits cannot wrap it
      // back into range and Append writes U+FFFD.
      if (cp > 0x10FFFF) cp = 0x110000;
    }
    Append(out, cp);
  } else {
    static const std::pair<std::u16string_view, char16_t> names[] = {
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00A0'}};
    std::u16string lower;
    for (char16_t c : body) lower += Lower(c);
    for (const auto& [n, c] : names)
      if (lower == n) out += c;
    if (out.empty()) return std::nullopt;
  }
  // The length counts both "&" and ";", so "&lt;" reports 4 and the caller lands just after it.
  return std::make_pair(out, semi - i + 1);
}

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

// Control characters that would steer a terminal are left out of its output.
std::u16string ForTerminal(std::u16string_view s) {
  std::u16string out;
  // Without the escape character, the rest of a colour sequence such as "[31m" prints as ordinary
  // text. The range 0x80 to 0x9F goes too, since a terminal may take 0x9B as the start of a
  // sequence.
  for (char16_t c : s)
    if (c == u'\n' || c == u'\t' || (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F))) out += c;
  return out;
}

std::string HtmlEscape(std::u16string_view s) {
  std::string out;
  std::size_t plain = 0;  // start of the run of characters copied as they are
  auto flush = [&](std::size_t end) {
    // Whole runs, so that a surrogate pair stays one character.
    if (end > plain) out += Utf8(s.substr(plain, end - plain));
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char* entity = nullptr;
    switch (s[i]) {
      case u'&': entity = "&amp;"; break;
      case u'<': entity = "&lt;"; break;
      case u'>': entity = "&gt;"; break;
      case u'"': entity = "&quot;"; break;
      case u'\'': entity = "&#39;"; break;
      case u'\n': entity = "<br>"; break;
      // Continues the outer loop, leaving the character in the pending run for a later flush.
      default: continue;
    }
    flush(i);
    out += entity;
    plain = i + 1;
  }
  flush(s.size());
  return out;
}

// The address as a browser reads it: controls and blanks in front dropped,
// tabs and line breaks dropped anywhere; a blank inside stays (a browser
// would read "ht tp:x" as a relative address, not as http).
bool SafeHref(std::u16string_view href) {
  // Normalising comes before the scheme test: "JAVA", a tab and "SCRIPT:x" become "javascript:x",
  // which matches no listed scheme.
  std::u16string lower;
  for (char16_t c : href) {
    if (c == u'\t' || c == u'\r' || c == u'\n' || (lower.empty() && c <= 0x20)) continue;
    lower += Lower(c);
  }
  for (std::u16string_view scheme : {u"http:", u"https:", u"ftp:", u"mailto:", u"aol:"})
    if (lower.compare(0, scheme.size(), scheme) == 0) return true;
  return false;
}

}  // namespace

std::vector<ChatRun> ParseChat(std::u16string_view s) {
  std::vector<ChatRun> out;
  std::vector<std::uint32_t> fonts;
  int bold = 0;
  bool link = false;
  std::u16string href;
  // Adds text in the current look, joining it to the last run when nothing differs. Units arrive
  // one at a time, and this also brings the two halves of a surrogate pair back together in one
  // run.
  auto emit = [&](std::u16string_view t) {
    if (t.empty()) return;
    ChatRun look{{}, fonts.empty() ? 0u : fonts.back(), bold > 0, link, link ? href : std::u16string()};
    if (!out.empty() && out.back().colour == look.colour && out.back().bold == look.bold &&
        out.back().link == look.link && out.back().href == look.href) {
      out.back().text += t;
    } else {
      look.text = std::u16string(t);
      out.push_back(std::move(look));
    }
  };
  std::size_t i = 0;
  while (i < s.size()) {
    char16_t c = s[i];
    if (c == u'<') {
      if (auto tag = ReadTag(s, i)) {
        const auto& n = tag->name;
        if (n == u"font") {
          if (tag->closing) {
            if (!fonts.empty()) fonts.pop_back();
          } else {
            auto it = tag->attrs.find(u"color");
            std::optional<std::uint32_t> col = it != tag->attrs.end() ? ParseColour(it->second) : std::nullopt;
            // Pushes even when no colour was given, repeating the outer one, so that each closing
            // tag pops the entry of its own opening tag.
            fonts.push_back(col ? *col : (fonts.empty() ? 0u : fonts.back()));
          }
        } else if (n == u"b") {
          // A stray closing tag leaves the count at 0; going negative would swallow the next
          // opening tag.
          bold = tag->closing ? (bold > 0 ? bold - 1 : 0) : bold + 1;
        } else if (n == u"a") {
          // Links do not nest: a new opening tag replaces the address, and one closing tag ends
          // the link.
          link = !tag->closing;
          href = link && tag->attrs.count(u"href") ? tag->attrs[u"href"] : std::u16string();
        } else if (n == u"br" && !tag->closing) {
          emit(u"\n");
        }
        // Tags with no branch above are skipped here too, while the text between them is kept.
        i = tag->end;
        continue;
      }
    } else if (c == u'&') {
      if (auto e = ReadEntity(s, i)) {
        emit(e->first);
        i += e->second;
        continue;
      }
    }
    emit(s.substr(i, 1));
    ++i;
  }
  return out;
}

std::u16string ChatToPlain(std::u16string_view html) {
  std::u16string out;
  for (const auto& r : ParseChat(html)) out += r.text;
  return out;
}

std::string ChatToAnsi(std::u16string_view html, bool colour) {
  std::string out;
  auto runs = ParseChat(html);
  if (!colour) {
    for (const auto& r : runs) out += Utf8(ForTerminal(r.text));
    return out;
  }
  out += "\x1b[48;2;255;255;255m";
  for (const auto& r : runs) {
    char sgr[64];
    // Each run starts with a reset, so bold and underline do not carry over from the run before;
    // the white background must therefore be set again every time.
    std::snprintf(sgr, sizeof sgr, "\x1b[0;48;2;255;255;255;38;2;%u;%u;%u%s%sm", (r.colour >> 16) & 0xFF,
                  (r.colour >> 8) & 0xFF, r.colour & 0xFF, r.bold ? ";1" : "", r.link ? ";4" : "");
    out += sgr;
    out += Utf8(ForTerminal(r.text));
  }
  out += "\x1b[0m";
  return out;
}

std::string ChatToHtmlPage(const std::vector<std::u16string>& lines) {
  std::string out =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Chat</title>\n"
      "<style>body{background:#fff;color:#000;font:13px Arial,sans-serif}div{margin:2px 0}"
      "a{text-decoration:underline}</style></head>\n<body>\n";
  for (const auto& line : lines) {
    out += "<div>";
    for (const auto& r : ParseChat(line)) {
      char style[64];
      std::snprintf(style, sizeof style, "color:#%06X%s", r.colour & 0xFFFFFF, r.bold ? ";font-weight:bold" : "");
      std::string span = std::string("<span style=\"") + style + "\">" + HtmlEscape(r.text) + "</span>";
      // A link whose address is missing or has another scheme keeps its underline but gets no
      // anchor.
      if (r.link && SafeHref(r.href))
        out += "<a href=\"" + HtmlEscape(r.href) + "\">" + span + "</a>";
      else if (r.link)
        out += "<u>" + span + "</u>";
      else
        out += span;
    }
    out += "</div>\n";
  }
  out += "</body></html>\n";
  return out;
}

}  // namespace corvix::text
