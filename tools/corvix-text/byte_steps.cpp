#include "tools/corvix-text/byte_steps.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/scan.h"
#include "text/strings.h"
#include "text/utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvix::text_command {
namespace {

// For each unit, whether every unit of its letter-case class (those with
// the same lower case) is ASCII, and whether it is alone in its class.
struct CaseClasses {
  std::unique_ptr<bool[]> foreign = std::make_unique<bool[]>(0x10000);  // a class member beyond ASCII
  std::unique_ptr<std::uint8_t[]> members = std::make_unique<std::uint8_t[]>(0x10000);
  CaseClasses() {
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
      const char16_t low = text::LowerChar(static_cast<char16_t>(u));
      foreign[low] = foreign[low] || u >= 0x80;
      if (members[low] < 2) ++members[low];
    }
  }
  // Whether a search unit `c` matches on bytes just as on units.
  bool OnBytes(char16_t c) const {
    const char16_t low = text::LowerChar(c);
    return c < 0x80 ? !foreign[low] : members[low] == 1;
  }
};

// The places of a block of sixteen that `mask` marks (bit j: place i + j),
// in turn, each handed to `hit`, which returns where the text goes on
// (behind a match, or the place after); returns where the next block
// begins.
template <typename Hit>
std::size_t EachHit(unsigned mask, std::size_t i, Hit&& hit) {
  while (mask != 0) {
    const std::size_t after = hit(i + static_cast<std::size_t>(std::countr_zero(mask)));
    if (after >= i + 16) return after;
    mask &= ~0u << (after - i);
  }
  return i + 16;
}

// Every place `pattern` (folded by `fold`) is in `s`, left to right, the
// search going on behind each match: `found(at)`. Candidates are the places
// whose first and last bytes fold to the pattern's, sixteen tested at once
// with SSE2; should checking them cost more than a few times the text's
// length (texts like aaaa against aaab), the rest runs as Knuth-Morris-Pratt.
template <typename Found>
void FindAll(std::string_view s, std::string_view pattern, const std::array<unsigned char, 256>& fold,
             Found&& found) {
  const std::size_t n = s.size(), m = pattern.size();
  if (n < m) return;
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
  // The bytes that fold to a byte of the pattern: itself and its ASCII other case.
  const auto other = [&](unsigned char b) {
    const unsigned char flipped = b ^ 0x20;
    return b < 0x80 && fold[flipped] == fold[b] ? flipped : b;
  };
  const unsigned char first = p[0], firstOther = other(first), last = p[m - 1], lastOther = other(last);
  const auto matchesFrom = [&](std::size_t at, std::size_t k) {
    while (k < m && fold[u[at + k]] == fold[p[k]]) ++k;
    return k;
  };
  std::size_t budget = 2 * n + 64;  // bytes compared while checking candidates
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i f0 = _mm_set1_epi8(static_cast<char>(first)), f1 = _mm_set1_epi8(static_cast<char>(firstOther));
  const __m128i l0 = _mm_set1_epi8(static_cast<char>(last)), l1 = _mm_set1_epi8(static_cast<char>(lastOther));
  while (i + m + 15 <= n && budget > 16 * m) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i + m - 1));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                                      _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)));
    i = EachHit(static_cast<unsigned>(_mm_movemask_epi8(hit)), i, [&](std::size_t at) {
      const std::size_t k = m > 2 ? matchesFrom(at, 1) : m;
      budget -= k;
      if (k < m) return at + 1;
      found(at);
      return at + m;
    });
  }
#endif
  // The rest, a few bytes or a text dense with candidates, as the search on units ends.
  std::string folded(pattern);
  for (char& c : folded) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
  text::FinishScan(u, n, i, reinterpret_cast<const unsigned char*>(folded.data()), m, first, firstOther, budget,
                   [&fold](unsigned char c) { return fold[c]; }, found);
}

// Copies n bytes; up to 16, 32 or 64 as blocks of that size when the
// source has that many (the bytes beyond are written over by what follows:
// outputs have kSlack bytes to spare). The pieces between matches are
// mostly that short, and a call to copy them would cost more than they.
constexpr std::size_t kSlack = 64;
inline char* Put(char* to, const char* from, std::size_t n, std::size_t readable) {
  if (n <= 16 && readable >= 16) {
    std::memcpy(to, from, 16);
  } else if (n <= 32 && readable >= 32) {
    std::memcpy(to, from, 32);
  } else if (n <= 64 && readable >= 64) {
    std::memcpy(to, from, 64);
  } else {
    std::memcpy(to, from, n);
  }
  return to + n;
}

