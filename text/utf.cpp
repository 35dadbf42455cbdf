#include "text/utf.h"

namespace corvix::text {

namespace {
void Put(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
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

void PutUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}
}  // namespace

std::string ToUtf8(std::u16string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    Put(out, c);
  }
  return out;
}

std::optional<std::u16string> FromUtf8(std::string_view b, std::size_t* errorOffset) {
  std::u16string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size();) {
    char32_t c;
    std::size_t n = Decode(b, i, c);
    if (n == 0) {
      if (errorOffset) *errorOffset = i;
      return std::nullopt;
    }
    PutUtf16(out, c);
    i += n;
  }
  return out;
}

std::u16string FromUtf8Lossy(std::string_view b) {
  std::u16string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size();) {
    char32_t c;
    std::size_t n = Decode(b, i, c);
    if (n == 0) { out += u'\uFFFD'; ++i; continue; }
    PutUtf16(out, c);
    i += n;
  }
  return out;
}

}  // namespace corvix::text
