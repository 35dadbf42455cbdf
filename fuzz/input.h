// Turns a fuzzer's bytes into texts. The first byte picks the decoding: even,
// UTF-16LE unit by unit (any unit at all, lone surrogates included); odd, one
// byte per unit from an alphabet dense in what the text operations look for
// (line breaks, blanks, strokes, quotes, letters in both cases).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvix::fuzz {

inline constexpr std::u16string_view kAlphabet =
    u"aAbBkK \r\n\t:;,.'\"`\u00AF_|\u00A6/\\()[]{}<>\u00AB\u00BB\u2039\u203A\u00B4\u2018\u2019"
    u"\u02C6\u00B8\u201E\u00E9\u00C9\u0130\u03A3\u03C3\u0416\u0436\u212A";

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    if (size_ > 0) {
      dense_ = (data_[0] & 1) != 0;
      ++pos_;
    }
  }

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  // A text of at most `max` units (the rest of the input when max is 0).
  std::u16string Text(std::size_t max = 0) {
    std::u16string out;
    while (pos_ < size_ && (max == 0 || out.size() < max)) {
      if (dense_) {
        out += kAlphabet[data_[pos_++] % kAlphabet.size()];
      } else {
        const std::uint8_t lo = data_[pos_++];
        const std::uint8_t hi = pos_ < size_ ? data_[pos_++] : 0;
        out += static_cast<char16_t>(lo | (hi << 8));
      }
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool dense_ = false;
};

}  // namespace corvix::fuzz
