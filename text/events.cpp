/*
 * Keeps one process-wide callback that DispatchEvents runs, or skips while it is null.
 */
#include "text/events.h"

namespace corvix::text {
namespace {
void (*g_dispatch)() = nullptr;
}

void SetEventDispatch(void (*dispatch)()) { g_dispatch = dispatch; }

void DispatchEvents() {
  if (g_dispatch != nullptr) g_dispatch();
}

}  // namespace corvix::text
