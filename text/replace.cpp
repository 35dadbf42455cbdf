// The case-blind replace-all, alone (ReplaceText) or as a list of steps run
// one after the other (the decorations).
//
// Behind an inserted replacement the search goes on in what followed the
// match, so one step's matches are exactly the non-overlapping left-to-right
// matches in its input, and a step can run as a stream: given a piece of its
// input, it settles everything up to the last m - 1 units (m the search's
// length), which might begin a match that the next piece completes. The steps
// of a list are chained that way over pieces that fit the core's cache: the
// first reads the text, each one writes into a small buffer that the next one
// reads, and the last one's output goes back into the text. A list of steps
// therefore costs one pass over the text's memory, however many steps it has.
//
// Where no step makes the text longer, the output never runs ahead of the
// input, and it is written over the text as it goes. Otherwise a first run
// only counts: the final length, and how far at most the output runs ahead.
// When the text's buffer has that room, the text is moved up by that much and
// the output written from the start; else the result is built once in a new
// string of the counted size, which then replaces the text.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text/casemap.h"
#include "text/inplace.h"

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
// one 16-byte block when the source has that much: the units beyond the
// piece are written over by what follows (outputs have kSlack units to spare).
inline void Put(char16_t*& out, const char16_t* from, const char16_t* fromEnd, std::size_t count) {
  if (count <= 8 && from + 8 <= fromEnd) {
    std::memcpy(out, from, 16);
  } else {
    std::memcpy(out, from, count * sizeof(char16_t));
  }
  out += count;
}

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
    replacement_ = Keep(replacement, inlineReplacement_, longReplacement_);
    // A short replacement is also kept in a block of eight units, copied as one.
    std::fill(std::begin(shortReplacement_), std::end(shortReplacement_), u'\0');
    if (replacement.size() <= 8) std::copy(replacement.begin(), replacement.end(), shortReplacement_);
  }

  std::size_t SearchSize() const { return pattern_.size(); }
  std::size_t ReplacementSize() const { return replacement_.size(); }

  // Settles s[0, len): writes to `out` (when kWrite) that input with every
  // match inside it replaced, up to the returned position; the units behind
  // it (fewer than the search's length) might begin a match that goes on in
  // the next piece. With `end` the whole input is settled. `matches` counts
  // the matches replaced.
  template <bool kWrite>
  std::size_t Run(const char16_t* s, std::size_t len, bool end, char16_t*& out, std::size_t& matches) const {
    const std::size_t m = pattern_.size();
    const std::size_t r = replacement_.size();
    const char16_t* sEnd = s + len;
    const char16_t* rBegin = r <= 8 ? shortReplacement_ : replacement_.data();
    const char16_t* rEnd = r <= 8 ? shortReplacement_ + 8 : rBegin + r;
    std::size_t copied = 0;  // s[0, copied) is settled
    std::size_t found = 0;
    FindMatches(s, len, pattern_, casemap::LowerTable(), [&](std::size_t at) {
      if constexpr (kWrite) {
        Put(out, s + copied, sEnd, at - copied);
        Put(out, rBegin, rEnd, r);
      }
      copied = at + m;
      ++found;
    });
    matches += found;
    const std::size_t settled = end ? len : std::max(copied, len + 1 > m ? len + 1 - m : 0);
    if constexpr (kWrite) Put(out, s + copied, sEnd, settled - copied);
    return settled;
  }

 private:
  static constexpr std::size_t kInline = 32;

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
  std::u16string longPattern_, longReplacement_;
  std::u16string_view pattern_, replacement_;
};

enum class Sink { Count, InPlace, Append };

