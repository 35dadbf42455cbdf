// Timed run under Wine: what a one-second Pause costs in CPU, and how soon an
// event posted in the middle of it is handled. Also runs a spinning loop of
// the same length for comparison.
#include <windows.h>

#include <cstdio>
#include <thread>

#include "aol/core.h"
#include "platform/platform.h"

namespace {

double CpuSeconds() {
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  auto s = [](FILETIME f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; };
  return s(k) + s(u);
}

double g_received = 0;
LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) g_received = corvix::platform::Monotonic();
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

int main() {
  using corvix::platform::Monotonic;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CorvixPauseBench";
  RegisterClassW(&wc);
  HWND w = CreateWindowW(L"CorvixPauseBench", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

  const int runs = 5;
  double cpuTotal = 0, wallTotal = 0, worstLatency = 0, latencyTotal = 0;
  for (int i = 0; i < runs; ++i) {
    g_received = 0;
    double posted = 0;
    std::thread poster([&] {
      Sleep(400);
      posted = Monotonic();
      PostMessageW(w, WM_APP, 0, 0);
    });
    double c0 = CpuSeconds(), t0 = Monotonic();
    corvix::aol::Pause(1);
    double c1 = CpuSeconds(), t1 = Monotonic();
    poster.join();
    cpuTotal += c1 - c0;
    wallTotal += t1 - t0;
    double lat = g_received > 0 ? g_received - posted : 1e9;
    latencyTotal += lat;
    if (lat > worstLatency) worstLatency = lat;
  }
  std::printf("Pause(1): wall %.3f s avg, CPU %.4f s avg, CPU share %.2f %%\n", wallTotal / runs, cpuTotal / runs,
              100.0 * cpuTotal / wallTotal);
  std::printf("event posted mid-pause handled after %.2f ms avg, %.2f ms worst\n", 1000 * latencyTotal / runs,
              1000 * worstLatency);

  // The same second spent spinning on PeekMessage and the clock, for scale.
  double c0 = CpuSeconds(), t0 = Monotonic();
  MSG m;
  while (Monotonic() - t0 < 1.0) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  double c1 = CpuSeconds(), t1 = Monotonic();
  std::printf("spinning loop: CPU share %.2f %% (this process only)\n", 100.0 * (c1 - c0) / (t1 - t0));
  return 0;
}
