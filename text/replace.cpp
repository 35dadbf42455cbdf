// The case-blind replace-all, alone (ReplaceText) or as a list of steps run
// one after the other (the decorations).
//
// Behind an inserted replacement the search goes on in what followed the
// match, so one step's matches are exactly the non-overlapping left-to-right
// matches in its input, and a step can run as a stream: given a piece of its
// input, it settles everything up to the last m - 1 units (m the search's
// length), which might begin a match that the next piece completes. Three
// parts build on that: the matcher (one step over one piece), the pipeline
// (a chain of steps over pieces that fit the core's cache, each step writing
// into a small buffer that the next one reads, so a list of steps costs one
// pass over the text's memory however many steps it has), and the outputs,
// which read the text for the pipeline and put its result where the text's
// buffer allows. Each part says what it guarantees.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "text/casemap.h"
#include "text/inplace.h"
#include "text/scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvix::text {
namespace {

constexpr std::size_t kBlock = 8192;   // units of each buffer between two steps
constexpr std::size_t kSlack = 16;     // units behind a buffer that block copies may write
constexpr std::size_t kMaxSearch = 32; // longest search of a step after the first in a chain
constexpr std::size_t kMaxChain = 16;  // steps chained in one pass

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

  FinishScan(s, n, i, pattern.data(), m, first, firstOther, budget, [low](char16_t c) { return low[c]; }, found);
}

// Copies `count` units to `out`. Pieces of up to sixteen units are copied as
// one or two 16-byte blocks when the source has that much: the units beyond
// the piece are written over by what follows (outputs have kSlack units to
// spare).
[[gnu::always_inline]] inline void Put(char16_t*& out, const char16_t* from, const char16_t* fromEnd, std::size_t count) {
  if (count <= 8 && from + 8 <= fromEnd) {
    std::memcpy(out, from, 16);
  } else if (count <= 16 && from + 16 <= fromEnd) {
    std::memcpy(out, from, 32);
  } else {
    std::memcpy(out, from, count * sizeof(char16_t));
  }
  out += count;
}

// For each 8-bit mask, the positions of its set bits, lowest first, and
// their number.
struct BitTable {
  alignas(8) std::uint8_t lanes[256][8];
  std::uint8_t count[256];
};
constexpr BitTable MakeBitTable() {
  BitTable t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (mask & (1u << bit)) t.lanes[mask][n++] = static_cast<std::uint8_t>(bit);
    t.count[mask] = static_cast<std::uint8_t>(n);
  }
  return t;
}
constexpr BitTable kBits = MakeBitTable();

// How the scan tests a probe (a unit of the search) in a unit of the text:
// the probe's unit has no other case; it and its other case differ in one
// bit; or in more.
enum class ProbeKind { kCaseless, kOneBit, kTwoUnits };

// One step, ready to run on pieces of its input.
class Matcher {
 public:
  Matcher() = default;
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // `search` must not be empty. Both texts are copied: they may be pieces of
  // the text that is rewritten.
  void Set(std::u16string_view search, std::u16string_view replacement) {
    const char16_t* low = casemap::LowerTable();
    pattern_ = Keep(search, inlinePattern_, longPattern_);
    char16_t* p = search.size() <= kInline ? inlinePattern_ : longPattern_.data();
    for (std::size_t k = 0; k < search.size(); ++k) p[k] = low[p[k]];
    // The units that lower-case to a search unit p are p and its upper-case
    // counterpart, when that maps back to p (the mapping is one-to-one).
    const char16_t* up = casemap::UpperTable();
    std::fill(std::begin(lower_), std::end(lower_), u'\0');
    std::fill(std::begin(upper_), std::end(upper_), u'\0');
    for (std::size_t k = 0; k < search.size() && k < 8; ++k) {
      lower_[k] = p[k];
      upper_[k] = low[up[p[k]]] == p[k] ? up[p[k]] : p[k];
    }
    ChooseProbes(search.size());
    // Without a border (a start that is also an end) no two matches overlap.
    borderless_ = true;
    for (std::size_t b = 1; b < search.size() && borderless_; ++b)
      borderless_ = !std::equal(p, p + b, p + search.size() - b);
    replacement_ = Keep(replacement, inlineReplacement_, longReplacement_);
    // A short replacement is also kept in a block of eight units, copied as one.
    std::fill(std::begin(shortReplacement_), std::end(shortReplacement_), u'\0');
    if (replacement.size() <= 8) std::copy(replacement.begin(), replacement.end(), shortReplacement_);
  }

  std::size_t SearchSize() const { return pattern_.size(); }
  std::size_t ReplacementSize() const { return replacement_.size(); }
  // The search, lower-cased, and the replacement as given.
  std::u16string_view Search() const { return pattern_; }
  std::u16string_view Replacement() const { return replacement_; }

  template <bool kWrite>
  std::size_t Run(const char16_t* s, std::size_t len, bool end, char16_t*& out, std::size_t& matches,
                  bool writeIfNone = true) const {
    if (pattern_.size() > 8) return RunLong<kWrite>(s, len, end, out, matches, writeIfNone);
    switch (probeKind_) {
      case ProbeKind::kCaseless: return RunShortOf<kWrite, ProbeKind::kCaseless>(s, len, end, out, matches, writeIfNone);
      case ProbeKind::kOneBit: return RunShortOf<kWrite, ProbeKind::kOneBit>(s, len, end, out, matches, writeIfNone);
      default: return RunShortOf<kWrite, ProbeKind::kTwoUnits>(s, len, end, out, matches, writeIfNone);
    }
  }

  // Settles s[0, len): writes to `out` (when kWrite) that input with every
  // match inside it replaced, up to the returned position; the units behind
  // it (fewer than the search's length) might begin a match that goes on in
  // the next piece. With `end` the whole input is settled. `matches` counts
  // the matches replaced. Without `writeIfNone`, an input without a match
  // is not written: the output is s[0, returned position) itself. Any
  // search length, any input length.
  template <bool kWrite>
  std::size_t RunLong(const char16_t* s, std::size_t len, bool end, char16_t*& out, std::size_t& matches,
                      bool writeIfNone = true) const {
    Output<kWrite> o(*this, s, len, out, writeIfNone);
    FindMatches(s, len, pattern_, casemap::LowerTable(), [&](std::size_t at) { o.Replace(at); });
    return o.Settle(end, matches);
  }

