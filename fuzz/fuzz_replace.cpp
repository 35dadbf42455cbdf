// ReplaceText and SwapText against the step-by-step reference.
#include <cstdlib>

#include "fuzz/input.h"
#include "text/tests/reference.h"

using namespace corvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t searchLength = in.Byte() % 6, replacementLength = in.Byte() % 6;
  const std::size_t xLength = in.Byte() % 3, yLength = in.Byte() % 3;
  // `Text(0)` would take the whole rest of the input, so a zero length becomes one unit here and
  // an empty string for the other three. The search can still be empty once the bytes run out.
  const std::u16string search = in.Text(searchLength == 0 ? 1 : searchLength);
  const std::u16string replacement = replacementLength == 0 ? u"" : in.Text(replacementLength);
  const std::u16string x = xLength == 0 ? u"" : in.Text(xLength);
  const std::u16string y = yLength == 0 ? u"" : in.Text(yLength);
  const std::u16string text = in.Text();

  std::u16string fast = text, slow = text;
  // Both the returned value and the edited string must agree.
  if (text::ReplaceText(fast, search, replacement) != text::reference::ReplaceText(slow, search, replacement) ||
      fast != slow)
    std::abort();
  // The replace calls have edited both copies, so they start again from `text`.
  fast = text, slow = text;
  if (text::SwapText(fast, x, y) != text::reference::SwapText(slow, x, y) || fast != slow) std::abort();
  return 0;
}
