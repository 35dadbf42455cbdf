// The line, character and split helpers against the reference.
#include <cstdlib>

#include "fuzz/input.h"
#include "text/tests/reference.h"

using namespace corvix;
namespace ref = corvix::text::reference;

// A failed comparison aborts, which the fuzzer records as a crash; `k`, `n` and `t` are taken from
// the bytes in that fixed order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // Indexes run from -2 to 253, so negative, zero and past-the-end positions are tried; exhausted
  // input gives -2.
  const int k = static_cast<int>(in.Byte()) - 2;
  const int n = static_cast<int>(in.Byte()) - 2;
  const std::u16string t = in.Text();
  if (text::CountLines(t) != ref::CountLines(t)) std::abort();
  if (text::GetLine(t, k) != ref::GetLine(t, k)) std::abort();
  // `k` seldom lands on the last line, so that line is asked for by count.
  if (text::GetLine(t, text::CountLines(t)) != ref::GetLine(t, ref::CountLines(t))) std::abort();
  if (text::CharAt(t, n) != ref::CharAt(t, n)) std::abort();
  if (text::ReverseText(t) != ref::ReverseText(t)) std::abort();
  if (text::TextBeforeColon(t) != ref::TextBeforeColon(t)) std::abort();
  if (text::TextAfterColon(t) != ref::TextAfterColon(t)) std::abort();
  if (text::TextAfterTab(t) != ref::TextAfterTab(t)) std::abort();
  return 0;
}
