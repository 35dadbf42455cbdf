// What the C++ text library gives for every fade, decoration and style on
// a few texts, written for capi_test (the C program that checks corvix.dll
// against it): UTF-16 records "kind", name, text, result, each ended by a
// zero; the kinds "fade", "custom" (name: shape,span,red,green,blue as the
// C interface numbers them), "decoration" and "style", each table in its
// order.  capi_reference.exe FILE
#include <cstdio>
#include <string>
#include <string_view>

#include "text/decorations.h"
#include "text/fade.h"
#include "text/styles.h"

namespace {

using namespace corvix::text;

// Plain, non-ASCII (accents, a symbol, a surrogate pair), several lines
// with the decorations' characters, and empty.
constexpr std::u16string_view kSamples[] = {
    u"Hello, World",
    u"Gr\u00fc\u00dfe \u00c6\u00d8\u00c5 \u263a \U0001F600 \u00e9t\u00e9",
    u"one /two\\ |three|\r\nfour 'five' \"six\"\r\n(seven) <eight> [nine] {ten}",
    u"",
};

std::u16string out;
void Record(std::u16string_view kind, std::u16string_view name, std::u16string_view text,
            std::u16string_view result) {
  for (std::u16string_view field : {kind, name, text, result}) {
    out += field;
    out += u'\0';
  }
}

int Number(FadeSource s) { return static_cast<int>(s); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: capi_reference FILE\n");
    return 2;
  }
  for (const NamedFade& fade : AllFades())
    for (std::u16string_view sample : kSamples) Record(u"fade", fade.name, sample, FadeText(sample, fade.preset));
  // The caller's own fades: the presets' sources, shapes and spans again,
  // and spans no preset has.
  const FadePreset own[] = {
      {FadeShape::OneWay, 1, FadeSource::Level, FadeSource::Zero, FadeSource::Full},
      {FadeShape::OneWay, 137, FadeSource::Inverse, FadeSource::Level, FadeSource::Zero},
      {FadeShape::UpAndDown, 300, FadeSource::Full, FadeSource::Inverse, FadeSource::Level},
      {FadeShape::UpAndDown, 510, FadeSource::Zero, FadeSource::Level, FadeSource::Zero},
  };
  for (const FadePreset& p : own) {
    const std::string n = std::to_string(p.shape == FadeShape::OneWay ? 0 : 1) + "," + std::to_string(p.span) + "," +
                          std::to_string(Number(p.red)) + "," + std::to_string(Number(p.green)) + "," +
                          std::to_string(Number(p.blue));
    for (std::u16string_view sample : kSamples) Record(u"custom", std::u16string(n.begin(), n.end()), sample, FadeText(sample, p));
  }
  for (const Decoration& d : AllDecorations())
    for (std::u16string_view sample : kSamples) {
      std::u16string text(sample);
      Record(u"decoration", d.name, sample, Decorate(text, d));
    }
  for (const NamedStyle& s : AllStyles())
    for (std::u16string_view sample : kSamples) {
      std::u16string text(sample);
      Record(u"style", s.name, sample, s.apply(text));
    }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(out.data(), sizeof(char16_t), out.size(), file) == out.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
