// The six styles against the reference, the events they let run included.
#include <cstdlib>

#include "fuzz/input.h"
#include "text/events.h"
#include "text/styles.h"
#include "text/tests/reference.h"

using namespace corvix;
namespace ref = corvix::text::reference;

namespace {
// Dispatches counted since the last reset; `Check` sets it to zero before each of its two runs.
int g_dispatched = 0;
void Count() { ++g_dispatched; }

// Each function gets its own copy, because it takes the string by reference and may change it. The
// returned text, the string left behind and the number of dispatches must all agree.
template <typename Fast, typename Slow>
void Check(const std::u16string& t, Fast fast, Slow slow) {
  std::u16string a = t, b = t;
  g_dispatched = 0;
  const std::u16string ra = fast(a);
  // Saved before the reset, or the second run would wipe the first one's count.
  const int da = g_dispatched;
  g_dispatched = 0;
  const std::u16string rb = slow(b);
  if (ra != rb || a != b || da != g_dispatched) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Installed before the first `Check`: without it both counts would stay 0 and their comparison
  // would prove nothing.
  text::SetEventDispatch(&Count);
  fuzz::Input in(data, size);
  const std::u16string t = in.Text();
  Check(t, [](std::u16string& s) { return text::MirrorText(s); }, [](std::u16string& s) { return ref::MirrorText(s); });
  Check(t, [](std::u16string& s) { return text::FlipText(s); }, [](std::u16string& s) { return ref::FlipText(s); });
  Check(t, [](std::u16string& s) { return text::DoubleChars(s); }, [](std::u16string& s) { return ref::DoubleChars(s); });
  Check(t, [](std::u16string& s) { return text::DoubleText(s); }, [](std::u16string& s) { return ref::DoubleText(s); });
  Check(t, [](std::u16string& s) { return text::IndentLines(s); }, [](std::u16string& s) { return ref::IndentLines(s); });
  Check(t, [](std::u16string& s) { return text::UnindentLines(s); }, [](std::u16string& s) { return ref::UnindentLines(s); });
  return 0;
}
