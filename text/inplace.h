// ReplaceText and SwapText without the copy they return, for the library's
// own multi-step conversions (internal to text/).
#pragma once

#include <string>
#include <string_view>

namespace corvix::text {

void ReplaceInPlace(std::u16string& text, std::u16string_view search, std::u16string_view replacement);
void SwapInPlace(std::u16string& text, std::u16string_view x, std::u16string_view y);

}  // namespace corvix::text
