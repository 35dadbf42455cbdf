#include "text/utf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace corvix::text {

namespace {
char* Put(char* o, char32_t c) {
  if (c < 0x80) {
    *o++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<char>(0xC0 | (c >> 6));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (c >> 18));
    *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

// Decodes one sequence at bytes[i]; returns its length, 0 when invalid.
std::size_t Decode(std::string_view b, std::size_t i, char32_t& c) {
  auto u = [&](std::size_t k) { return static_cast<unsigned char>(b[k]); };
  unsigned char l = u(i);
  std::size_t n;
  char32_t min;
  if (l < 0x80) { c = l; return 1; }
  if (l >= 0xC2 && l <= 0xDF) { n = 2; c = l & 0x1F; min = 0x80; }
  else if (l >= 0xE0 && l <= 0xEF) { n = 3; c = l & 0x0F; min = 0x800; }
  else if (l >= 0xF0 && l <= 0xF4) { n = 4; c = l & 0x07; min = 0x10000; }
  else return 0;
  if (i + n > b.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((u(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (u(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

char16_t* PutUtf16(char16_t* o, char32_t c) {
  if (c < 0x10000) {
    *o++ = static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
    *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
  return o;
}

// Sixteen bytes, or sixteen units, at a time: which of them stop a run of
// ASCII, and the whole block widened (narrowed) in one go. With SSE2 where
// the compiler has it (every x86-64, and the 32-bit build, which asks for
// it), in plain C++ elsewhere.
#if defined(__SSE2__)
class Bytes16 {
 public:
  explicit Bytes16(const unsigned char* from) : v_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))) {}
  // Bit j set when byte j is at 0x80 or beyond.
  unsigned BeyondAscii() const { return static_cast<unsigned>(_mm_movemask_epi8(v_)); }
  // Bit j set when byte j is `c`.
  unsigned Equal(unsigned char c) const {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v_, _mm_set1_epi8(static_cast<char>(c)))));
  }
  // Each byte as a unit of its own (right for the ASCII ones).
  void CopyTo(char16_t* to) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(v_, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(v_, _mm_setzero_si128()));
  }

 private:
  __m128i v_;
};

class Units16 {
 public:
  explicit Units16(const char16_t* from)
      : low_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
        high_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8))) {}
  // Bit j set when unit j is at U+0080 or beyond: the addition (saturating)
  // sets the top bit of exactly those, and the signed narrowing keeps it.
  unsigned BeyondAscii() const {
    const __m128i up = _mm_set1_epi16(0x7F80);
    return Mask(_mm_adds_epu16(low_, up), _mm_adds_epu16(high_, up));
  }
  // Bit j set when unit j is `c`.
  unsigned Equal(char16_t c) const {
    const __m128i w = _mm_set1_epi16(static_cast<short>(c));
    return Mask(_mm_cmpeq_epi16(low_, w), _mm_cmpeq_epi16(high_, w));
  }
  // Each unit as one byte (right for the ASCII ones).
  void CopyTo(char* to) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(low_, high_)); }

 private:
  // The top bit of each lane.
  static unsigned Mask(__m128i low, __m128i high) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
  }
  __m128i low_, high_;
};
#else
template <typename T>  // unsigned char or char16_t
class Plain16 {
 public:
  explicit Plain16(const T* from) { std::memcpy(v_, from, sizeof v_); }
  unsigned BeyondAscii() const {
    unsigned m = 0;
    for (unsigned j = 0; j < 16; ++j) m |= unsigned{v_[j] >= 0x80} << j;
    return m;
  }
  unsigned Equal(T c) const {
    unsigned m = 0;
    for (unsigned j = 0; j < 16; ++j) m |= unsigned{v_[j] == c} << j;
    return m;
  }
  template <typename To>
  void CopyTo(To* to) const {
    for (unsigned j = 0; j < 16; ++j) to[j] = static_cast<To>(v_[j]);
  }

 private:
  T v_[16];
};
using Bytes16 = Plain16<unsigned char>;
using Units16 = Plain16<char16_t>;
#endif

