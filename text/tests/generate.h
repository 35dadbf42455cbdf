// Random texts for the differential tests: line breaks, lone CR and LF,
// blanks, the decorations' and styles' stroke characters, letters in both
// cases (ASCII, Latin-1, Greek, Cyrillic), and now and then any unit at all.
#pragma once

#include <random>
#include <string>
#include <string_view>

#include "text/utf.h"

namespace corvix::text::testing {

inline constexpr std::u16string_view kAlphabet =
    u"aAbBkKzZ \r\n\r\n\t:;,.'\"`"
    u"\u00AF\u00AF\u00AF_|\u00A6/\\()[]{}<>"
    u"\u00AB\u00BB\u2039\u203A\u00B4\u2018\u2019\u02C6\u00B8\u201E"
    u"\u00E9\u00C9\u00DF\u0130\u0131\u03A3\u03C3\u03C2\u0416\u0436\u212A";

inline char16_t RandomUnit(std::mt19937& rng) {
  if (rng() % 16 == 0) return static_cast<char16_t>(rng() & 0xFFFF);
  return kAlphabet[rng() % kAlphabet.size()];
}

inline std::u16string RandomText(std::mt19937& rng, std::size_t maxLength) {
  std::u16string text(rng() % (maxLength + 1), u'\0');
  for (char16_t& c : text) c = RandomUnit(rng);
  // Runs of one character make the strokes and blanks the decorations look for.
  if (!text.empty() && rng() % 3 == 0) {
    const std::size_t at = rng() % text.size();
    const std::size_t run = std::min<std::size_t>(1 + rng() % 8, text.size() - at);
    const char16_t c = u" \u00AF_|"[rng() % 4];
    for (std::size_t i = 0; i < run; ++i) text[at + i] = c;
  }
  return text;
}

// Random pieces of at most `pieceLength` units joined to about `length` units.
inline std::u16string LongText(std::mt19937& rng, std::size_t length, std::size_t pieceLength) {
  std::u16string text;
  while (text.size() < length) text += RandomText(rng, pieceLength);
  return text;
}

// The UTF-16 of a UTF-8 literal (expected texts written with their characters).
inline std::u16string U(const char* utf8) { return FromUtf8(utf8).value(); }

}  // namespace corvix::text::testing
