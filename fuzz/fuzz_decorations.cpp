// Every decoration against the reference (each step a step-by-step replace).
#include <cstdlib>

#include "fuzz/input.h"
#include "text/tests/reference.h"

using namespace corvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::u16string t = in.Text();
  for (const text::Decoration& d : text::AllDecorations()) {
    std::u16string fast = t, slow = t;
    if (text::Decorate(fast, d) != text::reference::Decorate(slow, d) || fast != slow) std::abort();
  }
  return 0;
}
