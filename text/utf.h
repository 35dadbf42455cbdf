// UTF-8 <-> UTF-16 conversion for the tools around the system (command lines,
// JSON scenarios and logs). The system's own text is UTF-16 throughout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvix::text {

// UTF-16 to UTF-8. A lone surrogate is written as U+FFFD.
std::string ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Invalid input (bad lead or continuation byte, overlong
// form, surrogate code point, beyond U+10FFFF, truncated sequence) gives
// nullopt and, when `errorOffset` is given, the byte offset of the first bad
// sequence.
std::optional<std::u16string> FromUtf8(std::string_view bytes, std::size_t* errorOffset = nullptr);

// As FromUtf8, with each invalid byte taken as U+FFFD instead of failing.
std::u16string FromUtf8Lossy(std::string_view bytes);

// The block interface the conversions above are built on, for texts that
// come and go in pieces. Blocks of ASCII and two-byte characters are
// converted sixteen bytes at a time without a branch per character (with
// SSSE3 when the processor has it, else SSE2 or plain C++); with SSSE3,
// decoding takes blocks with three-byte characters that way too.

// The UTF-8 of `text` written to `out`, which has room for 3 bytes per unit;
// returns the end of what was written. A surrogate pair is one character, a
// lone surrogate is written as U+FFFD (so a pair must not be cut in two).
char* EncodeUtf8(std::u16string_view text, char* out);
// The same with the CR of each CR LF in `text` left out (a CR at its end is
// written: a caller that cuts a text in pieces holds such a CR back).
char* EncodeUtf8DroppingCrOfCrLf(std::u16string_view text, char* out);

struct Utf8Decoded {
  std::size_t bytes = 0;  // read from the front of the input
  std::size_t units = 0;  // written
};
// Decodes the whole, valid sequences at the front of `bytes` into `out`,
// which has room for one unit per byte, and stops before the first sequence
// that is invalid, cut short by the end of `bytes`, or, with
// `basicPlaneOnly`, beyond U+FFFF.
Utf8Decoded DecodeUtf8(std::string_view bytes, char16_t* out, bool basicPlaneOnly = false);
// The same with each line feed that does not follow a carriage return made
// CR LF (`afterCr`: the unit before `bytes` is a carriage return); `out`
// has room for two units per byte.
Utf8Decoded DecodeUtf8ToCrLf(std::string_view bytes, char16_t* out, bool basicPlaneOnly, bool afterCr);

// How many bytes at the front of `bytes` are whole, valid sequences (with
// `basicPlaneOnly`, of characters up to U+FFFF): where DecodeUtf8 would
// stop, without writing the units. Blocks of ASCII and two-byte characters
// are checked sixteen bytes at a time.
std::size_t ValidUtf8(std::string_view bytes, bool basicPlaneOnly = false);

// Whether the block conversions may use the processor's extensions beyond
// SSE2 where it has them (the default), or keep to SSE2 (plain C++ where
// there is none): the results are the same, the narrower way is slower.
// For tests of that way on processors that have more.
void AllowUtf8Extensions(bool allowed);

enum class Utf8Stop {
  Invalid,           // no valid sequence begins here
  Incomplete,        // the bytes begin a valid sequence that more bytes would complete
  BeyondBasicPlane,  // a valid sequence of a character beyond U+FFFF
};
// Why DecodeUtf8 stopped at the front of `bytes` (not empty).
Utf8Stop Utf8StopAt(std::string_view bytes);

}  // namespace corvix::text
