// The library's own building blocks for its multi-step conversions (internal
// to text/): ReplaceText and SwapText without the result they return, a list
// of replace-all steps run as one, and the border table of a search.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/text/decorations.h>

namespace corvix::text {

void ReplaceInPlace(std::u16string& text, std::u16string_view search, std::u16string_view replacement);
// The steps one after the other, each a ReplaceText of the previous one's
// result, run together in one pass over the text.
void ReplaceStepsInPlace(std::u16string& text, std::span<const Step> steps);
void SwapInPlace(std::u16string& text, std::u16string_view x, std::u16string_view y);

// Knuth-Morris-Pratt failure function: fail[q] is the length of the longest
// proper border of pattern[0..q].
std::vector<std::uint32_t> Borders(std::u16string_view pattern);

}  // namespace corvix::text
