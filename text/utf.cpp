#include "text/utf.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>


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

// Eight bytes of memory as a number whose lowest byte is the first.
std::uint64_t Load8(const void* from) {
  std::uint64_t w;
  std::memcpy(&w, from, 8);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int k = 0; k < 8; ++k) swapped |= ((w >> (8 * k)) & 0xFF) << (8 * (7 - k));
    w = swapped;
  }
  return w;
}

constexpr std::uint64_t kHigh = 0x8080808080808080;  // the top bit of each byte
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
constexpr std::uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0A;

// The top bit of each byte of `w` that is zero (exact: no carry between bytes).
std::uint64_t ZeroBytes(std::uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); }

// The length of a run of lanes of `lane` bits (8 or 16) over two words,
// their lowest lanes first, given the top bit set in each lane that ends
// it: up to all of the first word's lanes, then the second's. Without a
// branch (the bit set at the top makes the count of a word without a stop
// the number of its lanes, and a count of a word that is not zero).
std::size_t RunLength(std::uint64_t stops0, std::uint64_t stops1, unsigned lane) {
  constexpr std::uint64_t top = std::uint64_t{1} << 63;
  const std::size_t first = (static_cast<std::size_t>(std::countr_zero((stops0 >> (lane - 1)) | top)) + 1) / lane;
  const std::size_t second = (static_cast<std::size_t>(std::countr_zero((stops1 >> (lane - 1)) | top)) + 1) / lane;
  const std::size_t whole = 64 / lane;
  return first + (second & (std::size_t{0} - (first == whole)));
}

// A round at a time: the ASCII at the front of the next sixteen bytes (with
// kCrLf, up to a line feed), found by a test of two words and widened at
// once, then the one character behind it: ASCII or two bytes (the accented
// letters), without a branch on which; a longer or invalid sequence takes
// the slow way. With kCrLf a line feed that does not follow a carriage
// return gets one before it; `cr` tells whether the unit before is one.
template <bool kCrLf>
Utf8Decoded DecodeText(std::string_view b, char16_t* out, bool basicPlaneOnly, bool cr) {
  const std::size_t n = b.size();
  const unsigned char* u = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t i = 0;
  char16_t* o = out;
  while (i < n) {
    // The output has room for one unit per byte, and never holds more
    // units than bytes were read, so sixteen units may always be written
    // here (with kCrLf, two per byte, one more for an added CR).
    while (n - i >= 18) {
      const std::uint64_t w0 = Load8(u + i), w1 = Load8(u + i + 8);
      std::uint64_t stops0 = w0 & kHigh, stops1 = w1 & kHigh;
      if constexpr (kCrLf) {
        stops0 |= ZeroBytes(w0 ^ kLineFeeds);
        stops1 |= ZeroBytes(w1 ^ kLineFeeds);
      }
      unsigned char block[16];  // a copy, so that the widening needs no test of overlap
      std::memcpy(block, u + i, 16);
      for (std::size_t j = 0; j < 16; ++j) o[j] = block[j];
      const std::size_t ascii = RunLength(stops0, stops1, 8);
      i += ascii;
      o += ascii;
      // Choices here are made with bit operations, not branches: which way
      // they go changes too often to be foreseen.
      const bool run = ascii != 0;
      if constexpr (kCrLf) cr = (cr & !run) | (run & (u[i - run] == '\r'));
      const unsigned lead = u[i], next = u[i + 1];
      const bool one = lead < 0x80;
      const bool two = (lead - 0xC2 <= 0xDF - 0xC2) & ((next & 0xC0) == 0x80);
      if (!(one | two)) break;
      if constexpr (kCrLf) {
        *o = u'\r';
        o += (lead == '\n') & !cr;
        cr = lead == '\r';
      }
      const unsigned whole = ((lead & 0x1F) << 6) | (next & 0x3F);
      *o++ = static_cast<char16_t>(lead ^ ((lead ^ whole) & (0u - !one)));
      i += 1 + two;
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

// Four units as a number whose lowest 16 bits are the first.
std::uint64_t Load4(const char16_t* p) {
  return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 32 | std::uint64_t{p[3]} << 48;
}

// The top bit of each 16-bit lane of `w` that is zero.
std::uint64_t ZeroLanes(std::uint64_t w) {
  constexpr std::uint64_t low15 = 0x7FFF7FFF7FFF7FFF;
  return ~(((w & low15) + low15) | w | low15);
}

// A round at a time: the ASCII at the front of the next eight units (with
// kLf, up to a carriage return), found by a test of two words and narrowed
// at once, then the one unit behind it when it is below U+0800: one byte
// or two, without a branch on which, and with kLf none for the CR of a CR
// LF; others take the slow way.
template <bool kLf>
char* EncodeText(std::u16string_view text, char* o) {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p < end) {
    // The output has room for three bytes per unit: eight bytes may always
    // be written here.
    while (end - p >= 10) {
      const std::uint64_t w0 = Load4(p), w1 = Load4(p + 4);
      // The top bit of each lane at U+0080 or beyond (no carry between lanes).
      const auto beyondAscii = [](std::uint64_t w) {
        constexpr std::uint64_t low = 0x7F807F807F807F80;
        return (((w & low) + low) | w) & 0x8000800080008000;
      };
      std::uint64_t stops0 = beyondAscii(w0), stops1 = beyondAscii(w1);
      if constexpr (kLf) {
        constexpr std::uint64_t crs = 0x000D000D000D000D;
        stops0 |= ZeroLanes(w0 ^ crs);
        stops1 |= ZeroLanes(w1 ^ crs);
      }
      char16_t block[8];  // a copy, so that the narrowing needs no test of overlap
      std::memcpy(block, p, 16);
      for (std::size_t j = 0; j < 8; ++j) o[j] = static_cast<char>(block[j]);
      const std::size_t ascii = RunLength(stops0, stops1, 16);
      p += ascii;
      o += ascii;
      // Choices here are made with bit operations, not branches.
      const unsigned c = p[0];
      if (c >= 0x800) break;
      const unsigned two = c >= 0x80;
      o[0] = static_cast<char>(c ^ ((c ^ (0xC0 | (c >> 6))) & (0u - two)));
      o[1] = static_cast<char>(0x80 | (c & 0x3F));
      unsigned length = 1 + two;
      if constexpr (kLf) length &= 0u - static_cast<unsigned>(!((c == u'\r') & (p[1] == u'\n')));
      o += length;
      ++p;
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

char* EncodeUtf8(std::u16string_view text, char* out) { return EncodeText<false>(text, out); }

char* EncodeUtf8DroppingCrOfCrLf(std::u16string_view text, char* out) { return EncodeText<true>(text, out); }

Utf8Decoded DecodeUtf8(std::string_view bytes, char16_t* out, bool basicPlaneOnly) {
  return DecodeText<false>(bytes, out, basicPlaneOnly, false);
}

Utf8Decoded DecodeUtf8ToCrLf(std::string_view bytes, char16_t* out, bool basicPlaneOnly, bool afterCr) {
  return DecodeText<true>(bytes, out, basicPlaneOnly, afterCr);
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