  template <bool kWrite, ProbeKind kKind>
  std::size_t RunShortOf(const char16_t* s, std::size_t len, bool end, char16_t*& out, std::size_t& matches,
                         bool writeIfNone) const {
    switch (pattern_.size()) {
      case 1: return RunShort<1, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
      case 2: return RunShort<2, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
      case 3: return RunShort<3, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
      case 4: return RunShort<4, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
      case 5: return RunShort<5, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
      case 6: return RunShort<6, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
      case 7: return RunShort<7, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
      default: return RunShort<8, kWrite, kKind>(s, len, end, out, matches, writeIfNone);
    }
  }

  // The same for searches of M <= 8 units and inputs of at most kRunMax
  // units (the pieces of a chain). First the candidates: positions whose
  // units at the two probes (ChooseProbes) are of the two that lower-case
  // to the search's units there, their places listed eight at a time
  // without a branch; one comparison tests each probe unless its unit and
  // the other case differ in more than one bit (ProbeKind). Then each
  // candidate is checked whole, with one comparison of eight units, and
  // replaced unless an earlier match covers it (only a search that overlaps
  // itself can have such candidates).
  template <std::size_t M, bool kWrite, ProbeKind kKind>
  std::size_t RunShort(const char16_t* s, std::size_t len, bool end, char16_t*& out, std::size_t& matches,
                       bool writeIfNone) const {
    std::uint16_t at[kRunMax + 8];
    std::size_t candidates = 0;
    std::size_t i = 0;
    const char16_t* low = casemap::LowerTable();
#if defined(__SSE2__)
    const std::size_t pa = probeA_, pb = probeB_;
    // With kOneBit a probe's two units differ in one bit (a letter and its
    // capital mostly do): with that bit set in both, one comparison finds
    // either.
    constexpr bool kOneBit = kKind == ProbeKind::kOneBit;
    const char16_t foldA = kOneBit ? lower_[pa] ^ upper_[pa] : 0, foldB = kOneBit ? lower_[pb] ^ upper_[pb] : 0;
    const __m128i fa = _mm_set1_epi16(static_cast<short>(foldA));
    const __m128i fb = _mm_set1_epi16(static_cast<short>(foldB));
    const __m128i f0 = _mm_set1_epi16(static_cast<short>(lower_[pa] | foldA));
    const __m128i f1 = _mm_set1_epi16(static_cast<short>(upper_[pa]));
    const __m128i l0 = _mm_set1_epi16(static_cast<short>(lower_[pb] | foldB));
    const __m128i l1 = _mm_set1_epi16(static_cast<short>(upper_[pb]));
    // Eight positions: all lanes set where the unit at the first probe
    // fits; where also the one at the second.
    const auto first = [&](std::size_t p) __attribute__((always_inline)) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + pa));
      if constexpr (kKind == ProbeKind::kCaseless) return _mm_cmpeq_epi16(a, f0);
      if constexpr (kOneBit) return _mm_cmpeq_epi16(_mm_or_si128(a, fa), f0);
      return _mm_or_si128(_mm_cmpeq_epi16(a, f0), _mm_cmpeq_epi16(a, f1));
    };
    const auto both = [&](__m128i hit, std::size_t p) __attribute__((always_inline)) {
      if constexpr (M > 1) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + pb));
        __m128i second;
        if constexpr (kKind == ProbeKind::kCaseless) {
          second = _mm_cmpeq_epi16(b, l0);
        } else if constexpr (kOneBit) {
          second = _mm_cmpeq_epi16(_mm_or_si128(b, fb), l0);
        } else {
          second = _mm_or_si128(_mm_cmpeq_epi16(b, l0), _mm_cmpeq_epi16(b, l1));
        }
        hit = _mm_and_si128(hit, second);
      }
      return hit;
    };
    const auto hits = [&](std::size_t p) __attribute__((always_inline)) { return both(first(p), p); };
    // Adds the places of the set bits of `bits` (positions p to p + 7).
    const auto list = [&](unsigned bits, std::size_t p) __attribute__((always_inline)) {
      const __m128i lanes = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBits.lanes[bits])), _mm_setzero_si128());
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + candidates),
                       _mm_add_epi16(lanes, _mm_set1_epi16(static_cast<short>(p))));
      candidates += kBits.count[bits];
    };
    // Thirty-two positions at a time, passed over at once when none is a
    // candidate: first by the first probe alone (the rarer unit), while at
    // most half of the groups have that unit; then by both, while at most
    // half have a candidate. Where most do (a search of common units),
    // eight at a time without a branch, which would often go the wrong way.
    const auto listGroup = [&](__m128i low16, __m128i high16, std::size_t p) __attribute__((always_inline)) {
      const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(low16));
      const unsigned more = static_cast<unsigned>(_mm_movemask_epi8(high16));
      list(bits & 0xFF, p);
      list(bits >> 8, p + 8);
      list(more & 0xFF, p + 16);
      list(more >> 8, p + 24);
    };
    // Units without another case (strokes, blanks, punctuation) are looked
    // for sixteen positions at a time, passed over at once when none is a
    // candidate, however many are: in text art they often are.
    for (; kKind == ProbeKind::kCaseless && i + M + 15 <= len; i += 16) {
      const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hits(i), hits(i + 8))));
      if (bits == 0) continue;
      list(bits & 0xFF, i);
      list(bits >> 8, i + 8);
    }
    for (std::size_t groups = 0, busy = 0; i + M + 31 <= len; i += 32) {
      if (++groups > 8 && 2 * busy > groups) break;
      const __m128i a0 = first(i), a1 = first(i + 8), a2 = first(i + 16), a3 = first(i + 24);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(a2, a3))) == 0) continue;
      ++busy;
      listGroup(_mm_packs_epi16(both(a0, i), both(a1, i + 8)), _mm_packs_epi16(both(a2, i + 16), both(a3, i + 24)), i);
    }
    for (std::size_t groups = 0, busy = 0; M > 1 && i + M + 31 <= len; i += 32) {
      if (++groups > 8 && 2 * busy > groups) break;
      const __m128i low16 = _mm_packs_epi16(hits(i), hits(i + 8));
      const __m128i high16 = _mm_packs_epi16(hits(i + 16), hits(i + 24));
      if (_mm_movemask_epi8(_mm_or_si128(low16, high16)) == 0) continue;
      ++busy;
      listGroup(low16, high16, i);
    }
    for (; i + M + 7 <= len; i += 8) {
      const __m128i hit = hits(i);
      list(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hit, hit))) & 0xFF, i);
    }
    __m128i whole0 = _mm_setzero_si128(), whole1 = _mm_setzero_si128();
    if constexpr (M > 2) {
      whole0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower_));
      whole1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper_));
    }
    constexpr unsigned kWhole = (1u << (2 * M)) - 1;