#if defined(__SSE2__) && defined(__GNUC__) && !defined(CORVIX_UTF_PLAIN)
// With SSSE3 (and POPCNT), when the processor has them: sixteen bytes
// (units) of ASCII and two-byte characters converted at once, the bytes
// moved into place by a shuffle from a table of the block's patterns.
// Without them, or with CORVIX_UTF_PLAIN defined (to test that way), the
// blocks of Bytes16 and Units16 alone.
#define CORVIX_UTF_SSSE3 1

std::atomic<bool> ssse3Allowed{true};

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  }();
  return has && ssse3Allowed.load(std::memory_order_relaxed);
}

using Shuffle = std::array<unsigned char, 16>;  // a byte index per place, 0x80 for zero

// A shuffle for each index: for each of eight places j in turn,
// `place(index, j, put)` puts the byte indices (0x80 for zero) it gives.
template <unsigned kSize, typename Place>
constexpr std::array<Shuffle, kSize> ShuffleTable(Place place) {
  std::array<Shuffle, kSize> table{};
  for (unsigned index = 0; index < kSize; ++index) {
    Shuffle& s = table[index];
    s.fill(0x80);
    unsigned at = 0;
    const auto put = [&](unsigned byte) { s[at++] = static_cast<unsigned char>(byte); };
    for (unsigned j = 0; j < 8; ++j) place(index, j, put);
  }
  return table;
}

// For eight bytes (and the one behind them), index: bit 0 set when the
// first byte continues the character before (it is left out), bit 1 + j
// when byte j leads a two-byte character. Each character's unit as the two
// bytes (last byte, lead or zero).
constexpr std::array<Shuffle, 512> kDecodeShuffles = ShuffleTable<512>([](unsigned index, unsigned j, auto put) {
  const bool lead = (index >> (1 + j)) & 1;
  const bool continues = j == 0 ? (index & 1) : ((index >> j) & 1);
  if (continues) return;
  put(lead ? j + 1 : j);
  put(lead ? j : 0x80);
});

// For eight units, index: bit j set when unit j is kept. The kept units,
// in order, at the front.
constexpr std::array<Shuffle, 256> kKeepUnitShuffles = ShuffleTable<256>([](unsigned index, unsigned j, auto put) {
  if (((index >> j) & 1) == 0) return;
  put(2 * j);
  put(2 * j + 1);
});

// For eight units as byte pairs (first byte, second byte), index: bit j set
// when unit j takes two bytes. The bytes that are kept, in order.
constexpr std::array<Shuffle, 256> kEncodeShuffles = ShuffleTable<256>([](unsigned index, unsigned j, auto put) {
  put(2 * j);
  if ((index >> j) & 1) put(2 * j + 1);
});

#define CORVIX_SSSE3 __attribute__((target("ssse3,popcnt")))

CORVIX_SSSE3 __m128i ShuffleOf(const Shuffle& s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data())); }

// The units of eight byte pairs (last byte, lead or zero).
CORVIX_SSSE3 __m128i UnitsOfPairs(__m128i pairs) {
  const __m128i lead = _mm_srli_epi16(pairs, 8), last = _mm_and_si128(pairs, _mm_set1_epi16(0xFF));
  // (110aaaaa << 6) + 10bbbbbb is aaaaabbbbbb plus 0x3080.
  const __m128i two = _mm_cmpgt_epi16(lead, _mm_setzero_si128());
  return _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(lead, 6), last), _mm_and_si128(two, _mm_set1_epi16(0x3080)));
}

