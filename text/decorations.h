// Decorations of text art for the chat: each is a fixed, ordered list of
// case-blind replace-all steps (ReplaceText), run one after the other on the
// text, which is in-out: the caller's variable ends as every step leaves it.
#pragma once

#include <span>
#include <string>
#include <string_view>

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