#endif
    const std::size_t simdEnd = i;
    for (; i + M <= len; ++i) {
      const char16_t c = s[i];
      if (c == lower_[0] || c == upper_[0]) at[candidates++] = static_cast<std::uint16_t>(i);
    }

    Output<kWrite> o(*this, s, len, out, writeIfNone);
    for (std::size_t c = 0; c < candidates; ++c) {
      const std::size_t p = at[c];
      if (!borderless_ && p < o.Copied()) continue;
      bool whole;
      if constexpr (M <= 2) {
        whole = M == 1 || p < simdEnd || Whole<M>(s + p, low);  // the scan checked both ends
      } else {
#if defined(__SSE2__)
        if (p + 8 <= len) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
          const __m128i eq = _mm_or_si128(_mm_cmpeq_epi16(v, whole0), _mm_cmpeq_epi16(v, whole1));
          whole = (static_cast<unsigned>(_mm_movemask_epi8(eq)) & kWhole) == kWhole;
        } else {
          whole = Whole<M>(s + p, low);
        }
#else
        whole = Whole<M>(s + p, low);
#endif
      }
      if (whole) o.Replace(p);
    }
    return o.Settle(end, matches);
  }

  static constexpr std::size_t kRunMax = kBlock + 2 * kMaxSearch;

 private:
  static constexpr std::size_t kInline = 32;

  // How often a unit (lower-cased) is met in chat text, roughly: blanks and
  // the common letters of English high, the rare ones and digits low, all
  // other units alike (strokes are common in text art, rare elsewhere).
  // Only the scan's speed depends on it.
  static int Commonness(char16_t c) {
    static constexpr unsigned char kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                                   67, 75, 19, 1, 60, 63, 91, 28, 10, 24, 2, 20, 1};
    if (c >= u'a' && c <= u'z') return kLetters[c - u'a'];
    if (c == u' ') return 150;
    if (c == u'.' || c == u',') return 30;
    if (c == u'\r' || c == u'\n') return 20;
    if (c >= u'0' && c <= u'9') return 10;
    return 5;
  }

  // The two positions of a short search whose units the scan looks for:
  // the pair least common in text, the first and last unless another pair
  // is rarer, the rarer of the two first. For one or two units, all of them.
  void ChooseProbes(std::size_t m) {
    probeA_ = 0;
    probeB_ = m <= 8 ? m - 1 : 0;
    if (m > 2 && m <= 8) {
      int best = Commonness(lower_[0]) + Commonness(lower_[m - 1]);
      for (std::size_t a = 0; a < m; ++a)
        for (std::size_t b = a + 1; b < m; ++b)
          if (Commonness(lower_[a]) + Commonness(lower_[b]) < best) {
            best = Commonness(lower_[a]) + Commonness(lower_[b]);
            probeA_ = a;
            probeB_ = b;
          }
      // The rarer of the two is looked for first.
      if (Commonness(lower_[probeB_]) < Commonness(lower_[probeA_])) std::swap(probeA_, probeB_);
    }
    const auto oneBit = [&](std::size_t k) {
      return lower_[k] == upper_[k] || std::has_single_bit(static_cast<unsigned>(lower_[k] ^ upper_[k]));
    };
    probeKind_ = lower_[probeA_] == upper_[probeA_] && lower_[probeB_] == upper_[probeB_] ? ProbeKind::kCaseless
                 : oneBit(probeA_) && oneBit(probeB_)                                      ? ProbeKind::kOneBit
                                                                                           : ProbeKind::kTwoUnits;
  }

  // The writing side of a run over s[0, len): what lies between matches is
  // copied and each match is replaced (when kWrite), then the input is
  // settled up to where a match might still begin.
  template <bool kWrite>
  class Output {
   public:
    Output(const Matcher& step, const char16_t* s, std::size_t len, char16_t*& out, bool writeIfNone)
        : s_(s), len_(len), m_(step.pattern_.size()), r_(step.replacement_.size()), out_(out), w_(out),
          writeIfNone_(writeIfNone) {
      rBegin_ = r_ <= 8 ? step.shortReplacement_ : step.replacement_.data();
      rEnd_ = r_ <= 8 ? step.shortReplacement_ + 8 : rBegin_ + r_;
    }

    // s[0, Copied()) is settled.
    std::size_t Copied() const { return copied_; }

    // A match at `at`, not before Copied().
    [[gnu::always_inline]] void Replace(std::size_t at) {
      if constexpr (kWrite) {
        Piece(at - copied_);
        Put(w_, rBegin_, rEnd_, r_);
      }
      copied_ = at + m_;
      ++found_;
    }

    // Copies the rest that is settled: all of it with `end`, else all but
    // the last m - 1 units behind the last match (nothing, when there was
    // no match and nothing need be written then). Returns the settled
    // length and adds the matches replaced to `matches`.
    std::size_t Settle(bool end, std::size_t& matches) {
      matches += found_;
      const std::size_t settled = end ? len_ : std::max(copied_, len_ + 1 > m_ ? len_ + 1 - m_ : 0);
      if constexpr (kWrite) {
        if (found_ == 0 && !writeIfNone_) return settled;
        Piece(settled - copied_);
        out_ = w_;
      }
      return settled;
    }

   private:
    // The input from Copied() on, `count` units of it.
    [[gnu::always_inline]] void Piece(std::size_t count) { Put(w_, s_ + copied_, s_ + len_, count); }

    const char16_t* s_;
    std::size_t len_, m_, r_;
    const char16_t* rBegin_;
    const char16_t* rEnd_;
    char16_t*& out_;
    char16_t* w_;  // out_ as it goes, kept apart so that it can stay in a register
    bool writeIfNone_;
    std::size_t copied_ = 0, found_ = 0;
  };

  // Whether s[0, M) lower-cases to the search.
  template <std::size_t M>
  bool Whole(const char16_t* s, const char16_t* low) const {
    for (std::size_t k = 0; k < M; ++k)
      if (low[s[k]] != pattern_[k]) return false;
    return true;
  }

  static std::u16string_view Keep(std::u16string_view from, char16_t* small, std::u16string& large) {
    if (from.size() <= kInline) {
      std::copy(from.begin(), from.end(), small);
      return {small, from.size()};
    }
    large.assign(from.data(), from.size());
    return large;
  }

  char16_t inlinePattern_[kInline] = {};
  char16_t inlineReplacement_[kInline] = {};
  char16_t shortReplacement_[8] = {};
  alignas(16) char16_t lower_[8] = {};
  alignas(16) char16_t upper_[8] = {};
  bool borderless_ = true;
  std::size_t probeA_ = 0, probeB_ = 0;  // the positions the scan tests, the rarer unit's first
  ProbeKind probeKind_ = ProbeKind::kTwoUnits;
  std::u16string longPattern_, longReplacement_;
  std::u16string_view pattern_, replacement_;
};