// Eight characters' units from the bytes at their first place (b0) and
// the two behind it (b1, b2), a byte a lane; right at each place where an
// ASCII character or a lead of two or three bytes is.
CORVIX_SSSE3 __m128i UnitsAtLeads(__m128i b0, __m128i b1, __m128i b2) {
  const auto all = [](int c) { return _mm_set1_epi16(static_cast<short>(c)); };
  // Two bytes: 110aaaaa 10bbbbbb. Three: 1110aaaa (its 0x10 bit clear) and
  // the two-byte form of the first two shifted on by the third's six bits.
  const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b0, all(0x1F)), 6), _mm_and_si128(b1, all(0x3F)));
  const __m128i three = _mm_or_si128(_mm_slli_epi16(two, 6), _mm_and_si128(b2, all(0x3F)));
  const __m128i isThree = _mm_cmpgt_epi16(b0, all(0xDF)), isAscii = _mm_cmplt_epi16(b0, all(0x80));
  const __m128i wide = _mm_or_si128(_mm_and_si128(isThree, three), _mm_andnot_si128(isThree, two));
  return _mm_or_si128(_mm_and_si128(isAscii, b0), _mm_andnot_si128(isAscii, wide));
}

// Blocks of sixteen bytes as DecodeBlocksSsse3 below takes them, while they
// hold only ASCII, two- and three-byte characters, until a run of them has
// none of three bytes. Each
// character's unit is computed at its first byte, and the units of the
// places that continue a character are left out. A character that ends
// behind a block is written with it and its last bytes left out of the next.
template <bool kCrLf>
CORVIX_SSSE3 std::size_t DecodeWideBlocksSsse3(const unsigned char* u, std::size_t i, std::size_t n, char16_t*& out,
                                               bool& cr) {
  const auto load = [&](std::size_t from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + from)); };
  const auto mask = [](__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); };
  const auto all = [](unsigned b) { return _mm_set1_epi8(static_cast<char>(b)); };
  char16_t* o = out;
  unsigned carried = 0;  // the block's first bytes (bit 0, 1) continue a character written with the block before
  unsigned crBefore = cr;
  unsigned quiet = 0;  // blocks in a row without a three-byte character
  while (n - i >= 34 && quiet < 8) {
    // Each lead C2 to DF followed by one continuation byte (80 to BF), each
    // E0 to EF by two (after E0 the first is A0 or beyond: no overlong
    // form; after ED below A0: no surrogate), no other bytes beyond ASCII.
    // Compared as signed bytes.
    const __m128i v = load(i), behind = load(i + 1), third = load(i + 2);
    const unsigned high = mask(v);
    const unsigned twos = mask(_mm_and_si128(_mm_cmpgt_epi8(v, all(0xC1)), _mm_cmplt_epi8(v, all(0xE0))));
    const unsigned threes = mask(_mm_and_si128(_mm_cmpgt_epi8(v, all(0xDF)), _mm_cmplt_epi8(v, all(0xF0))));
    const unsigned continuations = mask(_mm_cmplt_epi8(v, all(0xC0)));
    const unsigned expected = ((twos | threes) << 1) | (threes << 2) | carried;
    // At a lead the byte behind is known to continue: A0 to BF.
    const unsigned upperBehind = mask(_mm_cmpgt_epi8(behind, all(0x9F)));
    const unsigned e0 = mask(_mm_cmpeq_epi8(v, all(0xE0))), ed = mask(_mm_cmpeq_epi8(v, all(0xED)));
    const unsigned wrong = ((twos | threes) & ~mask(_mm_cmplt_epi8(behind, all(0xC0)))) |
                           (threes & ~mask(_mm_cmplt_epi8(third, all(0xC0)))) | (e0 & ~upperBehind) | (ed & upperBehind);
    if (continuations != (expected & 0xFFFF) || high != (twos | threes | continuations) || wrong != 0) break;
    // Where the block ends: before a line feed that needs a CR (`cut` is 1
    // then), else after its sixteen bytes.
    unsigned stop = 16, crLast = 0;
    if constexpr (kCrLf) {
      const unsigned crs = mask(_mm_cmpeq_epi8(v, all('\r'))), lfs = mask(_mm_cmpeq_epi8(v, all('\n')));
      stop = static_cast<unsigned>(__builtin_ctz((lfs & ~((crs << 1) | crBefore)) | 0x10000));
      crLast = crs >> 15;
    }
    const unsigned cut = (stop >> 4) ^ 1;
    const unsigned kept = ~continuations & ((1u << stop) - 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i first8 =
        UnitsAtLeads(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(behind, zero), _mm_unpacklo_epi8(third, zero));
    const __m128i second8 =
        UnitsAtLeads(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(behind, zero), _mm_unpackhi_epi8(third, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(first8, ShuffleOf(kKeepUnitShuffles[kept & 0xFF])));
    o += __builtin_popcount(kept & 0xFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(second8, ShuffleOf(kKeepUnitShuffles[kept >> 8])));
    o += __builtin_popcount(kept >> 8);
    if constexpr (kCrLf) *o = u'\r';  // beyond the block's units when it is not cut
    o += cut;
    i += stop;
    carried = (expected >> 16) & ((cut ^ 1) * 3);
    crBefore = crLast | cut;
    // After a run of blocks without a three-byte character, the blocks of
    // two-byte ones take the next (they are faster, but leaving them for a
    // block costs more than a block takes).
    quiet = (quiet + 1) & (threes == 0 ? ~0u : 0u);
  }
  out = o;
  cr = carried ? false : crBefore != 0;
  return i + static_cast<unsigned>(__builtin_popcount(carried));
}

// Blocks of sixteen bytes from bytes[i] on while they hold only ASCII and
// two-byte characters, reads staying 34 bytes before `n`; returns where it
// stopped. A character that ends behind a block is written with it and its
// last byte left out of the next. With kCrLf a line feed that needs a CR
// ends the block: the CR is written in its place and the next block begins
// with the line feed. `cr`: the unit before bytes[i] is a carriage return.
template <bool kCrLf>
CORVIX_SSSE3 std::size_t DecodeBlocksSsse3(const unsigned char* u, std::size_t i, std::size_t n, char16_t*& out,
                                           bool& cr) {
  char16_t* o = out;
  unsigned carried = 0;  // the first byte of the block was written with the block before
  unsigned crBefore = cr;
  const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + at)); };
  const auto mask = [](__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); };
  const auto all = [](unsigned b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const auto widen = [](__m128i bytes, char16_t* to) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
  };
  while (n - i >= 34) {
    // Thirty-two bytes of ASCII (with kCrLf, without a line feed) widened
    // at once: rare in accented text, the common case in plain English.
    if (n - i >= 66) {
      const __m128i a = load(i), b = load(i + 16);
      unsigned stops = mask(_mm_or_si128(a, b));
      if constexpr (kCrLf) stops |= mask(_mm_or_si128(_mm_cmpeq_epi8(a, all('\n')), _mm_cmpeq_epi8(b, all('\n'))));
      if (stops == 0) {
        widen(a, o);
        widen(b, o + 16);
        o += 32;
        i += 32;
        crBefore = u[i - 1] == '\r';
        continue;
      }
    }
    const __m128i v = load(i), behind = load(i + 1), second = load(i + 8);
    const unsigned high = mask(v);
    // C2 to DF, and 80 to BF, compared as signed bytes.
    const unsigned leads = mask(_mm_and_si128(_mm_cmpgt_epi8(v, all(0xC1)), _mm_cmplt_epi8(v, all(0xE0))));
    const unsigned continuesBehind = mask(_mm_cmplt_epi8(behind, all(0xC0)));
    const unsigned continues = ((leads << 1) | carried) & 0xFFFF;
    if (continuesBehind != leads || high != (leads | continues)) break;
    unsigned stop = 16;  // the byte the block ends before
    unsigned crLast = 0;
    if constexpr (kCrLf) {
      const unsigned crs = mask(_mm_cmpeq_epi8(v, all('\r'))), lfs = mask(_mm_cmpeq_epi8(v, all('\n')));
      stop = static_cast<unsigned>(__builtin_ctz((lfs & ~((crs << 1) | crBefore)) | 0x10000));
      crLast = crs >> 15;
    }
    const Shuffle& firstShuffle = kDecodeShuffles[((leads & 0xFF) << 1) | carried];
    const Shuffle& secondShuffle = kDecodeShuffles[((leads >> 8) << 1) | ((leads >> 7) & 1)];
    const __m128i first8 = UnitsOfPairs(_mm_shuffle_epi8(v, ShuffleOf(firstShuffle)));
    const __m128i second8 = UnitsOfPairs(_mm_shuffle_epi8(second, ShuffleOf(secondShuffle)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), first8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 - __builtin_popcount(continues & 0xFF)), second8);
    const unsigned before = stop - static_cast<unsigned>(__builtin_popcount(continues & ((1u << stop) - 1)));
    // Without branches (whether a line ends in a block is not foreseen):
    // `cut` is 1 when it does.
    const unsigned cut = (stop >> 4) ^ 1;
    if constexpr (kCrLf) o[before] = u'\r';  // beyond the block's units when it is not cut
    o += before + cut;
    i += stop;
    carried = (leads >> 15) & (cut ^ 1);
    crBefore = crLast | cut;
  }
  out = o;
  cr = carried ? false : crBefore != 0;
  return i + carried;
}

