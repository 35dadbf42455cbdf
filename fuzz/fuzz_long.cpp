// A list of replace steps on long texts (the fuzzer's text repeated over
// many of the pieces the library works in, or beyond the size of a cache),
// in buffers just the text's size or with room to spare, against the plain
// linear replace.
#include <cstdlib>
#include <vector>

#include "fuzz/input.h"
#include "text/tests/reference.h"

using namespace corvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // Up to 160,000 units, now and then more than a cache holds.
  const std::uint8_t scale = in.Byte();
  const std::size_t length = scale == 255 ? 2200000 : 1000 + 1024 * static_cast<std::size_t>(scale % 160);
  const std::size_t room = in.Byte() % 4;  // the buffer: 1, 2, 3 or 4 times the text
  std::vector<std::u16string> texts;
  std::vector<text::Step> steps(1 + in.Byte() % 3);
  texts.reserve(2 * steps.size());
  for (text::Step& step : steps) {
    const std::size_t searchLength = 1 + in.Byte() % 4, replacementLength = in.Byte() % 9;
    texts.push_back(in.Text(searchLength));
    texts.push_back(replacementLength == 0 ? u"" : in.Text(replacementLength));
    step = {texts[texts.size() - 2], texts.back()};
  }
  const std::u16string unit = in.Text();
  if (unit.empty()) return 0;
  std::u16string text;
  while (text.size() < length) text += unit;

  std::u16string fast;
  fast.reserve((room + 1) * text.size());
  fast.assign(text);
  if (text::Decorate(fast, text::Decoration{u"", steps}) != text::reference::ReplaceLinear(text, steps))
    std::abort();
  return 0;
}
