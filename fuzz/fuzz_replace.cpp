// ReplaceText and SwapText against the step-by-step reference.
#include <cstdlib>

#include "fuzz/input.h"
#include "text/tests/reference.h"

using namespace corvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t searchLength = in.Byte() % 6, replacementLength = in.Byte() % 6;
  const std::size_t xLength = in.Byte() % 3, yLength = in.Byte() % 3;
  const std::u16string search = in.Text(searchLength == 0 ? 1 : searchLength);
  const std::u16string replacement = replacementLength == 0 ? u"" : in.Text(replacementLength);
  const std::u16string x = xLength == 0 ? u"" : in.Text(xLength);
  const std::u16string y = yLength == 0 ? u"" : in.Text(yLength);
  // The text's buffer: just its size, exactly the result's, or more; and
  // the text now and then repeated past the rounds it is read in (8192
  // units), against the linear reference then.
  const std::size_t room = in.Byte() % 3, copies = in.Byte() % 8 == 0 ? 40 : 1;
  std::u16string text = in.Text();
  for (std::size_t k = 1, n = text.size(); k < copies; ++k) text.append(text, 0, n);

  const text::Step step{search, replacement};
  std::u16string slow = text;
  const std::u16string expected = copies == 1 ? text::reference::ReplaceText(slow, search, replacement)
                                              : text::reference::ReplaceLinear(text, {&step, 1});
  std::u16string fast;
  if (room == 1) fast.reserve(expected.size());
  if (room == 2) fast.reserve(2 * text.size() + expected.size());
  fast.assign(text);
  if (text::ReplaceText(fast, search, replacement) != expected || fast != expected) std::abort();
  fast = text, slow = text;
  if (text::SwapText(fast, x, y) != text::reference::SwapText(slow, x, y) || fast != slow) std::abort();
  return 0;
}