// Blocks of sixteen units from p on while they are below U+0800, reads
// staying 33 units before `end`; returns where it stopped. With kLf the CR
// of a CR LF ends the block, and the next begins with the line feed.
template <bool kLf>
CORVIX_SSSE3 const char16_t* EncodeBlocksSsse3(const char16_t* p, const char16_t* end, char*& out) {
  char* o = out;
  const auto load = [](const char16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  const auto mask = [](__m128i low, __m128i high) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
  };
  while (end - p >= 33) {
    // Thirty-two units of ASCII (with kLf, without a CR) narrowed at once:
    // rare in accented text, the common case in a fade's tags.
    if (end - p >= 65) {
      const __m128i a = load(p), b = load(p + 8), c = load(p + 16), d = load(p + 24);
      __m128i stops = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
      stops = _mm_and_si128(stops, _mm_set1_epi16(static_cast<short>(0xFF80)));
      if constexpr (kLf) {
        const __m128i crs = _mm_set1_epi16(u'\r');
        stops = _mm_or_si128(stops, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, crs), _mm_cmpeq_epi16(b, crs)),
                                                 _mm_or_si128(_mm_cmpeq_epi16(c, crs), _mm_cmpeq_epi16(d, crs))));
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(stops, _mm_setzero_si128())) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_packus_epi16(c, d));
        o += 32;
        p += 32;
        continue;
      }
    }
    const __m128i a = load(p), b = load(p + 8);
    const __m128i up = _mm_set1_epi16(0x7800);  // sets the top bit of the units at U+0800 or beyond
    if (mask(_mm_adds_epu16(a, up), _mm_adds_epu16(b, up)) != 0) break;
    const __m128i ascii = _mm_set1_epi16(0x7F);
    const __m128i twoA = _mm_cmpgt_epi16(a, ascii), twoB = _mm_cmpgt_epi16(b, ascii);
    const unsigned two = mask(twoA, twoB);
    unsigned stop = 16;  // the unit the block ends before
    if constexpr (kLf) {
      const __m128i crs = _mm_set1_epi16(u'\r'), lfs = _mm_set1_epi16(u'\n');
      const unsigned cr = mask(_mm_cmpeq_epi16(a, crs), _mm_cmpeq_epi16(b, crs));
      const unsigned lf = mask(_mm_cmpeq_epi16(a, lfs), _mm_cmpeq_epi16(b, lfs)) | (unsigned{p[16] == u'\n'} << 16);
      stop = static_cast<unsigned>(__builtin_ctz((cr & (lf >> 1)) | 0x10000));
    }
    // Each unit as its byte pair: (lead, continuation) or (ASCII, unused).
    const auto pairs = [](__m128i c, __m128i twoLanes) {
      const __m128i lead = _mm_or_si128(_mm_srli_epi16(c, 6), _mm_set1_epi16(0xC0));
      const __m128i first = _mm_or_si128(_mm_and_si128(twoLanes, lead), _mm_andnot_si128(twoLanes, c));
      const __m128i second = _mm_or_si128(_mm_and_si128(c, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
      return _mm_or_si128(first, _mm_slli_epi16(second, 8));
    };
    const __m128i firstBytes = _mm_shuffle_epi8(pairs(a, twoA), ShuffleOf(kEncodeShuffles[two & 0xFF]));
    const __m128i secondBytes = _mm_shuffle_epi8(pairs(b, twoB), ShuffleOf(kEncodeShuffles[two >> 8]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), firstBytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 + __builtin_popcount(two & 0xFF)), secondBytes);
    o += stop + static_cast<unsigned>(__builtin_popcount(two & ((1u << stop) - 1)));
    p += stop + (stop < 16);  // past the CR (at 15, the line feed begins the next block)
  }
  out = o;
  return p;
}
#endif

