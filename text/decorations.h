// Decorations of text art for the chat: each is a fixed, ordered list of
// case-blind replace-all steps (ReplaceText), run one after the other on the
// text, which is in-out: the caller's variable ends as every step leaves it.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::text {

struct Step {
  std::u16string_view search;
  std::u16string_view replacement;
};

struct Decoration {
  std::u16string_view name;
  std::span<const Step> steps;
};

// The steps of `decoration` run on `text`; the result is left in `text`,
// which is returned (no copy is made). The steps run together in one pass
// over the text; a new buffer for the result is allocated only when the
// result outgrows the text's own.
std::u16string& Decorate(std::u16string& text, const Decoration& decoration);

// A list of steps (a decoration's, or the one of a ReplaceText) run over a
// text that comes in pieces, for texts too long to hold: Write hands what
// it settles to `output` as it goes, in blocks of a few thousand units, and
// Finish the rest. Joined, the output is the steps' result on the whole
// text (as Decorate gives it), wherever the pieces were cut: each step keeps
// back only the few units that might begin a match the next piece
// completes. Memory stays a few blocks per chain of steps.
class StepStream {
 public:
  using Output = std::function<void(std::u16string_view)>;

  // The steps' texts are copied.
  StepStream(std::span<const Step> steps, Output output);
  ~StepStream();
  StepStream(const StepStream&) = delete;
  StepStream& operator=(const StepStream&) = delete;

  void Write(std::u16string_view piece);
  void Finish();

 private:
  struct Stage;
  void Feed(std::size_t stage, const char16_t* data, std::size_t n, bool end);
  Output output_;
  std::vector<std::unique_ptr<Stage>> stages_;
};

// Each named decoration returns a copy of the decorated text, as well as
// leaving it in `text`.

// All 29 decorations in catalogue order.
std::span<const Decoration> AllDecorations();
// The decoration of that name, letter case ignored; nullptr when there is none.
const Decoration* FindDecoration(std::u16string_view name);

std::u16string RemoveSpaces(std::u16string& text);
std::u16string BarsToBrokenBars(std::u16string& text);
std::u16string OverlineDegrees(std::u16string& text);
std::u16string OverlineStars(std::u16string& text);
std::u16string UnderlineHooks(std::u16string& text);
std::u16string OverlineTicks(std::u16string& text);
std::u16string OverlineV(std::u16string& text);
std::u16string OverlineDegreeTicks(std::u16string& text);
std::u16string UnderlineCedillas(std::u16string& text);
std::u16string UnderlineCircumflexes(std::u16string& text);
std::u16string OverlineOrdinals(std::u16string& text);
std::u16string UnderlineLowQuotes(std::u16string& text);
std::u16string OverlineQuotes(std::u16string& text);
std::u16string UnderlineDashQuotes(std::u16string& text);
std::u16string OverlineBird(std::u16string& text);
std::u16string SlashesToParentheses(std::u16string& text);
std::u16string SlashesToBrackets(std::u16string& text);
std::u16string SlashesToBraces(std::u16string& text);
std::u16string BarSemicolons(std::u16string& text);
std::u16string BarOverlineTildes(std::u16string& text);
std::u16string OverlineFigure(std::u16string& text);
std::u16string BarArrows(std::u16string& text);
std::u16string BarWings(std::u16string& text);
std::u16string UnsmoothStrokes(std::u16string& text);
std::u16string SmoothSlashes(std::u16string& text);
std::u16string BracketsToSlashes(std::u16string& text);
std::u16string DotStrokes(std::u16string& text);
std::u16string SmoothStrokes(std::u16string& text);
std::u16string ShadeStrokes(std::u16string& text);

}  // namespace corvix::text