// The units of the text read per round, such that no step's output can
// overflow its buffer; 0 when no useful size does.
std::size_t PieceSize(const Matcher* steps, std::size_t count) {
  for (std::size_t piece = kBlock; piece >= 64; piece /= 2) {
    std::size_t in = piece + steps[0].SearchSize();  // units a step reads, at most
    bool fits = true;
    for (std::size_t j = 0; j < count && fits; ++j) {
      const std::size_t m = steps[j].SearchSize(), r = steps[j].ReplacementSize();
      const std::size_t out = in + (r > m ? (in / m) * (r - m) : 0);
      const std::size_t carried = j + 1 < count ? steps[j + 1].SearchSize() : 0;
      fits = out + carried <= kBlock;
      in = out + carried;
    }
    if (fits) return piece;
  }
  return 0;
}

// A chain's pipeline: the steps over a text that comes in pieces (rounds).
// Guarantees: the outputs of a round's last step, joined over all rounds,
// are the chain's result on the joined pieces, wherever they were cut; each
// step after the first keeps back (carries to the next round) the few units
// that might begin a match, the first step tells how much of its input it
// settled, and the caller hands the rest again with the next round. Its
// buffers hold what a round of PieceSize new units makes.
//
// A step after the first that matches nothing in a round writes nothing:
// the units it carried from the last round go in front of its input, in the
// room kept ahead of each buffer's output for that, and its input is its
// output. So a step costs one scan of its input where it matches nothing.
struct Pipeline {
  static constexpr std::size_t kAhead = kMaxChain * kMaxSearch;  // room in front of each buffer's output
  alignas(16) char16_t buffers[2][kAhead + kBlock + kSlack];
  char16_t carry[kMaxChain][kMaxSearch];  // unsettled input of each step after the first
  std::size_t carried[kMaxChain] = {};

  // One round: in[0, len) through the `count` steps, everything settled
  // with `end`. Leaves the last step's output in in[0, len) (in one of the
  // buffers; with kCount only its length), adds the matches of all steps to
  // `total` and returns how much of its input the first step settled.
  template <bool kCount>
  std::size_t Round(const Matcher* steps, std::size_t count, const char16_t*& in, std::size_t& len, bool end,
                    std::size_t& total) {
    std::size_t first = 0;
    int holds = -1;           // the buffer that holds the step's input; -1 before the first step
    char16_t* from = nullptr;  // the input, when in a buffer
    for (std::size_t j = 0; j < count; ++j) {
      const Matcher& step = steps[j];
      const bool last = j + 1 == count;
      const int to = holds == 0 ? 1 : 0;
      char16_t* o = buffers[to] + kAhead;
      const std::size_t front = last ? 0 : carried[j + 1];
      char16_t* w = o + front;
      std::size_t matches = 0;
      std::size_t settled;
      std::size_t produced;
      if (kCount && last) {
        settled = step.Run<false>(in, len, end, w, matches);
        produced = settled + matches * step.ReplacementSize() - matches * step.SearchSize();
      } else {
        settled = step.Run<true>(in, len, end, w, matches, holds < 0);
        produced = static_cast<std::size_t>(w - o) - front;
      }
      total += matches;
      if (j == 0) {
        first = settled;
      } else {
        carried[j] = len - settled;
        std::memcpy(carry[j], in + settled, carried[j] * sizeof(char16_t));
      }
      if (matches == 0 && holds >= 0 && !(kCount && last)) {
        // Nothing written: the output is the carried units and the input settled.
        from -= front;
        if (front != 0) std::memcpy(from, carry[j + 1], front * sizeof(char16_t));
        in = from;
        len = front + settled;
        continue;
      }
      if (front != 0) std::memcpy(o, carry[j + 1], front * sizeof(char16_t));
      holds = to;
      from = o;
      in = o;
      len = front + produced;
    }
    return first;
  }
};

// Runs `count` chained steps over the text that `output` reads, in rounds of
// `piece` new units, each round's final output going to `output`.
template <typename Output>
void RunChain(const Matcher* steps, std::size_t count, std::size_t piece, Output& output) {
  Pipeline pipe;
  bool end = false;
  while (!end) {
    std::size_t len = 0;
    const char16_t* in = output.Next(piece, len, end);
    std::size_t matches = 0;
    const std::size_t settled = pipe.Round<Output::kCountOnly>(steps, count, in, len, end, matches);
    output.Take(settled, in, len, matches != 0);
  }
}