// Sixteen bytes at a time, each block widened whole; where a byte stops
// the ASCII (the lead of a two-byte character, the accented letters; with
// kCrLf a line feed that does not follow a carriage return), the character
// is written (for the line feed, the CR before it) and the rest of the
// block widened again from behind it. Longer or invalid sequences take the
// slow way. `cr`: the unit before `b` is a carriage return.
template <bool kCrLf>
Utf8Decoded DecodeText(std::string_view b, char16_t* out, bool basicPlaneOnly, bool cr) {
  const std::size_t n = b.size();
  const unsigned char* u = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t i = 0;
  char16_t* o = out;
  while (i < n) {
#if defined(CORVIX_UTF_SSSE3)
    if (HasSsse3()) {
      // The blocks of two-byte characters, those of three-byte ones, in
      // turn while either takes a block.
      for (std::size_t from = n; from != i;) {
        from = i;
        i = DecodeWideBlocksSsse3<kCrLf>(u, DecodeBlocksSsse3<kCrLf>(u, i, n, o, cr), n, o, cr);
      }
    }
#endif
    // Reads stay 34 bytes before the end. The output has room for one unit
    // per byte (two with kCrLf) and never holds more units than bytes were
    // read (twice as many), so the sixteen units of each widening fit.
    while (n - i >= 34) {
      const Bytes16 block(u + i);
      unsigned stops = block.BeyondAscii();
      if constexpr (kCrLf) {
        const unsigned afterCr = (block.Equal('\r') << 1) | unsigned{cr};
        stops |= block.Equal('\n') & ~afterCr;
      }
      block.CopyTo(o);
      unsigned from = 0;  // the byte the last widening began with
      bool other = false;
      while (stops != 0) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(stops));
        o += k - from;
        const unsigned lead = u[i + k], next = u[i + k + 1];
        const bool lf = kCrLf && lead == '\n';
        const bool two = (lead - 0xC2u <= 0xDFu - 0xC2u) & ((next & 0xC0u) == 0x80u);
        if (!(lf | two)) {
          from = k;
          other = true;
          break;
        }
        // Which of the two it is changes too often to be foreseen: chosen
        // without a branch.
        *o++ = lf ? u'\r' : static_cast<char16_t>(((lead & 0x1F) << 6) | (next & 0x3F));
        from = lf ? k : k + 2;
        stops &= lf ? stops - 1 : ~1u << (k + 1);
        Bytes16(u + i + from).CopyTo(o);
      }
      if (other) {
        i += from;
        break;
      }
      const unsigned to = std::max(from, 16u);  // 17 when a character ends behind the block
      o += to - from;
      i += to;
      cr = u[i - 1] == '\r';
    }
    // Sequences one by one for the next sixteen bytes.
    for (const std::size_t stop = std::min(n, i + 16); i < stop;) {
      const unsigned lead = u[i];
      if (lead < 0x80) {
        if (kCrLf && lead == '\n' && !cr) *o++ = u'\r';
        cr = lead == '\r';
        *o++ = static_cast<char16_t>(lead);
        ++i;
        continue;
      }
      char32_t c;
      const std::size_t len = Decode(b, i, c);
      if (len == 0 || (basicPlaneOnly && c >= 0x10000)) return {i, static_cast<std::size_t>(o - out)};
      o = PutUtf16(o, c);
      cr = false;
      i += len;
    }
  }
  return {i, static_cast<std::size_t>(o - out)};
}

