// The text library and the INI helpers behind the C interface.
#include <cstdint>
#include <span>
#include <vector>

#include "capi/boundary.h"
#include "local/ini.h"
#include "text/decorations.h"
#include "text/fade.h"
#include "text/gradient.h"
#include "text/strings.h"
#include "text/styles.h"

namespace corvix::capi {

namespace {

using text::Gradient;

struct GradientName {
  std::u16string_view name;
  Gradient which;
};
constexpr GradientName kGradientNames[] = {
    {u"Red", Gradient::Red},         {u"Green", Gradient::Green},   {u"Blue", Gradient::Blue},
    {u"Magenta", Gradient::Magenta}, {u"Yellow", Gradient::Yellow}, {u"Grey", Gradient::Grey},
};
std::span<const GradientName> AllGradients() { return kGradientNames; }

// The named tables, in the order of the CORVIX_LIST_ numbers.
struct NameList {
  std::size_t (*count)();
  std::u16string_view (*name)(std::size_t);
};
template <auto all>
std::size_t CountOf() {
  return all().size();
}
template <auto all>
std::u16string_view NameAt(std::size_t i) {
  return all()[i].name;
}
constexpr NameList kNameLists[] = {
    {CountOf<&text::AllFades>, NameAt<&text::AllFades>},
    {CountOf<&text::AllDecorations>, NameAt<&text::AllDecorations>},
    {CountOf<&text::AllStyles>, NameAt<&text::AllStyles>},
    {CountOf<&AllGradients>, NameAt<&AllGradients>},
};

// The entry `find` gives for the name, or CORVIX_E_NAME.
template <typename Find>
const auto& Named(Find find, const wchar_t* name) {
  const auto* entry = find(In(name));
  if (entry == nullptr) Fail(CORVIX_E_NAME);
  return *entry;
}

const GradientName* FindGradient(std::u16string_view name) {
  const std::u16string lower = text::LowerText(name);
  for (const GradientName& g : kGradientNames)
    if (text::LowerText(g.name) == lower) return &g;
  return nullptr;
}

// A fade written straight into the caller's buffer when it fits: its
// length is known before it is made (kUnitsPerUnit units a unit).
int DeliverFade(const text::FadePreset& preset, std::u16string_view units, wchar_t* out, int size) {
  CheckBuffer(out, size);
  if (units.size() >= static_cast<std::size_t>(INT_MAX) / text::FadeStream::kUnitsPerUnit) Fail(CORVIX_E_TOO_LONG);
  const int length = static_cast<int>(units.size() * text::FadeStream::kUnitsPerUnit);
  if (size > length) {
    char16_t* end = text::FadeStream(preset, units.size()).Write(units, reinterpret_cast<char16_t*>(out));
    *end = u'\0';
  } else if (size > 0) {
    out[0] = L'\0';
  }
  return length;
}

// The caller's own preset, checked: a level that stays within 0 to 255.
text::FadePreset OwnPreset(int shape, int span, int red, int green, int blue) {
  const bool oneWay = shape == CORVIX_FADE_ONE_WAY;
  if (!oneWay && shape != CORVIX_FADE_UP_AND_DOWN) Fail(CORVIX_E_ARGUMENT);
  if (span < 1 || span > (oneWay ? 255 : 510)) Fail(CORVIX_E_ARGUMENT);
  const auto source = [](int s) {
    if (s < CORVIX_SOURCE_ZERO || s > CORVIX_SOURCE_INVERSE) Fail(CORVIX_E_ARGUMENT);
    constexpr text::FadeSource kSources[] = {text::FadeSource::Zero, text::FadeSource::Full,
                                             text::FadeSource::Level, text::FadeSource::Inverse};
    return kSources[s];
  };
  return {oneWay ? text::FadeShape::OneWay : text::FadeShape::UpAndDown, span, source(red), source(green),
          source(blue)};
}

// CR LF-separated lines as items.
std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> items;
  if (text.empty()) return items;
  for (;;) {
    const std::size_t end = text.find(u"\r\n");
    items.emplace_back(text.substr(0, end));
    if (end == std::u16string_view::npos) return items;
    text.remove_prefix(end + 2);
  }
}

}  // namespace

}  // namespace corvix::capi

using namespace corvix;
using capi::Fail;
using capi::Guarded;
using capi::In;
using capi::TextResult;