// ---- Where a chain's final output goes. Each kind reads the text for the
// pipeline (Next: the input not yet settled and `piece` new units, `end` at
// the text's end), takes each round's output (Take: how much input the
// first step settled, the output, whether a step matched) and tells what
// came out (Done).

struct Outcome {
  std::size_t length = 0;  // of the output
  std::size_t lead = 0;    // the most the output ran ahead of the input settled
  bool matched = false;
};

// What all kinds share: the reading of src[0, n), src being the text until
// it is moved up; src[taken, read) has been handed to the first step and not
// yet settled.
class ChainOutput {
 public:
  explicit ChainOutput(std::u16string& text) : text_(text), n_(text.size()), src_(text.data()) {}
  const Outcome& Done() const { return outcome_; }

 protected:
  const char16_t* Advance(std::size_t piece, std::size_t& len, bool& end) {
    read_ = std::min(n_, read_ + piece);
    end = read_ == n_;
    len = read_ - taken_;
    return src_ + taken_;
  }
  void Settled(std::size_t settled, bool matched) {
    taken_ += settled;
    outcome_.matched = outcome_.matched || matched;
  }
  void Counted(std::size_t len) {
    outcome_.length += len;
    if (outcome_.length > taken_) outcome_.lead = std::max(outcome_.lead, outcome_.length - taken_);
  }

  std::u16string& text_;
  const std::size_t n_;
  const char16_t* src_;
  std::size_t taken_ = 0, read_ = 0;
  Outcome outcome_;
};

// Nowhere: only the output's length and lead are counted; the text is left
// as it is.
class CountOnly : public ChainOutput {
 public:
  static constexpr bool kCountOnly = true;
  using ChainOutput::ChainOutput;
  const char16_t* Next(std::size_t piece, std::size_t& len, bool& end) { return Advance(piece, len, end); }
  void Take(std::size_t settled, const char16_t*, std::size_t len, bool matched) {
    Settled(settled, matched);
    Counted(len);
  }
};

// Appended to another string; the text is left as it is.
class AppendTo : public ChainOutput {
 public:
  static constexpr bool kCountOnly = false;
  AppendTo(std::u16string& text, std::u16string& to) : ChainOutput(text), to_(to) {}
  const char16_t* Next(std::size_t piece, std::size_t& len, bool& end) { return Advance(piece, len, end); }
  void Take(std::size_t settled, const char16_t* out, std::size_t len, bool matched) {
    Settled(settled, matched);
    to_.append(out, len);
    Counted(len);
  }

 private:
  std::u16string& to_;
};

constexpr std::size_t kAsideMax = std::size_t{1} << 22;   // units kept aside while the output runs ahead, at most
constexpr std::size_t kLeadSeen = 1024;                   // a lead from which its rate tells how far it will go
constexpr std::size_t kAsideFrom = std::size_t{1} << 21;  // units of a text too big for the cache

// Input that the output is about to overwrite, kept in order until it is
// read: a ring, so that what it holds stays put and only as much memory as
// it holds is in use. Reads of up to `longestRead` units come out whole: a
// read that wraps is completed behind the ring's end.
class Aside {
 public:
  explicit Aside(std::size_t longestRead) : longestRead_(longestRead) {}

  // Keeps from[0, count) behind what it holds; false, keeping nothing more,
  // when there is no memory for it.
  bool Push(const char16_t* from, std::size_t count) {
    if (size_ + count > capacity_ && !Grow(size_ + count)) return false;
    std::size_t tail = head_ + size_;
    if (tail >= capacity_) tail -= capacity_;
    const std::size_t first = std::min(count, capacity_ - tail);
    std::memcpy(ring_.get() + tail, from, first * sizeof(char16_t));
    std::memcpy(ring_.get(), from + first, (count - first) * sizeof(char16_t));
    size_ += count;
    return true;
  }

  // The first `count` units it holds (at most longestRead), in one piece.
  const char16_t* Front(std::size_t count) {
    if (head_ + count > capacity_)
      std::memcpy(ring_.get() + capacity_, ring_.get(), (head_ + count - capacity_) * sizeof(char16_t));
    return ring_.get() + head_;
  }

  void Pop(std::size_t count) {
    head_ += count;
    if (head_ >= capacity_) head_ -= capacity_;
    size_ -= count;
  }

  // Copies all it holds to `to`, and lets it go.
  void MoveTo(char16_t* to) {
    CopyTo(to);
    *this = Aside(longestRead_);
  }

  // Once it has to grow, it grows to at least `units`, the most it is
  // expected to hold: allocated once or twice, not at every doubling, so
  // that it does not come fresh from the system (its pages faulted in) a
  // dozen times per text. It is allocated twice at most: a push that would
  // need a third is refused, as for want of memory.
  void Expect(std::size_t units) { expected_ = units; }

 private:
  bool Grow(std::size_t least) {
    if (allocations_ == 2) return false;
    const std::size_t capacity = std::max({least, 2 * capacity_, expected_, std::size_t{4} * kBlock});
    std::unique_ptr<char16_t[]> ring(new (std::nothrow) char16_t[capacity + longestRead_]);
    if (!ring) return false;
    ++allocations_;
    CopyTo(ring.get());
    ring_ = std::move(ring);
    capacity_ = capacity;
    head_ = 0;
    return true;
  }

  // Copies all it holds to `to`, in order.
  void CopyTo(char16_t* to) const {
    if (size_ == 0) return;
    const std::size_t first = std::min(size_, capacity_ - head_);
    std::memcpy(to, ring_.get() + head_, first * sizeof(char16_t));
    std::memcpy(to + first, ring_.get(), (size_ - first) * sizeof(char16_t));
  }

  std::unique_ptr<char16_t[]> ring_;
  std::size_t capacity_ = 0, head_ = 0, size_ = 0, expected_ = 0, longestRead_;
  int allocations_ = 0;
};