// Sixteen units at a time, each block narrowed whole; where a unit stops
// the ASCII (U+0080 to U+07FF; with kLf the CR of a CR LF), its two bytes
// are written (none for the CR) and the rest of the block narrowed again
// from behind it. Others take the slow way.
template <bool kLf>
char* EncodeText(std::u16string_view text, char* o) {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
#if defined(CORVIX_UTF_SSSE3)
    if (HasSsse3()) p = EncodeBlocksSsse3<kLf>(p, end, o);
#endif
    // Reads stay 32 units before the end; the output has room for three
    // bytes per unit, so the sixteen bytes of each narrowing fit.
    while (end - p >= 32) {
      const Units16 block(p);
      unsigned stops = block.BeyondAscii();
      if constexpr (kLf) stops |= block.Equal(u'\r') & ((block.Equal(u'\n') >> 1) | unsigned{p[16] == u'\n'} << 15);
      block.CopyTo(o);
      unsigned from = 0;  // the unit the last narrowing began with
      bool other = false;
      while (stops != 0) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(stops));
        o += k - from;
        const unsigned c = p[k];
        if (c >= 0x800) {
          from = k;
          other = true;
          break;
        }
        o[0] = static_cast<char>(0xC0 | (c >> 6));
        o[1] = static_cast<char>(0x80 | (c & 0x3F));
        o += kLf && c == u'\r' ? 0 : 2;
        from = k + 1;
        stops &= stops - 1;
        Units16(p + from).CopyTo(o);
      }
      if (other) {
        p += from;
        break;
      }
      o += 16 - from;
      p += 16;
    }
    for (const char16_t* stop = p + std::min<std::ptrdiff_t>(8, end - p); p < stop; ++p) {
      char32_t c = *p;
      if (kLf && c == u'\r' && p + 1 < end && p[1] == u'\n') continue;
      if (c < 0x800) {
        // One byte or two, without a branch on which (they alternate too
        // often to be foreseen).
        const bool two = c >= 0x80;
        o[0] = static_cast<char>(two ? 0xC0 | (c >> 6) : c);
        o[1] = static_cast<char>(0x80 | (c & 0x3F));
        o += 1 + two;
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
        ++p;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      o = Put(o, c);
    }
  }
  return o;
}

}  // namespace