extern "C" {

int CORVIX_CALL corvix_name_count(int list) {
  return Guarded([&] { return static_cast<int>(capi::Row(capi::kNameLists, list).count()); });
}

int CORVIX_CALL corvix_name(int list, int index, wchar_t* out, int size) {
  return TextResult(out, size, [&] {
    const capi::NameList& names = capi::Row(capi::kNameLists, list);
    if (index < 0 || static_cast<std::size_t>(index) >= names.count()) Fail(CORVIX_E_ARGUMENT);
    return names.name(static_cast<std::size_t>(index));
  });
}

int CORVIX_CALL corvix_fade(const wchar_t* name, const wchar_t* text, wchar_t* out, int size) {
  return Guarded([&] {
    const text::NamedFade& fade = capi::Named(text::FindFade, name);
    return capi::DeliverFade(fade.preset, In(text), out, size);
  });
}

int CORVIX_CALL corvix_fade_custom(int shape, int span, int red, int green, int blue, const wchar_t* text,
                                   wchar_t* out, int size) {
  return Guarded([&] { return capi::DeliverFade(capi::OwnPreset(shape, span, red, green, blue), In(text), out, size); });
}

int CORVIX_CALL corvix_fade_colour(const wchar_t* name, int i, int n) {
  return Guarded([&] {
    const text::NamedFade& fade = capi::Named(text::FindFade, name);
    if (i < 1 || i > n) Fail(CORVIX_E_ARGUMENT);
    return static_cast<int>(text::FadeColour(fade.preset, static_cast<std::size_t>(i), static_cast<std::size_t>(n)));
  });
}

int CORVIX_CALL corvix_hex_colour(int colour, wchar_t* out, int size) {
  return TextResult(out, size, [&] { return text::HexColor(static_cast<std::uint32_t>(colour)); });
}

int CORVIX_CALL corvix_gradient_colour(const wchar_t* name, int strip) {
  return Guarded([&] {
    const capi::GradientName& g = capi::Named(capi::FindGradient, name);
    if (strip < 0 || strip >= text::kGradientStrips) Fail(CORVIX_E_ARGUMENT);
    return static_cast<int>(text::GradientColour(g.which, strip));
  });
}

int CORVIX_CALL corvix_decorate(const wchar_t* name, const wchar_t* text, wchar_t* out, int size) {
  return TextResult(out, size, [&] {
    const text::Decoration& decoration = capi::Named(text::FindDecoration, name);
    std::u16string result(In(text));
    return std::move(text::Decorate(result, decoration));
  });
}

int CORVIX_CALL corvix_style(const wchar_t* name, const wchar_t* text, wchar_t* out, int size) {
  return TextResult(out, size, [&] {
    const text::NamedStyle& style = capi::Named(text::FindStyle, name);
    std::u16string in(In(text));
    return style.apply(in);
  });
}

int CORVIX_CALL corvix_replace_text(const wchar_t* text, const wchar_t* search, const wchar_t* replacement,
                                    wchar_t* out, int size) {
  return TextResult(out, size, [&] {
    std::u16string result(In(text));
    return std::move(text::ReplaceText(result, In(search), In(replacement)));
  });
}

int CORVIX_CALL corvix_swap_text(const wchar_t* text, const wchar_t* x, const wchar_t* y, wchar_t* out, int size) {
  return TextResult(out, size, [&] {
    std::u16string in(In(text));
    return text::SwapText(in, In(x), In(y));
  });
}

int CORVIX_CALL corvix_count_lines(const wchar_t* text) {
  return Guarded([&] { return text::CountLines(In(text)); });
}

int CORVIX_CALL corvix_get_line(const wchar_t* text, int k, wchar_t* out, int size) {
  return TextResult(out, size, [&] { return text::GetLine(In(text), k); });
}

int CORVIX_CALL corvix_char_at(const wchar_t* text, int n, wchar_t* out, int size) {
  return TextResult(out, size, [&] { return text::CharAt(In(text), n); });
}

// The string helpers of one text in, one text out.
#define CORVIX_TEXT_OF_TEXT(export_name, helper)                                     \
  int CORVIX_CALL export_name(const wchar_t* text, wchar_t* out, int size) {        \
    return TextResult(out, size, [&] { return helper(In(text)); });                  \
  }
CORVIX_TEXT_OF_TEXT(corvix_reverse_text, text::ReverseText)
CORVIX_TEXT_OF_TEXT(corvix_text_before_colon, text::TextBeforeColon)
CORVIX_TEXT_OF_TEXT(corvix_text_after_colon, text::TextAfterColon)
CORVIX_TEXT_OF_TEXT(corvix_text_after_tab, text::TextAfterTab)
CORVIX_TEXT_OF_TEXT(corvix_lower_text, text::LowerText)
CORVIX_TEXT_OF_TEXT(corvix_upper_text, text::UpperText)
#undef CORVIX_TEXT_OF_TEXT

int CORVIX_CALL corvix_list_to_text(const wchar_t* lines, wchar_t* out, int size) {
  return TextResult(out, size, [&] { return text::ListToText(capi::Lines(In(lines))); });
}

int CORVIX_CALL corvix_ini_write(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                 const wchar_t* file) {
  return Guarded([&] {
    return local::WriteIniValue(In(section), In(key), In(value), In(file)) ? 0 : CORVIX_E_REFUSED;
  });
}

int CORVIX_CALL corvix_ini_read(const wchar_t* section, const wchar_t* key, const wchar_t* file, wchar_t* out,
                                int size) {
  return TextResult(out, size, [&] {
    std::u16string k(In(key));
    return local::ReadIniValue(In(section), k, In(file));
  });
}

}  // extern "C"