// Over the text from its start, in its own buffer, which must have room
// for the whole output and for `shift` units behind the text: the most the
// output can run ahead of the input (0 when no step lengthens the text,
// when the output never reaches the input still to be read). Until the
// first match the output is the text as it stands, so nothing is written.
// Input the output is about to overwrite is first copied into the ring and
// read from there; the ring holds only the input between the output and the
// reading, so while the output leads by little it stays in the cache and the
// text's memory is passed over once. When keeping input aside would cost
// more (a text that fits the cache, a ring beyond what the last cache level
// holds beside the text streaming through or that the output at its rate
// so far would make so, a ring that cannot grow), the rest of the input
// moves up once, by `shift`, and is read from there. The buffer is never
// reallocated.
class OverText : public ChainOutput {
 public:
  static constexpr bool kCountOnly = false;
  OverText(std::u16string& text, std::size_t longestRead, std::size_t shift)
      : ChainOutput(text), aside_(longestRead), shift_(shift) {}

  const char16_t* Next(std::size_t piece, std::size_t& len, bool& end) {
    Advance(piece, len, end);
    fromAside_ = false;
    // How far the output has run ahead, and how far it would at the end at
    // the same rate.
    const std::size_t lead = outcome_.length > taken_ ? outcome_.length - taken_ : 0;
    // A text that fits the cache moves at once: that costs less than
    // passing its input through the aside.
    const bool farAhead = n_ < kAsideFrom || savedEnd_ > taken_ + kAsideMax ||
                          (lead >= kLeadSeen && std::uint64_t{lead} * n_ > std::uint64_t{kAsideMax} * taken_);
    // The lead at the end at the rate seen so far, with a quarter to spare.
    if (lead >= kLeadSeen && taken_ != 0)
      aside_.Expect(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::uint64_t{lead} * n_ / taken_ / 4 * 5, 2 * kAsideMax)));
    if (farAhead && savedEnd_ > taken_) MoveUp();
    if (savedEnd_ > taken_) {
      // The round's input begins aside: the rest joins it there, so that
      // it reads as one piece; when the aside cannot grow, the text moves up.
      if (read_ > savedEnd_ && !aside_.Push(src_ + savedEnd_, read_ - savedEnd_)) {
        MoveUp();
      } else {
        savedEnd_ = std::max(savedEnd_, read_);
        fromAside_ = true;
        return aside_.Front(len);
      }
    }
    return src_ + taken_;
  }

  void Take(std::size_t settled, const char16_t* out, std::size_t len, bool matched) {
    Settled(settled, matched);
    if (fromAside_) aside_.Pop(settled);
    if (outcome_.matched) {
      const std::size_t at = outcome_.length;
      // Input the output is about to reach goes aside first.
      const std::size_t reach = std::min(n_, at + len);
      if (src_ == text_.data() && reach > taken_ && reach > savedEnd_) {
        savedEnd_ = std::max(savedEnd_, taken_);  // the aside is empty unless savedEnd is beyond `taken`
        if (aside_.Push(src_ + savedEnd_, reach - savedEnd_)) {
          savedEnd_ = reach;
        } else {
          MoveUp();
        }
      }
      const std::size_t inside = std::min(len, text_.size() - std::min(text_.size(), at));
      std::memcpy(text_.data() + at, out, inside * sizeof(char16_t));
      if (inside < len) {
        const bool moved = src_ != text_.data();
        text_.append(out + inside, len - inside);  // within the buffer: it stays where it is
        src_ = moved ? src_ : text_.data();
      }
    }
    Counted(len);
  }

 private:
  // Moves the input not yet settled up by `shift`, where it is read from
  // then on (what is aside goes back in its place), so that the output no
  // longer reaches it. Within the buffer throughout: the text stays where
  // it is.
  void MoveUp() {
    savedEnd_ = std::max(savedEnd_, taken_);
    if (savedEnd_ + shift_ >= text_.size()) {
      // The units between the output and the moved input are set here
      // only to make them part of the text; the output overwrites them.
      text_.resize(savedEnd_ + shift_);
      text_.append(text_.data() + savedEnd_, n_ - savedEnd_);
    } else {
      // The output has not reached the end of the text (the output is
      // at most `shift` ahead of the input).
      text_.append(text_.data() + n_ - shift_, shift_);
      std::memmove(text_.data() + savedEnd_ + shift_, text_.data() + savedEnd_,
                   (n_ - shift_ - savedEnd_) * sizeof(char16_t));
    }
    char16_t* p = text_.data();
    aside_.MoveTo(p + taken_ + shift_);
    src_ = p + shift_;
    savedEnd_ = 0;
    shift_ = 0;
  }

  Aside aside_;
  std::size_t shift_;
  // The input from `taken` up to savedEnd, when that is beyond it, is no
  // longer (or soon not) in the text but in the aside.
  std::size_t savedEnd_ = 0;
  bool fromAside_ = false;  // this round's input is read from the aside
};

// The longest output the chained steps can make of n units: each step that
// lengthens the text does so at most once per search's length.
// Steps that each search one unit, where no step's unit is in an earlier
// step's replacement, replace every unit of the text at most once: the text
// grows at most by the longest replacement's factor.
std::size_t Bound(const Matcher* steps, std::size_t count, std::size_t n) {
  const char16_t* low = casemap::LowerTable();
  bool once = true;
  std::size_t longest = 1;
  for (std::size_t j = 0; j < count && once; ++j) {
    once = steps[j].SearchSize() == 1;
    for (std::size_t k = 0; k < j && once; ++k)
      for (char16_t c : steps[k].Replacement()) once = once && low[c] != steps[j].Search()[0];
    longest = std::max(longest, steps[j].ReplacementSize());
  }
  if (once) return n * longest;
  for (std::size_t j = 0; j < count; ++j) {
    const std::size_t m = steps[j].SearchSize(), r = steps[j].ReplacementSize();
    if (r > m) n += n / m * (r - m);
  }
  return n;
}

