#include "text/strings.h"

#include <algorithm>
#include <cstdint>

#include "text/casemap.h"

namespace corvix::text {
namespace {

// Knuth-Morris-Pratt failure function: fail[q] is the length of the longest
// proper border of pattern[0..q].
std::vector<std::uint32_t> Borders(std::u16string_view pattern) {
  std::vector<std::uint32_t> fail(pattern.size(), 0);
  std::uint32_t k = 0;
  for (std::size_t q = 1; q < pattern.size(); ++q) {
    while (k > 0 && pattern[k] != pattern[q]) k = fail[k - 1];
    if (pattern[k] == pattern[q]) ++k;
    fail[q] = k;
  }
  return fail;
}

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

// Behind an inserted replacement the search goes on in what followed the
// match, so the matches are exactly the non-overlapping left-to-right matches
// in the original text: one scan (KMP over lower-cased units) finds them all.
std::u16string ReplaceText(std::u16string& text, std::u16string_view search,
                           std::u16string_view replacement) {
  const std::size_t n = text.size();
  const std::size_t m = search.size();
  if (m == 0 || n < m) return text;

  const char16_t* low = casemap::LowerTable();
  std::u16string pattern(m, u'\0');
  for (std::size_t k = 0; k < m; ++k) pattern[k] = low[search[k]];
  // The units that lower-case to the pattern's first unit: the unit itself and
  // its upper-case counterpart (the mapping is one-to-one).
  const char16_t first = pattern[0];
  char16_t firstUpper = casemap::UpperTable()[first];
  if (low[firstUpper] != first) firstUpper = first;
  const std::vector<std::uint32_t> fail = Borders(pattern);

  const char16_t* s = text.data();
  std::u16string out;
  bool matched = false;
  std::size_t copied = 0;  // text[0, copied) is in `out` already
  std::size_t q = 0;       // units of the pattern matched so far
  for (std::size_t i = 0; i < n; ++i) {
    if (q == 0) {
      while (i < n && s[i] != first && s[i] != firstUpper) ++i;
      if (i == n) break;
      q = 1;
    } else {
      const char16_t c = low[s[i]];
      while (q > 0 && pattern[q] != c) q = fail[q - 1];
      if (pattern[q] == c) ++q;
    }
    if (q == m) {
      const std::size_t start = i + 1 - m;
      if (!matched) {
        out.reserve(n);
        matched = true;
      }
      out.append(s + copied, start - copied);
      out.append(replacement);
      copied = i + 1;
      q = 0;
    }
  }
  if (!matched) return text;
  out.append(s + copied, n - copied);
  text = std::move(out);
  return text;
}

std::u16string SwapText(std::u16string& text, std::u16string_view x, std::u16string_view y) {
  if (x.size() == 1 && y.size() == 1) {
    const char16_t a = x[0], b = y[0];
    for (char16_t& c : text) {
      if (c == a) c = b;
      else if (c == b) c = a;
    }
    return text;
  }
  const std::vector<std::size_t> xs = Occurrences(text, x);
  const std::vector<std::size_t> ys = Occurrences(text, y);
  if (xs.empty() && ys.empty()) return text;
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  auto nx = xs.begin(), ny = ys.begin();
  for (;;) {
    nx = std::lower_bound(nx, xs.end(), pos);
    ny = std::lower_bound(ny, ys.end(), pos);
    const std::size_t px = nx != xs.end() ? *nx : text.size();
    const std::size_t py = ny != ys.end() ? *ny : text.size();
    if (px == text.size() && py == text.size()) break;
    const bool takeX = px <= py;  // x wins where both begin
    const std::size_t at = takeX ? px : py;
    out.append(text, pos, at - pos);
    out.append(takeX ? y : x);
    pos = at + (takeX ? x.size() : y.size());
  }
  out.append(text, pos, std::u16string::npos);
  text = std::move(out);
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
  out.resize(out.size() - 2);
  return out;
}

}  // namespace corvix::text