struct Outcome {
  std::size_t length = 0;      // of the output
  std::ptrdiff_t ahead = 0;    // most units the output ran ahead of the input still needed
  bool matched = false;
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

// Runs `count` chained steps over src[0, n) in pieces of `piece` units. The
// final output goes to `dest` (InPlace: it may be the text itself, when the
// output never runs ahead of the input still to be read), to `appendTo`, or
// nowhere (Count).
template <Sink kSink>
Outcome RunChain(const Matcher* steps, std::size_t count, std::size_t piece, const char16_t* src, std::size_t n,
                 char16_t* dest, std::u16string* appendTo) {
  alignas(16) char16_t buffers[2][kBlock + kSlack];
  char16_t carry[kMaxChain][kMaxSearch];  // unsettled input of each step after the first
  std::size_t carried[kMaxChain] = {};
  Outcome outcome;
  // Writing over the text itself can wait for the first match: until then
  // the output is the text as it stands.
  const bool overSource = dest == src;
  std::size_t taken = 0;  // src[0, taken) has been settled by the first step
  std::size_t read = 0;   // src[0, read) has been handed to it
  for (;;) {
    read = std::min(n, read + piece);
    const bool end = read == n;
    const char16_t* in = src + taken;
    std::size_t len = read - taken;
    std::size_t matchesBefore = 0;
    for (std::size_t j = 0; j < count; ++j) {
      const Matcher& step = steps[j];
      const bool last = j + 1 == count;
      char16_t* o = buffers[j & 1];
      std::size_t front = 0;
      if (!last) {
        front = carried[j + 1];
        std::memcpy(o, carry[j + 1], front * sizeof(char16_t));
      }
      char16_t* w = o + front;
      std::size_t matches = 0;
      std::size_t settled;
      std::size_t produced;
      if (kSink == Sink::Count && last) {
        settled = step.Run<false>(in, len, end, w, matches);
        produced = settled + matches * step.ReplacementSize() - matches * step.SearchSize();
      } else {
        settled = step.Run<true>(in, len, end, w, matches);
        produced = static_cast<std::size_t>(w - o) - front;
      }
      matchesBefore += matches;
      if (j == 0) {
        taken += settled;
      } else {
        carried[j] = len - settled;
        std::memcpy(carry[j], in + settled, carried[j] * sizeof(char16_t));
      }
      in = o;
      len = front + produced;
    }
    if (matchesBefore != 0) outcome.matched = true;
    // in[0, len) is this round's final output.
    if constexpr (kSink == Sink::InPlace) {
      if (outcome.matched || !overSource) std::memcpy(dest + outcome.length, in, len * sizeof(char16_t));
    } else if constexpr (kSink == Sink::Append) {
      appendTo->append(in, len);
    }
    outcome.length += len;
    if (end) break;
    outcome.ahead = std::max(outcome.ahead, static_cast<std::ptrdiff_t>(outcome.length) -
                                                static_cast<std::ptrdiff_t>(taken));
  }
  return outcome;
}

// Runs the chained steps on `text`, in place where its buffer allows.
void RunInPlace(std::u16string& text, const Matcher* steps, std::size_t count, std::size_t piece) {
  const std::size_t n = text.size();
  bool growing = false;
  for (std::size_t j = 0; j < count; ++j) growing |= steps[j].ReplacementSize() > steps[j].SearchSize();
  if (!growing) {
    const Outcome done = RunChain<Sink::InPlace>(steps, count, piece, text.data(), n, text.data(), nullptr);
    if (done.matched) text.resize(done.length);
    return;
  }
  const Outcome counted = RunChain<Sink::Count>(steps, count, piece, text.data(), n, nullptr, nullptr);
  if (!counted.matched) return;
  const std::size_t shift = static_cast<std::size_t>(std::max<std::ptrdiff_t>(counted.ahead, 0));
  const std::size_t room = std::max(counted.length, shift + n);
  if (room <= text.capacity()) {
    text.resize(room);  // within the buffer: only the units behind the text are set here
    char16_t* p = text.data();
    if (shift != 0) std::memmove(p + shift, p, n * sizeof(char16_t));
    RunChain<Sink::InPlace>(steps, count, piece, p + shift, n, p, nullptr);
    text.resize(counted.length);
  } else {
    std::u16string out;
    out.reserve(counted.length);
    RunChain<Sink::Append>(steps, count, piece, text.data(), n, nullptr, &out);
    text.swap(out);
  }
}

// A replacement too long for the buffers between steps (hundreds of times
// the search): the result is written into a buffer of its counted size, then
// copied into the text.
void ReplaceAlone(std::u16string& text, const Matcher& step) {
  std::size_t matches = 0;
  char16_t* none = nullptr;
  step.Run<false>(text.data(), text.size(), true, none, matches);
  if (matches == 0) return;
  const std::size_t length = text.size() + matches * step.ReplacementSize() - matches * step.SearchSize();
  std::unique_ptr<char16_t[]> out(new char16_t[length + kSlack]);
  char16_t* w = out.get();
  matches = 0;
  step.Run<true>(text.data(), text.size(), true, w, matches);
  text.assign(out.get(), length);
}

void RunSteps(std::u16string& text, const Matcher* steps, std::size_t count) {
  if (text.empty() || count == 0) return;
  const std::size_t piece = PieceSize(steps, count);
  if (piece != 0) {
    RunInPlace(text, steps, count, piece);
  } else if (count > 1) {
    for (std::size_t j = 0; j < count; ++j) RunSteps(text, steps + j, 1);
  } else {
    ReplaceAlone(text, steps[0]);
  }
}

}  // namespace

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

void ReplaceInPlace(std::u16string& text, std::u16string_view search, std::u16string_view replacement) {
  if (search.empty() || text.size() < search.size()) return;
  Matcher step;
  step.Set(search, replacement);
  RunSteps(text, &step, 1);
}

void ReplaceStepsInPlace(std::u16string& text, std::span<const Step> steps) {
  // Chains of up to kMaxChain steps; a long search can only head a chain.
  std::array<Matcher, kMaxChain> chain;
  std::size_t count = 0;
  for (const Step& step : steps) {
    if (step.search.empty()) continue;
    if (count == kMaxChain || (count > 0 && step.search.size() > kMaxSearch)) {
      RunSteps(text, chain.data(), count);
      count = 0;
    }
    chain[count++].Set(step.search, step.replacement);
  }
  RunSteps(text, chain.data(), count);
}

}  // namespace corvix::text
