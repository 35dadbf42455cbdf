// String helpers the rest of the system builds on. Texts are UTF-16; a
// character is one unit; positions count from 1. A line break is CR LF, and
// lines are counted and cut at carriage returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix::text {

// Every occurrence of `search`, in any letter case, replaced by `replacement`,
// left to right; the inserted replacement is never searched again. The result
// is left in `text`, which is returned (no copy is made; a caller that wants
// one takes it). The text's own buffer is reused when it has the room. An
// empty search leaves the text unchanged.
std::u16string& ReplaceText(std::u16string& text, std::u16string_view search,
                            std::u16string_view replacement);

// Every x becomes y and every y becomes x, in one left-to-right pass (letter
// case counts); the result is also left in `text`. For strings longer than
// one unit: at each position x is tried first, then y; a match is replaced
// and the scan goes on behind it in the original text, so nothing inserted is
// looked at again. An empty string never matches.
std::u16string SwapText(std::u16string& text, std::u16string_view x, std::u16string_view y);

// 0 for an empty text, else the number of carriage returns plus 1.
int CountLines(std::u16string_view text);
// Line k (from 1) without its carriage returns and line feeds; a text with no
// carriage return is its own line 1, line feeds included. Empty when k is
// below 1 or beyond the last line.
std::u16string GetLine(std::u16string_view text, int k);
// The n-th character (from 1); empty when n is below 1 or beyond the text.
std::u16string CharAt(std::u16string_view text, int n);
std::u16string ReverseText(std::u16string_view text);
// Before the first ":"; empty when there is none.
std::u16string TextBeforeColon(std::u16string_view text);
// After the first ":" and the one character behind it; empty when there is no
// ":" or fewer than two characters follow it.
std::u16string TextAfterColon(std::u16string_view text);
// After the first tab; empty when there is none.
std::u16string TextAfterTab(std::u16string_view text);

// "(" item "), " for each item, without the final ", "; empty when the first
// item is empty or there is none. aol::ListToText reads the items of one of
// the system's own list boxes.
std::u16string ListToText(const std::vector<std::u16string>& items);

// The one-to-one case mapping of each UTF-16 unit, as the Windows platform
// maps wide characters (CharLowerBuffW / CharUpperBuffW); the same on every
// platform. A unit keeps its form unless its counterpart maps back to it.
char16_t LowerChar(char16_t c);
char16_t UpperChar(char16_t c);
std::u16string LowerText(std::u16string_view text);
std::u16string UpperText(std::u16string_view text);

// v in decimal digits, "-" ahead of a negative one.
std::u16string Decimal(long long v);

}  // namespace corvix::text