// One step on `in` into `out` (resized to fit the most it can take);
// returns the result's size, or npos when nothing matched (`out` is left
// as it is: the result is `in`). `replacement` has kSlack bytes behind it.
std::size_t ReplaceAll(std::string_view in, std::string_view search, std::string_view replacement,
                       const std::array<unsigned char, 256>& fold, std::string& out) {
  const std::size_t m = search.size(), r = replacement.size();
  // A search whose last byte the text lacks (most steps of a decoration
  // find nothing in most texts) is known to match nothing at memchr's speed.
  const auto lacks = [&](unsigned char b) { return std::memchr(in.data(), b, in.size()) == nullptr; };
  const unsigned char last = static_cast<unsigned char>(search.back()), other = last ^ 0x20;
  if (m > 1 && lacks(last) && (last >= 0x80 || fold[other] != fold[last] || lacks(other))) return std::string::npos;
  const std::size_t most = (r > m ? in.size() + in.size() / m * (r - m) : in.size()) + kSlack;
  if (out.size() < most) out.resize(std::max(most, out.size() + out.size() / 2));
  char* const begin = out.data();
  char* to = begin;
  std::size_t from = 0;  // the first byte of `in` not written yet
  FindAll(in, search, fold, [&](std::size_t at) {
    to = Put(to, in.data() + from, at - from, in.size() - from);
    to = Put(to, replacement.data(), r, r + kSlack);
    from = at + m;
  });
  if (from == 0 && to == begin) return std::string::npos;
  std::memcpy(to, in.data() + from, in.size() - from);
  to += in.size() - from;
  return static_cast<std::size_t>(to - begin);
}

// Steps that each search one character, run together on `in` into `out`
// (as ReplaceAll): where a byte of `leads` begins the character of one of
// `steps` (the first that matches), that character is replaced.
template <typename Step>
std::size_t ReplaceChars(std::string_view in, const std::vector<Step>& steps, const unsigned char* leads,
                         std::size_t leadCount, const std::array<unsigned char, 128>& ascii,
                         const std::array<unsigned char, 256>& fold, std::string& out) {
  std::size_t longest = 1;
  for (const Step& step : steps) longest = std::max(longest, step.replacementSize);
  const std::size_t n = in.size(), most = n * longest + kSlack;
  if (out.size() < most) out.resize(std::max(most, out.size() + out.size() / 2));
  const auto* u = reinterpret_cast<const unsigned char*>(in.data());
  char* const begin = out.data();
  char* to = begin;
  std::size_t from = 0;  // the first byte of `in` not written yet
  // The character at `at`, when a step searches it: replaced; returns where
  // the text goes on.
  // An ASCII byte's step is known from the byte (this is the common case,
  // kept inline); a lead byte's is searched among the steps.
  const auto replace = [&](std::size_t k, const Step& step, std::size_t m) __attribute__((always_inline)) {
    to = Put(to, in.data() + from, k - from, n - from);
    to = Put(to, step.replacement.data(), step.replacementSize, step.replacementSize + kSlack);
    from = k + m;
    return from;
  };
  const auto leadAt = [&](std::size_t k) __attribute__((noinline)) {
    for (const Step& step : steps) {
      const std::size_t m = step.search.size();
      if (k + m > n) continue;
      std::size_t j = 0;
      while (j < m && fold[u[k + j]] == fold[static_cast<unsigned char>(step.search[j])]) ++j;
      if (j < m) continue;
      return replace(k, step, m);
    }
    return k + 1;
  };
  const auto at = [&](std::size_t k) __attribute__((always_inline)) {
    return u[k] < 0x80 ? replace(k, steps[ascii[u[k]] - 1], 1) : leadAt(k);
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i lead[8];
  for (std::size_t k = 0; k < leadCount; ++k) lead[k] = _mm_set1_epi8(static_cast<char>(leads[k]));
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    __m128i hit = _mm_cmpeq_epi8(v, lead[0]);
    for (std::size_t k = 1; k < leadCount; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, lead[k]));
    i = EachHit(static_cast<unsigned>(_mm_movemask_epi8(hit)), i, at);
  }
#endif
  while (i < n) {
    bool lead = false;
    for (std::size_t k = 0; k < leadCount; ++k) lead = lead || u[i] == leads[k];
    i = lead ? at(i) : i + 1;
  }
  if (from == 0 && to == begin) return std::string::npos;
  std::memcpy(to, in.data() + from, n - from);
  to += n - from;
  return static_cast<std::size_t>(to - begin);
}

}  // namespace

