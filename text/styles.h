// Character styles of whole texts for the chat, line by line (lines as
// CountLines/GetLine cut them: at carriage returns, line feeds dropped).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A style run over a text that comes in pieces, for texts too long to
// hold: the result is handed to `output` as it is settled. DoubleChars goes
// unit by unit; MirrorText, DoubleText, IndentLines and UnindentLines go a
// line at a time (each line is held until its carriage return comes);
// FlipText, whose result begins with the text's last line, holds the text
// once and writes its result at Finish, a block at a time. Joined, the
// output is the style's result on the whole text. Events are not dispatched.
class StyleStream {
 public:
  using Output = std::function<void(std::u16string_view)>;

  StyleStream(const NamedStyle& style, Output output);
  void Write(std::u16string_view piece);
  void Finish();

 private:
  enum class Kind { Units, Lines, Indent, Whole };
  void Release();
  const NamedStyle& style_;
  Kind kind_;
  Output output_;
  std::u16string pending_;  // the line begun (Whole: the text behind the chunks)
  std::vector<std::u16string> chunks_;  // Whole: the text's lines, each chunk ending in a carriage return
  // IndentLines: its result as it would be without the cut, held until the
  // cut (the text's length plus its carriage returns plus one, which only
  // grows as the text comes) is known to lie beyond it.
  std::u16string held_;
  std::size_t heldFrom_ = 0, released_ = 0, cut_ = 1;
};

}  // namespace corvix::text