void AllowUtf8Extensions(bool allowed) {
#if defined(CORVIX_UTF_SSSE3)
  ssse3Allowed.store(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
#endif
}

char* EncodeUtf8(std::u16string_view text, char* out) { return EncodeText<false>(text, out); }

char* EncodeUtf8DroppingCrOfCrLf(std::u16string_view text, char* out) { return EncodeText<true>(text, out); }

Utf8Decoded DecodeUtf8(std::string_view bytes, char16_t* out, bool basicPlaneOnly) {
  return DecodeText<false>(bytes, out, basicPlaneOnly, false);
}

Utf8Decoded DecodeUtf8ToCrLf(std::string_view bytes, char16_t* out, bool basicPlaneOnly, bool afterCr) {
  return DecodeText<true>(bytes, out, basicPlaneOnly, afterCr);
}

std::size_t ValidUtf8(std::string_view b, bool basicPlaneOnly) {
  const std::size_t n = b.size();
  const unsigned char* u = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are ASCII and whole two- and
    // three-byte characters: each lead C2 to DF followed by one
    // continuation byte, each E0 to EF by two (after E0 the first is A0 or
    // beyond: no overlong form; after ED below A0: no surrogate), and no
    // other bytes beyond ASCII. A character may end in the next block.
    // Without a branch on what the block holds: blocks with accented
    // letters and blocks without alternate too often to be foreseen.
    // Reads stay 17 bytes before the end.
    const auto mask = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
    const auto all = [](unsigned c) { return _mm_set1_epi8(static_cast<char>(c)); };
    unsigned carried = 0;       // the block's places that continue a character of the block before
    unsigned fromA0 = 0;        // its places that must be A0 to BF
    unsigned belowA0 = 0;       // its places that must be 80 to 9F
    std::size_t straddles = 0;  // the bytes of the block before that begin such a character
    while (n - i >= 17) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
      // Compared as signed bytes: 80 to BF are -128 to -65, C0 to FF -64 to -1.
      const unsigned high = mask(v);
      const unsigned continuations = mask(_mm_cmplt_epi8(v, all(0xC0)));
      const unsigned twos = mask(_mm_and_si128(_mm_cmpgt_epi8(v, all(0xC1)), _mm_cmplt_epi8(v, all(0xE0))));
      const unsigned threes = mask(_mm_and_si128(_mm_cmpgt_epi8(v, all(0xDF)), _mm_cmplt_epi8(v, all(0xF0))));
      const unsigned upper = mask(_mm_cmpgt_epi8(v, all(0x9F))) & continuations;  // A0 to BF
      const unsigned expected = (twos << 1) | (threes << 1) | (threes << 2) | carried;
      const unsigned mustFromA0 = (mask(_mm_cmpeq_epi8(v, all(0xE0))) << 1) | fromA0;
      const unsigned mustBelowA0 = (mask(_mm_cmpeq_epi8(v, all(0xED))) << 1) | belowA0;
      const bool whole = continuations == (expected & 0xFFFF) && high == (twos | threes | continuations) &&
                         (mustFromA0 & 0xFFFF & ~upper) == 0 && (mustBelowA0 & 0xFFFF & upper) == 0;
      if (!whole) break;
      carried = expected >> 16;
      fromA0 = mustFromA0 >> 16;
      belowA0 = mustBelowA0 >> 16;
      straddles = (threes >> 14) & 1 ? 2 : ((threes | twos) >> 15) & 1;
      i += 16;
    }
    if (carried != 0) i -= straddles;  // the scalar loop begins with the character cut by the block's end
#endif
    // Sequences one by one for the next sixteen bytes.
    for (const std::size_t stop = std::min(n, i + 16); i < stop;) {
      if (u[i] < 0x80) {
        ++i;
        continue;
      }
      char32_t c;
      const std::size_t len = Decode(b, i, c);
      if (len == 0 || (basicPlaneOnly && c >= 0x10000)) return i;
      i += len;
    }
  }
  return std::min(i, n);
}