std::optional<ByteSteps> ByteSteps::Of(std::span<const text::Step> steps) {
  ByteSteps bytes;
  for (unsigned b = 0; b < 256; ++b) {
    const char16_t low = b < 0x80 ? text::LowerChar(static_cast<char16_t>(b)) : static_cast<char16_t>(b);
    if (low >= 0x80 && b < 0x80) return std::nullopt;  // ASCII that lower-cases beyond it
    bytes.fold_[b] = static_cast<unsigned char>(low);
  }
  const CaseClasses classes;
  const auto lineBreak = [](std::u16string_view t) { return t.find_first_of(u"\r\n") != std::u16string_view::npos; };
  const auto surrogate = [](std::u16string_view t) {
    return std::any_of(t.begin(), t.end(), [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
  };
  for (std::size_t j = 0; j < steps.size(); ++j) {
    const text::Step& s = steps[j];
    if (s.search.empty() || lineBreak(s.search) || lineBreak(s.replacement) || surrogate(s.search) ||
        surrogate(s.replacement))
      return std::nullopt;
    for (const char16_t c : s.search)
      if (!classes.OnBytes(c)) return std::nullopt;
    std::string replacement = text::ToUtf8(s.replacement);
    const std::size_t size = replacement.size();
    replacement.resize(size + kSlack);
    Step step{text::ToUtf8(s.search), std::move(replacement), size};
    // A step of one character joins the pass before when that is one of
    // such steps, none of which puts in the character, and the bytes its
    // character may begin with are among the first eight.
    Pass* last = bytes.passes_.empty() ? nullptr : &bytes.passes_.back();
    if (s.search.size() == 1 && last != nullptr && last->leadCount > 0) {
      const char16_t low = text::LowerChar(s.search[0]);
      bool putIn = false;
      for (std::size_t k = j - last->steps.size(); k < j; ++k)
        for (const char16_t c : steps[k].replacement) putIn = putIn || text::LowerChar(c) == low;
      std::array<unsigned char, 8> leads = last->leads;
      std::size_t count = last->leadCount;
      const auto add = [&](unsigned char b) {
        if (std::find(leads.begin(), leads.begin() + count, b) != leads.begin() + count) return true;
        if (count == leads.size()) return false;
        leads[count++] = b;
        return true;
      };
      const unsigned char b = static_cast<unsigned char>(step.search[0]);
      const unsigned char other = b ^ 0x20;
      if (!putIn && add(b) && (b >= 0x80 || bytes.fold_[other] != bytes.fold_[b] || add(other))) {
        last->leads = leads;
        last->leadCount = count;
        last->steps.push_back(std::move(step));
        bytes.Replaces(*last, b);
        continue;
      }
    }
    Pass pass;
    pass.steps.push_back(std::move(step));
    if (s.search.size() == 1) {
      const unsigned char b = static_cast<unsigned char>(pass.steps[0].search[0]), other = b ^ 0x20;
      pass.leads[pass.leadCount++] = b;
      if (b < 0x80 && bytes.fold_[other] == bytes.fold_[b]) pass.leads[pass.leadCount++] = other;
      bytes.Replaces(pass, b);
    }
    bytes.passes_.push_back(std::move(pass));
  }
  return bytes;
}

void ByteSteps::Replaces(Pass& pass, unsigned char b) const {
  if (b >= 0x80) return;
  for (unsigned c = 0; c < 0x80; ++c)
    if (fold_[c] == fold_[b] && pass.ascii[c] == 0) pass.ascii[c] = static_cast<unsigned char>(pass.steps.size());
}

std::size_t ByteSteps::Run(std::string_view text, std::string& out, std::string& spare) const {
  std::string_view now = text;  // the result so far: `text` until a step changes it, then in `out`
  for (const Pass& pass : passes_) {
    const Step& step = pass.steps.front();
    const std::size_t size =
        pass.leadCount > 0 && pass.steps.size() > 1
            ? ReplaceChars(now, pass.steps, pass.leads.data(), pass.leadCount, pass.ascii, fold_, spare)
            : ReplaceAll(now, step.search, std::string_view(step.replacement).substr(0, step.replacementSize), fold_,
                         spare);
    if (size == std::string::npos) continue;
    std::swap(out, spare);
    now = std::string_view(out.data(), size);
  }
  if (now.data() == text.data()) {
    if (out.size() < text.size()) out.resize(text.size());
    std::memcpy(out.data(), text.data(), text.size());
  }
  return now.size();
}

}  // namespace corvix::text_command
