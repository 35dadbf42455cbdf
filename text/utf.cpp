#include "text/utf.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

// Eight units at a time while they are ASCII; where they are not, the next
// eight one by one. A text of short ASCII runs between other characters
// (accented words) so costs no search for where each run ends.
char* EncodeUtf8(std::u16string_view t, char* o) {
  const char16_t* p = t.data();
  const char16_t* const end = p + t.size();
  while (p < end) {
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; end - p >= 8; p += 8, o += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
    }
#endif
    for (const char16_t* stop = p + std::min<std::ptrdiff_t>(8, end - p); p < stop; ++p) {
      char32_t c = *p;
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

// Sixteen bytes at a time while they are ASCII; where they are not, the
// ASCII before the first other byte, then sequences one by one for the
// next sixteen bytes (two-byte ones, the accented letters, on a short path).
Utf8Decoded DecodeUtf8(std::string_view b, char16_t* out, bool basicPlaneOnly) {
  const std::size_t n = b.size();
  const unsigned char* u = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t i = 0;
  char16_t* o = out;
  while (i < n) {
#if defined(__SSE2__)
    // The output has room for one unit per byte, and never more units than
    // bytes were read, so sixteen units may always be written here.
    while (n - i >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
      const std::size_t ascii = high == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(high));
      i += ascii;
      o += ascii;
      if (high != 0) break;
    }
#endif
    for (const std::size_t stop = std::min(n, i + 16); i < stop;) {
      const unsigned lead = u[i];
      const unsigned next = i + 1 < n ? u[i + 1] : 0;
      // ASCII or two bytes, without a branch on which.
      const bool ascii = lead < 0x80;
      const bool two = lead >= 0xC2 && lead <= 0xDF && (next & 0xC0) == 0x80;
      if (ascii || two) {
        *o++ = static_cast<char16_t>(ascii ? lead : ((lead & 0x1F) << 6) | (next & 0x3F));
        i += two ? 2 : 1;
      } else {
        char32_t c;
        const std::size_t len = Decode(b, i, c);
        if (len == 0 || (basicPlaneOnly && c >= 0x10000)) return {i, static_cast<std::size_t>(o - out)};
        o = PutUtf16(o, c);
        i += len;
      }
    }
  }
  return {i, static_cast<std::size_t>(o - out)};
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