// Runs the chained steps on `text`, in place where its buffer allows. The
// room for the result and the most the output can run ahead of the input
// come from the bound, unless that is more than twice the text, when a first
// run counts them; the output goes over the text when its buffer has that
// room, else into a new string of the result's size.
void RunInPlace(std::u16string& text, const Matcher* steps, std::size_t count, std::size_t piece) {
  const std::size_t n = text.size();
  const std::size_t bound = Bound(steps, count, n);
  std::size_t room = bound, lead = bound - n;
  if (bound - n > n) {
    CountOnly counted(text);
    RunChain(steps, count, piece, counted);
    if (!counted.Done().matched) return;
    room = counted.Done().length;
    lead = counted.Done().lead;
  }
  if (room <= text.capacity() && n + lead <= text.capacity()) {
    OverText over(text, piece + steps[0].SearchSize(), lead);
    RunChain(steps, count, piece, over);
    if (over.Done().matched) text.resize(over.Done().length);
  } else {
    std::u16string out;
    out.reserve(room);
    AppendTo append(text, out);
    RunChain(steps, count, piece, append);
    if (append.Done().matched) text.swap(out);
  }
}

// A replacement too long for the buffers between steps (hundreds of times
// the search): the result is written into a buffer of its counted size, then
// copied into the text.
void ReplaceAlone(std::u16string& text, const Matcher& step) {
  std::size_t matches = 0;
  char16_t* none = nullptr;
  step.RunLong<false>(text.data(), text.size(), true, none, matches);
  if (matches == 0) return;
  const std::size_t length = text.size() + matches * step.ReplacementSize() - matches * step.SearchSize();
  std::unique_ptr<char16_t[]> out(new char16_t[length + kSlack]);
  char16_t* w = out.get();
  matches = 0;
  step.RunLong<true>(text.data(), text.size(), true, w, matches);
  text.assign(out.get(), length);
}

void RunSteps(std::u16string& text, const Matcher* steps, std::size_t count);

constexpr std::size_t kDenseGap = 32;

// One step over the text in its own buffer, each round's output written
// straight into the buffer: the text's memory is read once and written once.
// Gives what RunInPlace gives; false, the text untouched, for a step that
// lengthens the text when the buffer has no room for even one match.
//
// Until the round with the first match nothing is written. From there on
// the input [i, n) is read in rounds of up to `window` units, the output
// written from o on. Input that a round's output may reach is first put
// aside (the units [i, j) are there, in order) and the round reads it from
// there; where the output lags behind the input far enough, the round
// reads the text itself. The input not yet aside, [j, n), stands at
// text[j + shift, n + shift): once the aside would grow too big for the
// cache (the output far ahead), or at once for a text that fits it, it all
// moves up by the buffer's spare room, once, and the output no longer
// reaches it. Near the text's end, and where matches are dense, a round
// writes into a buffer of its own, copied in when it fits; when the result
// outgrows the buffer, the rest is replaced on its own and appended.
bool ReplaceOneInPlace(std::u16string& text, const Matcher& step) {
  const std::size_t n = text.size(), m = step.SearchSize(), r = step.ReplacementSize();
  const std::size_t capacity = text.capacity();
  if (r > m && capacity < n + (r - m)) return false;
  const std::size_t window = kBlock + m - 1;
  // The most a round's output covers: its input, what the matches inside add,
  // and what the block copies write behind it.
  const std::size_t outBound = window + (r > m ? window / m * (r - m) : 0) + kSlack;

  std::size_t i = 0;
  for (char16_t* none = nullptr;;) {
    const std::size_t len = std::min(window, n - i);
    std::size_t matches = 0;
    const std::size_t settled = step.Run<false>(text.data() + i, len, i + len == n, none, matches);
    if (matches != 0) break;
    if (i + len == n) return true;
    i += settled;
  }

  std::size_t o = i, j = i, shift = 0;
  Aside aside(window);
  std::unique_ptr<char16_t[]> spill;
  bool dense = false;  // the last round found a match every kDenseGap units or more often

  // The output so far, then what the rest of the input makes on its own.
  const auto appendRest = [&](const char16_t* produced, std::size_t count) {
    std::u16string rest(n - i, u'\0');
    aside.MoveTo(rest.data());
    std::memcpy(rest.data() + (j - i), text.data() + j + shift, (n - j) * sizeof(char16_t));
    text.resize(o);
    text.append(produced, count);
    RunSteps(rest, &step, 1);
    text.append(rest);
  };

  const auto moveUp = [&] {
    const std::size_t spare = capacity - n;
    if (n - j >= spare) {
      text.append(text.data() + n - spare, spare);
      std::memmove(text.data() + j + spare, text.data() + j, (n - spare - j) * sizeof(char16_t));
    } else {
      text.resize(j + spare);
      text.append(text.data() + j, n - j);
    }
    aside.MoveTo(text.data() + i + spare);
    j = i;
    shift = spare;
  };

  for (;;) {
    // How far the output has run ahead, and how far it would at the end at
    // the same rate; the aside is sized for that, with a quarter to spare.
    // The text moves up when the aside would outgrow what the last cache
    // level holds beside the text streaming through, or at once when the
    // text fits the cache: that costs less than putting its input aside.
    const std::size_t lead = o > i ? o - i : 0;
    if (lead >= kLeadSeen && i != 0)
      aside.Expect(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::uint64_t{lead} * n / i / 4 * 5, 2 * kAsideMax)));
    const bool farAhead =
        n < kAsideFrom || (lead >= kLeadSeen && std::uint64_t{lead} * n > std::uint64_t{kAsideMax} * i);
    if (r > m && shift == 0 && farAhead && j < n && capacity - n >= lead + outBound) moveUp();
    const std::size_t top = std::min(n, i + window);
    // Many matches make many short copies, which cost less into a buffer
    // the cache holds, copied on as one; so does output beyond the text's
    // end, appended then.
    const bool direct = o + outBound <= text.size() && !dense;
    if (!direct && !spill) spill.reset(new char16_t[outBound]);
    // Output copied on from that buffer by a step that does not lengthen
    // the text covers only input already settled: the round reads the
    // text itself (what is aside goes back in its place first).
    const bool behind = r <= m && !direct;
    if (behind && j > i) {
      aside.MoveTo(text.data() + i + shift);
      j = i;
    }
    const std::size_t reach = o + outBound > shift ? std::min(n, o + outBound - shift) : 0;
    const bool staged = !behind && (j > i || reach > i);
    if (staged) {
      const std::size_t upto = std::max({j, reach, top});
      if (!aside.Push(text.data() + j + shift, upto - j)) {
        appendRest(nullptr, 0);
        return true;
      }
      j = upto;
    }
    char16_t* const to = direct ? text.data() + o : spill.get();
    char16_t* w = to;
    const char16_t* in = staged ? aside.Front(top - i) : text.data() + i + shift;
    std::size_t matches = 0;
    const std::size_t settled = step.Run<true>(in, top - i, top == n, w, matches);
    const std::size_t produced = static_cast<std::size_t>(w - to);
    if (staged) aside.Pop(settled);
    i += settled;
    j = std::max(j, i);
    dense = matches > window / kDenseGap;
    if (!direct) {
      if (o + produced > capacity) {
        appendRest(spill.get(), produced);
        return true;
      }
      // What goes beyond the text's end is appended (within the buffer).
      const std::size_t inside = std::min(produced, text.size() - o);
      std::memcpy(text.data() + o, spill.get(), inside * sizeof(char16_t));
      text.append(spill.get() + inside, produced - inside);
    }
    o += produced;
    if (top == n && i == n) break;
  }
  text.resize(o);
  return true;
}

