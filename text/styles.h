// Character styles of whole texts for the chat, line by line (lines as
// CountLines/GetLine cut them: at carriage returns, line feeds dropped).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvix::text {

// Each line reversed, lines in their order, bracket-like characters mirrored.
std::u16string MirrorText(std::u16string_view text);
// The lines in reverse order, strokes and quotes exchanged for their upside-
// down look-alikes; the result is also left in `text`. Dispatches pending
// events once per line.
std::u16string FlipText(std::u16string& text);
// Every character written twice, line breaks included.
std::u16string DoubleChars(std::u16string_view text);
// Every character of every line written twice, line breaks kept single.
std::u16string DoubleText(std::u16string_view text);
// One blank in front of every line; the result is also left in `text`.
// Dispatches pending events once per line.
std::u16string IndentLines(std::u16string& text);
// Every line without its first character; the result is also left in `text`.
std::u16string UnindentLines(std::u16string& text);

struct NamedStyle {
  std::u16string_view name;
  // The style applied to `text`; for the in-out styles `text` holds the result.
  std::u16string (*apply)(std::u16string& text);
};

std::span<const NamedStyle> AllStyles();
// The style of that name, letter case ignored; nullptr when there is none.
const NamedStyle* FindStyle(std::u16string_view name);

}  // namespace corvix::text
