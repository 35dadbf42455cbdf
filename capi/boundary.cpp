/*
 * Binds the DLL to the first thread that calls it, and answers the version query through the
 * shared text boundary.
 */
#include "capi/boundary.h"

#include <atomic>
#include <thread>

#ifndef CORVIX_VERSION
#error "the build gives the project version"
#endif

namespace corvix::capi {

namespace {
// The thread the DLL serves: none until the first call.
std::atomic<std::thread::id> owner{};
}  // namespace

void CheckThread() {
  const std::thread::id me = std::this_thread::get_id();
  if (owner.load(std::memory_order_acquire) == me) return;
  // A default id matches no running thread, so the first caller's exchange succeeds; a failed one
  // loads the owner into none.
  std::thread::id none;
  if (owner.compare_exchange_strong(none, me, std::memory_order_acq_rel)) return;
  if (none != me) Fail(CORVIX_E_THREAD);
}

}  // namespace corvix::capi

extern "C" int CORVIX_CALL corvix_version(wchar_t* out, int size) {
  return corvix::capi::TextResult(out, size, [] { return std::u16string_view(u"" CORVIX_VERSION); });
}
