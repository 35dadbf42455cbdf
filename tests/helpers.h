// What the Windows tests share beside the simulated client's log: UTF-8 and
// UTF-16 for comparing texts, a pump of this thread's events for windows
// hosted in the test, and a guard of the wait bounds a test changes.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/utf.h"

namespace corvix::testing {

inline std::string U8(std::u16string_view s) { return text::ToUtf8(s); }
inline std::u16string U16(const std::string& s) { return text::FromUtf8Lossy(s); }

// Runs this thread's pending events for `seconds` (at least one turn):
// what a window hosted in the test posted to itself gets handled.
inline void Pump(double seconds = 0.05) {
  const double end = platform::Monotonic() + seconds;
  do {
    platform::DoEvents();
    platform::WaitForEvents(0.005);
  } while (platform::Monotonic() < end);
}

// The wait bounds as they were when the guard was made come back when it
// goes: a fixture that holds one may change Bounds() freely in its tests.
class BoundsGuard {
 public:
  BoundsGuard() : saved_(platform::Bounds()) {}
  BoundsGuard(const BoundsGuard&) = delete;
  BoundsGuard& operator=(const BoundsGuard&) = delete;
  ~BoundsGuard() { platform::Bounds() = saved_; }

 private:
  const platform::WaitBounds saved_;
};

}  // namespace corvix::testing
