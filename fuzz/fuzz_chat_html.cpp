// The chat-HTML page: whatever the chat lines hold, the page holds only its
// own tags and attributes, and links only of the allowed schemes.
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input.h"
#include "text/chat_html.h"

using namespace corvix;

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// An address as a browser reads it from the attribute: entities decoded,
// tabs and line breaks dropped, leading controls and blanks dropped.
std::string Address(std::string_view attr) {
  std::string out;
  for (std::size_t i = 0; i < attr.size(); ++i) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    bool entity = false;
    for (const auto& [name, c] : kEntities)
      if (StartsWith(attr.substr(i), name)) {
        out += c;
        i += name.size() - 1;
        entity = true;
        break;
      }
    if (entity) continue;
    if (attr[i] == '&') std::abort();  // every "&" is escaped
    if (attr[i] != '\t' && attr[i] != '\n' && attr[i] != '\r') out += attr[i];
  }
  std::size_t start = 0;
  while (start < out.size() && static_cast<unsigned char>(out[start]) <= 0x20) ++start;
  out.erase(0, start);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool AllowedAddress(std::string_view a) {
  for (std::string_view scheme : {"http:", "https:", "ftp:", "mailto:", "aol:"})
    if (StartsWith(a, scheme)) return true;
  return false;
}

bool Hex6(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// One tag of the page, from "<" to ">": one the page makes itself.
void CheckTag(std::string_view tag) {
  static const std::string_view kPlain[] = {"<!DOCTYPE html>", "<html>", "</html>", "<head>", "</head>",
                                            "<meta charset=\"utf-8\">", "<title>", "</title>", "<style>",
                                            "</style>", "<body>", "</body>", "<div>", "</div>", "</span>",
                                            "</a>", "<u>", "</u>", "<br>"};
  for (std::string_view plain : kPlain)
    if (tag == plain) return;
  if (StartsWith(tag, "<span style=\"color:#") && tag.size() >= 28) {
    std::string_view rest = tag.substr(20);
    if (!Hex6(rest.substr(0, 6))) std::abort();
    rest.remove_prefix(6);
    if (rest == "\">" || rest == ";font-weight:bold\">") return;
    std::abort();
  }
  if (StartsWith(tag, "<a href=\"") && tag.size() >= 11 && tag.substr(tag.size() - 2) == "\">") {
    std::string_view attr = tag.substr(9, tag.size() - 11);
    if (attr.find('"') != std::string_view::npos || !AllowedAddress(Address(attr))) std::abort();
    return;
  }
  std::abort();
}

// A chat line from the input: each byte picks a piece of chat HTML (tags,
// attributes, schemes, entities, blanks and controls), or with the next byte
// gives any UTF-16 unit.
constexpr std::u16string_view kPieces[] = {
    u"<a href=", u"< a href=\"", u"<A HREF='", u"</a>", u"<font color=", u"#FF00", u"<b>", u"</b>", u"<br>",
    u">", u"\"", u"'", u"=", u" ", u"\t", u"\r\n", u"\x01", u"\x0b", u"&", u"&#", u"x3a;", u"58;", u"&amp;",
    u"&lt;", u"&quot;", u"http:", u"https://", u"ht", u"tp:", u"aol://1", u"mailto:", u"JaVa", u"script:",
    u"data:", u"vbscript:", u"text", u"<", u"/", u"<span", u"style=", u"\u00a0", u"\u3000"};

std::u16string Line(fuzz::Input& in, std::size_t pieces) {
  std::u16string out;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::uint8_t b = in.Byte();
    if (b < std::size(kPieces)) {
      out += kPieces[b];
    } else {
      out += static_cast<char16_t>(b == 255 ? in.Byte() | in.Byte() << 8 : b);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::vector<std::u16string> lines;
  const int count = 1 + in.Byte() % 3;
  for (int i = 0; i < count; ++i) lines.push_back(Line(in, 1 + in.Byte() % 48));
  const std::string page = text::ChatToHtmlPage(lines);
  // The style sheet's text is the page's own; the rest is tags and text.
  const std::size_t styleEnd = page.find("</style>");
  if (styleEnd == std::string::npos) std::abort();
  std::size_t i = page.find("<!DOCTYPE");
  if (i != 0) std::abort();
  while (i < page.size()) {
    if (page.compare(i, 7, "<style>") == 0) {
      i = styleEnd;
    }
    if (page[i] == '>') std::abort();  // text holds no ">" of its own
    if (page[i] != '<') {
      ++i;
      continue;
    }
    const std::size_t close = page.find('>', i);
    if (close == std::string::npos) std::abort();
    CheckTag(std::string_view(page).substr(i, close - i + 1));
    i = close + 1;
  }
  return 0;
}
