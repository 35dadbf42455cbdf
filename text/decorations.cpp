/*
 * Rewrites text art by running fixed lists of replace-all steps over the caller's string, which is
 * changed in place. One list macro, CORVIX_DECORATIONS, generates both the lookup table and a
 * function per name, so the two cannot drift apart and the table keeps the macro's order. A call
 * by name ends in Decorate, which hands the steps to ReplaceStepsInPlace.
 */
#include "text/names.h"
#include "text/decorations.h"

#include "text/inplace.h"

namespace corvix::text {
namespace {

// Stroke characters: ¯ U+00AF macron, ¦ U+00A6 broken bar, ´ U+00B4 acute,
// ` U+0060 grave accent; all of them have a Windows-1252 code.
constexpr Step kRemoveSpaces[] = {{u" ", u""}};
constexpr Step kBarsToBrokenBars[] = {{u"|", u"\u00A6"}};
// Whole groups of three are taken: seven macrons become two copies of the replacement with one
// macron left over.
constexpr Step kOverlineDegrees[] = {{u"\u00AF\u00AF\u00AF", u"\u00BA\u00B0\u00B0\u00B0'"}};
constexpr Step kOverlineStars[] = {{u"\u00AF\u00AF\u00AF", u"`**\u00AF"}};
constexpr Step kUnderlineHooks[] = {{u"___", u"_')\\."}};
constexpr Step kOverlineTicks[] = {{u"\u00AF\u00AF\u00AF", u"`'\u00AF`\u201C"}};
constexpr Step kOverlineV[] = {{u"\u00AF\u00AF\u00AF\u00AF", u"\u00AF`v\u00B4\u00AF"}};
constexpr Step kOverlineDegreeTicks[] = {{u"\u00AF\u00AF\u00AF", u"\u00B0'\u00B0'\u00B0'"}};
constexpr Step kUnderlineCedillas[] = {{u"___", u"\u00B8\u00A1\u00B8\u00A1\u00B8\u00A1"}};
constexpr Step kUnderlineCircumflexes[] = {{u"___", u"\u00EE,\u00EE,\u00EE,"}};
constexpr Step kOverlineOrdinals[] = {{u"\u00AF\u00AF\u00AF", u"\u00AA\u2018\u00AA\u2018\u00AA\u2018"}};
constexpr Step kUnderlineLowQuotes[] = {{u"___", u"\u00B8\u201A\u00B8\u201A\u00B8\u201A"}};
constexpr Step kOverlineQuotes[] = {{u"\u00AF\u00AF\u00AF", u"\u201D\u2018\u201D\u2018\u201D\u2018"}};
constexpr Step kUnderlineDashQuotes[] = {{u"___", u"-\u201A\u201E\u201A\u00B8\u201A"}};
constexpr Step kOverlineBird[] = {{u"\u00AF\u00AF\u00AF\u00AF\u00AF", u"\u00AF\\,/\u00AF'v'"}};
constexpr Step kSlashesToParentheses[] = {{u"\\", u")"}, {u"/", u"("}};
constexpr Step kSlashesToBrackets[] = {{u"\\", u"]"}, {u"/", u"["}};
constexpr Step kSlashesToBraces[] = {{u"\\", u"}"}, {u"/", u"{"}};
// The second step sees the first one's output: a bar with a blank on both sides goes from " | " to
// ";| " and then to ";|;".
constexpr Step kBarSemicolons[] = {{u" |", u";|"}, {u"| ", u"|;"}};
constexpr Step kBarOverlineTildes[] = {{u"|\u00AF\u00AF", u"|'\u02DC\u00AF"},
                                       {u"\u00A6\u00AF\u00AF", u"\u00A6'\u02DC\u00AF"}};
constexpr Step kOverlineFigure[] = {
    {u"\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF", u"\u00AF\\(\u00AF)/\"\u00AF"}};
constexpr Step kBarArrows[] = {{u"   |", u"-=|"}, {u"|   ", u"|=-"}};
constexpr Step kBarWings[] = {{u"      |", u"--^v^|"}, {u"|      ", u"|^v^--"}};
// The acute step comes before the grave one, so a comma between both accents goes to the acute:
// "`,´" becomes "`/ ", and no "`," is left to match.
constexpr Step kUnsmoothStrokes[] = {
    {u"\u00A6", u"|"}, {u",\u00B4", u"/ "}, {u"`,", u" \\"}, {u":", u";"}};
// The blank after a slash is tried before the one in front, so " / " becomes " ,´" and keeps its
// leading blank. A slash with no blank beside it stays.
constexpr Step kSmoothSlashes[] = {
    {u"/ ", u",\u00B4"}, {u"\\ ", u"`,"}, {u" /", u",\u00B4"}, {u" \\", u"`,"}};
constexpr Step kBracketsToSlashes[] = {{u"}", u"\\"}, {u"{", u"/"}, {u"]", u"\\"},
                                       {u"[", u"/"},  {u")", u"\\"}, {u"(", u"/"}};
constexpr Step kDotStrokes[] = {{u"\u00AF", u"\u00A8\u00A8"}, {u"/", u".\u00B7"},
                                {u"\\", u"\u00B7."},          {u"|", u":"},
                                {u"_", u".."},                {u"\u00A6", u":"}};
constexpr Step kSmoothStrokes[] = {{u"|", u"\u00A6"}, {u"/ ", u",\u00B4"}, {u"\\ ", u"`,"},
                                   {u" /", u",\u00B4"}, {u" \\", u"`,"},   {u";", u":"}};
// Longest run of blanks first, so that it is shaded as a whole.
constexpr Step kShadeStrokes[] = {
    {u"|", u"\u00A6"},
    {u"   \u00A6", u".:;\u00A6"}, {u"  \u00A6", u":;\u00A6"}, {u" \u00A6", u";\u00A6"},
    {u"   /", u".:;/"},           {u"  /", u":;/"},           {u" /", u";/"},
    {u"   \\", u".:;\\"},         {u"  \\", u":;\\"},         {u" \\", u";\\"},
    {u"   '", u".:;'"},           {u"  '", u":;'"},           {u" '", u";'"},
};

#define CORVIX_DECORATIONS(X) \
  X(RemoveSpaces) \
  X(BarsToBrokenBars) \
  X(OverlineDegrees) \
  X(OverlineStars) \
  X(UnderlineHooks) \
  X(OverlineTicks) \
  X(OverlineV) \
  X(OverlineDegreeTicks) \
  X(UnderlineCedillas) \
  X(UnderlineCircumflexes) \
  X(OverlineOrdinals) \
  X(UnderlineLowQuotes) \
  X(OverlineQuotes) \
  X(UnderlineDashQuotes) \
  X(OverlineBird) \
  X(SlashesToParentheses) \
  X(SlashesToBrackets) \
  X(SlashesToBraces) \
  X(BarSemicolons) \
  X(BarOverlineTildes) \
  X(OverlineFigure) \
  X(BarArrows) \
  X(BarWings) \
  X(UnsmoothStrokes) \
  X(SmoothSlashes) \
  X(BracketsToSlashes) \
  X(DotStrokes) \
  X(SmoothStrokes) \
  X(ShadeStrokes)

// The name becomes a UTF-16 literal, paired with the step array called k plus that name. Both have
// static storage, so the views stay valid for the whole run.
constexpr Decoration kDecorations[] = {
#define X(name) {u## #name, k##name},
    CORVIX_DECORATIONS(X)
#undef X
};

}  // namespace

std::u16string& Decorate(std::u16string& text, const Decoration& decoration) {
  ReplaceStepsInPlace(text, decoration.steps);
  return text;
}

std::span<const Decoration> AllDecorations() { return kDecorations; }

// FindByName deduces its entry type from a span, which a plain array would not allow. The result
// points into the static table.
const Decoration* FindDecoration(std::u16string_view name) { return FindByName(AllDecorations(), name); }

// Returning by value copies the string behind Decorate's reference; code that needs no copy can
// call Decorate itself.
#define X(name) \
  std::u16string name(std::u16string& text) { return Decorate(text, {u## #name, k##name}); }
CORVIX_DECORATIONS(X)
#undef X

}  // namespace corvix::text
