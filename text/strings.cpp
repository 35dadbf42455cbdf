#include "text/strings.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "text/inplace.h"

namespace corvix::text {
namespace {

// Start positions of every occurrence (overlapping ones included) of a
// non-empty pattern, compared exactly.
std::vector<std::size_t> Occurrences(std::u16string_view text, std::u16string_view pattern) {
  std::vector<std::size_t> found;
  if (pattern.empty() || pattern.size() > text.size()) return found;
  const std::vector<std::uint32_t> fail = Borders(pattern);
  std::size_t q = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (q > 0 && pattern[q] != text[i]) q = fail[q - 1];
    if (pattern[q] == text[i]) ++q;
    if (q == pattern.size()) {
      found.push_back(i + 1 - q);
      // Falling back rather than restarting at 0 finds overlapping matches and keeps q below the
      // pattern size for the next pattern[q]: "aa" in "aaa" gives 0 and 1.
      q = fail[q - 1];
    }
  }
  return found;
}

// Removes every carriage return and line feed.
std::u16string WithoutBreaks(std::u16string_view piece) {
  std::u16string out;
  out.reserve(piece.size());
  for (char16_t c : piece)
    if (c != u'\r' && c != u'\n') out.push_back(c);
  return out;
}

}  // namespace

std::u16string& ReplaceText(std::u16string& text, std::u16string_view search,
                            std::u16string_view replacement) {
  ReplaceInPlace(text, search, replacement);
  return text;
}

void SwapInPlace(std::u16string& text, std::u16string_view x, std::u16string_view y) {
  if (x.size() == 1 && y.size() == 1) {
    // Without branches: a unit that is a or b is flipped by a ^ b.
    const char16_t a = x[0], b = y[0];
    // With 'a' (0x61) and 'b' (0x62) flip is 3, and 0x61 ^ 3 is 0x62. Equal units give 0 and
    // change nothing.
    const char16_t flip = static_cast<char16_t>(a ^ b);
    for (char16_t& c : text) c ^= static_cast<char16_t>(((c == a) | (c == b)) ? flip : 0);
    return;
  }
  const std::vector<std::size_t> xs = Occurrences(text, x);
  const std::vector<std::size_t> ys = Occurrences(text, y);
  if (xs.empty() && ys.empty()) return;
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  auto nx = xs.begin(), ny = ys.begin();
  for (;;) {
    // Drops matches that begin inside the stretch just replaced. Swapping "ab" and "ba" in "aba"
    // takes "ab" at 0, skips "ba" at 1 and gives "baa".
    nx = std::lower_bound(nx, xs.end(), pos);
    ny = std::lower_bound(ny, ys.end(), pos);
    // text.size() can stand for "no match left" because a non-empty pattern never begins there.
    const std::size_t px = nx != xs.end() ? *nx : text.size();
    const std::size_t py = ny != ys.end() ? *ny : text.size();
    if (px == text.size() && py == text.size()) break;
    const bool takeX = px <= py;  // x wins where both begin
    const std::size_t at = takeX ? px : py;
    out.append(text, pos, at - pos);
    out.append(takeX ? y : x);
    // Advances by the length of what was matched, not of what was inserted; it is never 0, since
    // empty strings have no occurrences, so the loop ends.
    pos = at + (takeX ? x.size() : y.size());
  }
  out.append(text, pos, std::u16string::npos);
  text = std::move(out);
}

std::u16string SwapText(std::u16string& text, std::u16string_view x, std::u16string_view y) {
  SwapInPlace(text, x, y);
  return text;
}

int CountLines(std::u16string_view text) {
  if (text.empty()) return 0;
  return static_cast<int>(std::count(text.begin(), text.end(), u'\r')) + 1;
}

std::u16string GetLine(std::u16string_view text, int k) {
  if (k < 1 || text.empty()) return {};
  // Position of the (k - 1)-th carriage return, if there is one.
  std::size_t start = 0;
  if (k >= 2) {
    int crs = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i)
      if (text[i] == u'\r' && ++crs == k - 1) break;
    if (i == text.size()) return {};  // fewer than k lines
    start = i;
  }
  const std::size_t cr = text.find(u'\r', k >= 2 ? start + 1 : 0);
  if (k == 1 && cr == std::u16string_view::npos) return std::u16string(text);  // one line
  const std::size_t end = cr == std::u16string_view::npos ? text.size() : cr + 1;
  return WithoutBreaks(text.substr(start, end - start));
}

std::u16string CharAt(std::u16string_view text, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > text.size()) return {};
  return std::u16string(1, text[static_cast<std::size_t>(n) - 1]);
}

std::u16string ReverseText(std::u16string_view text) {
  return std::u16string(text.rbegin(), text.rend());
}

std::u16string TextBeforeColon(std::u16string_view text) {
  const std::size_t p = text.find(u':');
  if (p == std::u16string_view::npos) return {};
  return std::u16string(text.substr(0, p));
}

std::u16string TextAfterColon(std::u16string_view text) {
  const std::size_t p = text.find(u':');
  if (p == std::u16string_view::npos || p + 2 >= text.size()) return {};
  return std::u16string(text.substr(p + 2));
}

std::u16string TextAfterTab(std::u16string_view text) {
  const std::size_t p = text.find(u'\t');
  if (p == std::u16string_view::npos) return {};
  return std::u16string(text.substr(p + 1));
}

std::u16string ListToText(const std::vector<std::u16string>& items) {
  if (items.empty() || items[0].empty()) return {};
  std::u16string out;
  for (const std::u16string& item : items) {
    out += u'(';
    out += item;
    out += u"), ";
  }
  // Non-empty items guarantee a trailing ", " to cut.
  out.resize(out.size() - 2);
  return out;
}

std::u16string Decimal(long long v) {
  const std::string digits = std::to_string(v);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace corvix::text
