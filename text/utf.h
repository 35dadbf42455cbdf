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

}  // namespace corvix::text