Utf8Stop Utf8StopAt(std::string_view b) {
  char32_t c;
  if (Decode(b, 0, c) != 0) return Utf8Stop::BeyondBasicPlane;
  const unsigned char lead = static_cast<unsigned char>(b[0]);
  const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || b.size() >= n) return Utf8Stop::Invalid;
  // Cut short: valid when completed with the lowest or the highest
  // continuation bytes (only the second byte's range depends on the lead).
  for (const char fill : {'\x80', '\xBF'}) {
    std::string whole(b);
    whole.resize(n, fill);
    if (Decode(whole, 0, c) != 0) return Utf8Stop::Incomplete;
  }
  return Utf8Stop::Invalid;
}

std::string ToUtf8(std::u16string_view t) {
  std::string out(3 * t.size(), '\0');
  out.resize(static_cast<std::size_t>(EncodeUtf8(t, out.data()) - out.data()));
  return out;
}

std::optional<std::u16string> FromUtf8(std::string_view b, std::size_t* errorOffset) {
  std::u16string out(b.size(), u'\0');
  const Utf8Decoded done = DecodeUtf8(b, out.data());
  if (done.bytes != b.size()) {
    if (errorOffset) *errorOffset = done.bytes;
    return std::nullopt;
  }
  out.resize(done.units);
  return out;
}

std::u16string FromUtf8Lossy(std::string_view b) {
  std::u16string out(b.size(), u'\0');
  std::size_t units = 0;
  for (std::size_t i = 0; i < b.size();) {
    const Utf8Decoded done = DecodeUtf8(b.substr(i), out.data() + units);
    i += done.bytes;
    units += done.units;
    if (i < b.size()) {
      out[units++] = u'\uFFFD';
      ++i;
    }
  }
  out.resize(units);
  return out;
}

}  // namespace corvix::text
