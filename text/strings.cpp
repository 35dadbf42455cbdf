#include "text/strings.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/casemap.h"
#include "text/inplace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Calls found(start) for each match of `pattern` (lower-cased) in the
// lower-case form of s[0, n), left to right, the scan going on behind each
// match. The units that lower-case to a pattern unit p are p and its
// upper-case counterpart (the mapping is one-to-one), so candidates are the
// positions whose first and last units are of those two; with SSE2 eight
// positions are tested at once. Should checking candidates cost more than a
// few times the text's length (texts like aaaa against aaab), the rest of the
// scan runs as Knuth-Morris-Pratt, so the time stays linear.
template <typename Found>
void FindMatches(const char16_t* s, std::size_t n, std::u16string_view pattern, const char16_t* low,
                 Found&& found) {
  const std::size_t m = pattern.size();
  if (n < m) return;
  const char16_t* up = casemap::UpperTable();
  auto otherCase = [&](char16_t p) { return low[up[p]] == p ? up[p] : p; };
  const char16_t first = pattern[0], firstOther = otherCase(first);
  const char16_t last = pattern[m - 1], lastOther = otherCase(last);
  std::size_t budget = 2 * n + 64;  // units compared while checking candidates
  std::size_t i = 0;

#if defined(__SSE2__)
  const __m128i f0 = _mm_set1_epi16(static_cast<short>(first));
  const __m128i f1 = _mm_set1_epi16(static_cast<short>(firstOther));
  const __m128i l0 = _mm_set1_epi16(static_cast<short>(last));
  const __m128i l1 = _mm_set1_epi16(static_cast<short>(lastOther));
  while (i + m + 7 <= n && budget > 8 * m) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi16(a, f0), _mm_cmpeq_epi16(a, f1)),
                                      _mm_or_si128(_mm_cmpeq_epi16(b, l0), _mm_cmpeq_epi16(b, l1)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));  // two bits per position
    std::size_t next = i + 8;
    while (mask != 0) {
      const std::size_t lane = static_cast<std::size_t>(std::countr_zero(mask)) / 2;
      const std::size_t at = i + lane;
      mask &= ~(3u << (2 * lane));
      std::size_t k = 1;
      while (k + 1 < m && low[s[at + k]] == pattern[k]) ++k;
      budget -= k;
      if (k + 1 >= m) {
        found(at);
        const std::size_t after = at + m;
        if (after >= i + 8) {
          next = after;
          break;
        }
        mask &= ~0u << (2 * (after - i));
      }
    }
    i = next;
  }
#endif

  while (i + m <= n && budget >= m) {
    const char16_t c = s[i];
    if (c != first && c != firstOther) {
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k < m && low[s[i + k]] == pattern[k]) ++k;
    budget -= k;
    if (k == m) {
      found(i);
      i += m;
    } else {
      ++i;
    }
  }
  if (i + m > n) return;

  const std::vector<std::uint32_t> fail = Borders(pattern);
  std::size_t q = 0;
  for (; i < n; ++i) {
    const char16_t c = low[s[i]];
    while (q > 0 && pattern[q] != c) q = fail[q - 1];
    if (pattern[q] == c) ++q;
    if (q == m) {
      found(i + 1 - m);
      q = 0;
    }
  }
}

// Copies `count` units to `out`. Pieces of up to eight units are copied as
// one 16-byte block when both sides have that much room: the units beyond
// the piece are written over by what follows.
struct Writer {
  char16_t* out;
  char16_t* outEnd;

  void Put(const char16_t* from, const char16_t* fromEnd, std::size_t count) {
    if (count <= 8 && out + 8 <= outEnd && from + 8 <= fromEnd) {
      std::memcpy(out, from, 16);
    } else {
      std::memcpy(out, from, count * sizeof(char16_t));
    }
    out += count;
  }
};

}  // namespace

// Behind an inserted replacement the search goes on in what followed the
// match, so the matches are exactly the non-overlapping left-to-right matches
// in the original text: one scan finds them all, and the result is written
// once, into a buffer of its final size.
void ReplaceInPlace(std::u16string& text, std::u16string_view search, std::u16string_view replacement) {
  const std::size_t n = text.size();
  const std::size_t m = search.size();
  const std::size_t r = replacement.size();
  if (m == 0 || n < m) return;

  const char16_t* low = casemap::LowerTable();
  std::u16string pattern(m, u'\0');
  for (std::size_t k = 0; k < m; ++k) pattern[k] = low[search[k]];
  const char16_t* s = text.data();
  const char16_t* sEnd = s + n;
  // A short replacement is kept in a block of eight units, so it is copied
  // as one block too (this also keeps it apart from the text it may view).
  char16_t shortReplacement[8] = {};
  const char16_t* rBegin = replacement.data();
  const char16_t* rEnd = rBegin + r;
  if (r <= 8) {
    std::copy(replacement.begin(), replacement.end(), shortReplacement);
    rBegin = shortReplacement;
    rEnd = shortReplacement + 8;
  }
  std::u16string out;
  std::size_t copied = 0;  // s[0, copied) is written already
  Writer w{nullptr, nullptr};
  auto emit = [&](std::size_t start) {
    w.Put(s + copied, sEnd, start - copied);
    w.Put(rBegin, rEnd, r);
    copied = start + m;
  };

  // One pass. The result is no longer than the text when the replacement is
  // no longer than the search; otherwise the buffer grows as needed.
  bool matched = false;
  FindMatches(s, n, pattern, low, [&](std::size_t start) {
    const std::size_t need = start - copied + r;
    if (!matched) {
      matched = true;
      out.resize(r <= m ? n : n + n / 4 + need + 8);
      w = Writer{out.data(), out.data() + out.size()};
    } else if (static_cast<std::size_t>(w.outEnd - w.out) < need) {
      const std::size_t used = static_cast<std::size_t>(w.out - out.data());
      out.resize(std::max(2 * out.size(), used + need));
      w = Writer{out.data() + used, out.data() + out.size()};
    }
    emit(start);
  });
  if (!matched) return;
  const std::size_t tail = n - copied;
  if (static_cast<std::size_t>(w.outEnd - w.out) < tail) {
    const std::size_t used = static_cast<std::size_t>(w.out - out.data());
    out.resize(used + tail);
    w = Writer{out.data() + used, out.data() + out.size()};
  }
  w.Put(s + copied, sEnd, tail);
  out.resize(static_cast<std::size_t>(w.out - out.data()));
  text = std::move(out);
}

std::u16string ReplaceText(std::u16string& text, std::u16string_view search,
                           std::u16string_view replacement) {
  ReplaceInPlace(text, search, replacement);
  return text;
}

void SwapInPlace(std::u16string& text, std::u16string_view x, std::u16string_view y) {
  if (x.size() == 1 && y.size() == 1) {
    // Without branches: a unit that is a or b is flipped by a ^ b.
    const char16_t a = x[0], b = y[0];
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
  out.resize(out.size() - 2);
  return out;
}

}  // namespace corvix::text
