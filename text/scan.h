// The end of a candidate scan, shared by the search on UTF-16 units
// (ReplaceText) and the one on UTF-8 bytes (corvix-text): internal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvix::text {

// Knuth-Morris-Pratt failure function: fail[q] is the length of the longest
// proper border of pattern[0..q].
template <typename Unit>
std::vector<std::uint32_t> BorderTable(const Unit* pattern, std::size_t m) {
  std::vector<std::uint32_t> fail(m, 0);
  std::uint32_t k = 0;
  for (std::size_t q = 1; q < m; ++q) {
    while (k > 0 && pattern[k] != pattern[q]) k = fail[k - 1];
    if (pattern[k] == pattern[q]) ++k;
    fail[q] = k;
  }
  return fail;
}

// Calls found(start) for each match of folded[0, m) in s[i, n) once folded by
// `fold`, left to right, the scan going on behind each match. Places that
// begin with `first` or `firstOther` (the units that fold to folded[0]) are
// checked unit by unit while the checks cost at most `budget` units; the
// rest runs as Knuth-Morris-Pratt, so the time stays linear whatever the
// text (aaaa against aaab).
template <typename Unit, typename Fold, typename Found>
void FinishScan(const Unit* s, std::size_t n, std::size_t i, const Unit* folded, std::size_t m, Unit first,
                Unit firstOther, std::size_t budget, Fold&& fold, Found&& found) {
  while (i + m <= n && budget >= m) {
    const Unit c = s[i];
    if (c != first && c != firstOther) {
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k < m && fold(s[i + k]) == folded[k]) ++k;
    budget -= k;
    if (k == m) {
      found(i);
      i += m;
    } else {
      ++i;
    }
  }
  if (i + m > n) return;
  const std::vector<std::uint32_t> fail = BorderTable(folded, m);
  for (std::size_t q = 0; i < n; ++i) {
    const Unit c = fold(s[i]);
    while (q > 0 && folded[q] != c) q = fail[q - 1];
    if (folded[q] == c) ++q;
    if (q == m) {
      found(i + 1 - m);
      q = 0;
    }
  }
}

}  // namespace corvix::text
