#include "text/styles.h"

#include <vector>

#include "text/events.h"
#include "text/strings.h"

namespace corvix::text {
namespace {

constexpr std::u16string_view kBreak = u"\r\n";

// Calls f(begin, end) for each line of `text` followed by CR LF, as GetLine
// gives them: the pieces between carriage returns (the last, empty, one
// included) with their line feeds dropped. f receives the raw piece; callers
// skip the line feeds themselves. Returns the number of lines.
template <typename F>
std::size_t ForEachLine(std::u16string_view text, F&& f) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cr = text.find(u'\r', start);
    const std::size_t end = cr == std::u16string_view::npos ? text.size() : cr;
    f(text.substr(start, end - start));
    ++lines;
    if (cr == std::u16string_view::npos) break;
    start = cr + 1;
  }
  // The CR LF appended to the text makes one more, empty, line.
  f(std::u16string_view{});
  return lines + 1;
}

void AppendWithoutLineFeeds(std::u16string& out, std::u16string_view piece) {
  for (char16_t c : piece)
    if (c != u'\n') out.push_back(c);
}

// One table for the mirror's exchanges: the pairs share no character, so one
// pass exchanging each gives the same as one SwapText per pair.
char16_t MirrorChar(char16_t c) {
  switch (c) {
    case u'/': return u'\\';
    case u'\\': return u'/';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'(': return u')';
    case u')': return u'(';
    case u'\u00AB': return u'\u00BB';
    case u'\u00BB': return u'\u00AB';
    case u'\u2039': return u'\u203A';
    case u'\u203A': return u'\u2039';
    case u'<': return u'>';
    case u'>': return u'<';
    default: return c;
  }
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

std::u16string ApplyMirror(std::u16string& text) { return MirrorText(text); }
std::u16string ApplyDoubleChars(std::u16string& text) { return DoubleChars(text); }
std::u16string ApplyDoubleText(std::u16string& text) { return DoubleText(text); }

constexpr NamedStyle kStyles[] = {
    {u"MirrorText", &ApplyMirror},       {u"FlipText", &FlipText},
    {u"DoubleChars", &ApplyDoubleChars}, {u"DoubleText", &ApplyDoubleText},
    {u"IndentLines", &IndentLines},      {u"UnindentLines", &UnindentLines},
};

}  // namespace

// Every line reversed and followed by CR LF, then the last four characters cut:
// that is the text's lines joined by CR LF.
std::u16string MirrorText(std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string out;
  out.reserve(text.size() + 4);
  std::u16string line;
  ForEachLine(text, [&](std::u16string_view piece) {
    line.clear();
    AppendWithoutLineFeeds(line, piece);
    for (auto it = line.rbegin(); it != line.rend(); ++it) out.push_back(MirrorChar(*it));
    out += kBreak;
  });
  out.erase(out.size() - 4);
  return out;
}

std::u16string FlipText(std::u16string& text) {
  if (text.empty()) return {};
  // Lines n-1 down to 1 of the text followed by CR LF, that is every line of
  // the text, last first.
  // A copy: event handlers may change the caller's variable meanwhile.
  const std::u16string c = text;
  std::vector<std::u16string_view> pieces;
  ForEachLine(c, [&](std::u16string_view piece) { pieces.push_back(piece); });
  pieces.pop_back();  // the empty line behind the appended break
  std::u16string flipped;
  flipped.reserve(text.size() + 2);
  for (std::size_t k = pieces.size(); k-- > 0;) {
    DispatchEvents();
    AppendWithoutLineFeeds(flipped, pieces[k]);
    if (k > 0) flipped += kBreak;
  }
  text = std::move(flipped);
  SwapText(text, u"/", u"\\");
  SwapText(text, u"\u00AF", u"_");
  SwapText(text, u",", u"'");
  ReplaceText(text, u",,", u",");
  ReplaceText(text, u"`", u",");
  SwapText(text, u"\u00B4", u".");
  ReplaceText(text, u"\u2018", u".");
  ReplaceText(text, u"\u2019", u",");
  SwapText(text, u"\u02C6", u"\u00B8");
  SwapText(text, u"\u201E", u"\"");
  return text;
}

std::u16string DoubleChars(std::u16string_view text) {
  std::u16string out(text.size() * 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[2 * i] = out[2 * i + 1] = text[i];
  return out;
}

std::u16string DoubleText(std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string out;
  out.reserve(text.size() * 2 + 4);
  ForEachLine(text, [&](std::u16string_view piece) {
    for (char16_t c : piece)
      if (c != u'\n') out.append(2, c);
    out += kBreak;
  });
  out.erase(out.size() - 4);
  return out;
}

std::u16string IndentLines(std::u16string& text) {
  const std::size_t length = text.size();
  text += kBreak;  // callers see the appended break while events run
  // A copy: event handlers may change the caller's variable meanwhile.
  const std::u16string c(text, 0, length);
  std::u16string s;
  s.reserve(length + length / 2 + 8);
  const std::size_t lines = ForEachLine(c, [&](std::u16string_view piece) {
    DispatchEvents();
    s += u' ';
    AppendWithoutLineFeeds(s, piece);
    s += kBreak;
  });
  // The cut counts the text as passed in plus one unit per line break.
  const std::size_t keep = length + lines - 1;
  if (keep < s.size()) s.resize(keep);
  text = std::move(s);
  return text;
}

std::u16string UnindentLines(std::u16string& text) {
  std::u16string s;
  s.reserve(text.size() + 4);
  ForEachLine(text, [&](std::u16string_view piece) {
    bool first = true;
    for (char16_t c : piece) {
      if (c == u'\n') continue;
      if (first) first = false;
      else s.push_back(c);
    }
    s += kBreak;
  });
  s.erase(s.size() - 4);
  text = std::move(s);
  return text;
}

std::span<const NamedStyle> AllStyles() { return kStyles; }

const NamedStyle* FindStyle(std::u16string_view name) {
  for (const NamedStyle& s : kStyles)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

}  // namespace corvix::text