void RunSteps(std::u16string& text, const Matcher* steps, std::size_t count) {
  if (text.empty() || count == 0) return;
  const std::size_t piece = PieceSize(steps, count);
  if (piece != 0) {
    if (count == 1 && ReplaceOneInPlace(text, steps[0])) return;
    RunInPlace(text, steps, count, piece);
  } else if (count > 1) {
    for (std::size_t j = 0; j < count; ++j) RunSteps(text, steps + j, 1);
  } else {
    ReplaceAlone(text, steps[0]);
  }
}

// The non-empty steps in chains of up to kMaxChain, each one's steps
// run together; a long search can only head a chain. f(chain, count) for
// each chain in order (the last may be empty).
template <typename F>
void ForEachChain(std::span<const Step> steps, F&& f) {
  std::array<Step, kMaxChain> chain;
  std::size_t count = 0;
  for (const Step& step : steps) {
    if (step.search.empty()) continue;
    if (count == kMaxChain || (count > 0 && step.search.size() > kMaxSearch)) {
      f(chain.data(), count);
      count = 0;
    }
    chain[count++] = step;
  }
  f(chain.data(), count);
}

}  // namespace

std::vector<std::uint32_t> Borders(std::u16string_view pattern) {
  return BorderTable(pattern.data(), pattern.size());
}

void ReplaceInPlace(std::u16string& text, std::u16string_view search, std::u16string_view replacement) {
  if (search.empty() || text.size() < search.size()) return;
  Matcher step;
  step.Set(search, replacement);
  RunSteps(text, &step, 1);
}

void ReplaceStepsInPlace(std::u16string& text, std::span<const Step> steps) {
  ForEachChain(steps, [&](const Step* chain, std::size_t count) {
    std::array<Matcher, kMaxChain> matchers;
    for (std::size_t j = 0; j < count; ++j) matchers[j].Set(chain[j].search, chain[j].replacement);
    RunSteps(text, matchers.data(), count);
  });
}

// A stage of a stream: one chain of steps, as RunSteps runs it, or a step
// whose replacement is too long for the buffers between steps, run alone.
struct StepStream::Stage {
  std::array<Matcher, kMaxChain> steps;
  std::size_t count = 0;
  std::size_t piece = 0;  // new units per round; 0 for the step run alone
  std::u16string input;   // what the first step left unsettled, then the round's new units
  Pipeline pipe;
};

StepStream::StepStream(std::span<const Step> steps, Output output) : output_(std::move(output)) {
  // Stages as RunSteps makes them of each chain.
  const auto add = [&](const Step* chain, std::size_t count, const auto& self) -> void {
    if (count == 0) return;
    auto stage = std::make_unique<Stage>();
    for (std::size_t j = 0; j < count; ++j) stage->steps[j].Set(chain[j].search, chain[j].replacement);
    stage->count = count;
    stage->piece = PieceSize(stage->steps.data(), count);
    if (stage->piece == 0 && count > 1) {
      for (std::size_t j = 0; j < count; ++j) self(chain + j, 1, self);
      return;
    }
    stages_.push_back(std::move(stage));
  };
  ForEachChain(steps, [&](const Step* chain, std::size_t count) { add(chain, count, add); });
}

StepStream::~StepStream() = default;

void StepStream::Write(std::u16string_view piece) { Feed(0, piece.data(), piece.size(), false); }

void StepStream::Finish() { Feed(0, nullptr, 0, true); }

// Stage k's input grows by data[0, n), a round of at most its piece at a
// time; each round's output goes on to the next stage.
void StepStream::Feed(std::size_t k, const char16_t* data, std::size_t n, bool end) {
  if (k == stages_.size()) {
    if (n != 0) output_(std::u16string_view(data, n));
    return;
  }
  if (n == 0 && !end) return;
  Stage& stage = *stages_[k];
  const std::size_t piece = stage.piece != 0 ? stage.piece : kBlock;
  std::size_t at = 0;
  do {
    const std::size_t take = std::min(n - at, piece);
    stage.input.append(data + at, take);
    at += take;
    const bool last = end && at == n;
    const char16_t* in = stage.input.data();
    std::size_t len = stage.input.size();
    std::size_t settled;
    if (stage.piece != 0) {
      std::size_t matches = 0;
      settled = stage.pipe.Round<false>(stage.steps.data(), stage.count, in, len, last, matches);
      Feed(k + 1, in, len, false);
    } else {
      // The text between matches and each replacement, as they are found.
      const Matcher& step = stage.steps[0];
      const std::size_t m = step.SearchSize();
      std::size_t copied = 0;
      FindMatches(in, len, step.Search(), casemap::LowerTable(), [&](std::size_t match) {
        Feed(k + 1, in + copied, match - copied, false);
        Feed(k + 1, step.Replacement().data(), step.ReplacementSize(), false);
        copied = match + m;
      });
      settled = last ? len : std::max(copied, len + 1 > m ? len + 1 - m : 0);
      Feed(k + 1, in + copied, settled - copied, false);
    }
    stage.input.erase(0, settled);
  } while (at < n);
  if (end) Feed(k + 1, nullptr, 0, true);
}

}  // namespace corvix::text
