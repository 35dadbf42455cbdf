// FadeText of every preset against the algorithm as written; the length of
// the result and the case mapping's round trip on the way.
#include <cstdlib>

#include "fuzz/input.h"
#include "text/tests/reference.h"

using namespace corvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t which = in.Byte();
  const std::u16string t = in.Text();
  const auto fades = text::AllFades();
  const text::NamedFade& f = fades[which % fades.size()];
  const std::u16string faded = text::FadeText(t, f.preset);
  if (faded.size() != 21 * t.size() || faded != text::reference::FadeText(t, f.preset)) std::abort();
  for (char16_t c : t) {
    const char16_t l = text::LowerChar(c), u = text::UpperChar(c);
    if ((l != c && text::UpperChar(l) != c) || (u != c && text::LowerChar(u) != c)) std::abort();
  }
  return 0;
}
