// How soon a wait notices a window the simulated client makes, and what
// SendIM costs, each beside its limit, the cross-process round trip (a
// WM_NULL sent to the client and answered), in one run:
//  - notice: the "Send Instant Message" window opens a few milliseconds
//    after its link, while the wait sleeps; a second thread looks for it
//    without pause and notes when it first exists; the wait's look that
//    first finds it notes when it noticed it;
//  - the processor time and looks of a wait for what never comes, beside a
//    plain 15 ms poll on the message queue for as long;
//  - SendIM against the client answering at once (and with its window
//    coming 8 ms after the link), beside its messages (how many the client
//    received, times the round trip).
// Run by hand under Wine:
//   bench_waits [--rounds 30]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "aol/core.h"
#include "aol/im.h"
#include "platform/platform.h"
#include "bench/wine/common.h"
#include "sim/client.h"

namespace {

namespace aol = corvix::aol;
namespace platform = corvix::platform;
using corvix::bench::Median;

// This thread's processor time (user and kernel), in seconds.
double ThreadCpu() {
  FILETIME c, e, k, u;
  GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
  auto s = [](const FILETIME& f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
  return s(k) + s(u);
}

HWND Mdi() { return FindWindowExA(FindWindowA("AOL Frame25", nullptr), nullptr, "MDIClient", nullptr); }

HWND SendImWindow(HWND mdi) { return FindWindowExA(mdi, nullptr, "AOL Child", "Send Instant Message"); }

double RoundTrip(int n) {
  const HWND frame = FindWindowA("AOL Frame25", nullptr);
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    DWORD_PTR r = 0;
    const double t0 = platform::Monotonic();
    SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &r);
    t.push_back(platform::Monotonic() - t0);
  }
  return Median(t);
}

struct Notice {
  std::vector<double> late;  // noticed minus first seen
  std::vector<double> turns;  // looks per wait
};

Notice NoticeWindow(corvix::sim::Sim& sim, int rounds) {
  Notice n;
  for (int r = 0; r < rounds; ++r) {
    // The window comes 20-35 ms after the link: any place in a poll's turn.
    sim.Setup({{"visible", false}, {"im", {{"online", {"Bob"}}, {"openDelayMs", 20 + (r * 7) % 16}}}});
    const HWND mdi = Mdi();
    std::atomic<bool> stop{false};
    std::atomic<double> seen{0};
    std::thread observer([&] {
      while (!stop) {
        if (SendImWindow(mdi)) {
          seen = platform::Monotonic();
          return;
        }
      }
    });
    aol::RunKeyword(u"aol://9293:Bob");
    double noticed = 0;
    int turns = 0;
    const bool found = platform::WaitUntil(
        [&] {
          ++turns;
          if (!SendImWindow(mdi)) return false;
          noticed = platform::Monotonic();
          return true;
        },
        2.0);
    n.turns.push_back(turns);
    stop = true;
    observer.join();
    if (found && seen > 0) n.late.push_back(noticed - seen);
  }
  return n;
}

// Processor time and looks of `seconds` of waiting for what never comes: a
// wait, and a plain 15 ms poll on the message queue.
struct Idle {
  double cpu;
  int looks;
};
void IdleCpu(double seconds, Idle* wait, Idle* poll) {
  int looks = 0;
  double c = ThreadCpu();
  platform::WaitUntil([&] { return ++looks, false; }, seconds);
  *wait = {ThreadCpu() - c, looks};
  looks = 0;
  c = ThreadCpu();
  const double end = platform::Monotonic() + seconds;
  while (platform::Monotonic() < end) {
    platform::DoEvents();
    ++looks;
    MsgWaitForMultipleObjectsEx(0, nullptr, 15, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  *poll = {ThreadCpu() - c, looks};
}

void SendImCost(corvix::sim::Sim& sim, int rounds, double roundTrip, const char* label,
                const corvix::sim::json& scenario) {
  sim.Setup(scenario);
  sim.ClearLog();
  aol::SendIM(u"Bob", u"hello there");
  const std::size_t messages = sim.Messages().size();
  std::vector<double> per;
  for (int r = 0; r < rounds; ++r) {
    sim.Setup(scenario);
    const int m = 10;
    const double t0 = platform::Monotonic();
    for (int k = 0; k < m; ++k) aol::SendIM(u"Bob", u"hello there");
    per.push_back((platform::Monotonic() - t0) / m);
  }
  const double cost = messages * roundTrip;
  std::printf("  %-34s %8.3f ms, its %zu messages %6.3f ms: %5.1f times\n", label, Median(per) * 1000, messages,
              cost * 1000, Median(per) / cost);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 30;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
  }
  corvix::sim::Sim sim({{"visible", false}});
  const double rt = RoundTrip(500);
  std::printf("cross-process round trip (WM_NULL, median of 500): %.1f us\n", rt * 1e6);

  const Notice n = NoticeWindow(sim, rounds);
  std::vector<double> late = n.late;
  std::sort(late.begin(), late.end());
  if (!late.empty()) {
    std::printf("a wait notices the client's new window, %zu of %d rounds (limit 1 ms median):\n", late.size(),
                rounds);
    std::printf("  median %7.3f ms (%5.1f round trips), fastest %7.3f, slowest %7.3f\n", Median(late) * 1000,
                Median(late) / rt, late.front() * 1000, late.back() * 1000);
  }
  std::printf("  looks per wait (median) %.0f\n", Median(n.turns));
  {
    std::vector<double> t;
    for (int i = 0; i < 200; ++i) {
      const double t0 = platform::Monotonic();
      platform::WaitUntil([] { return true; }, 1.0);
      t.push_back(platform::Monotonic() - t0);
    }
    std::printf("a wait whose first look finds what it waits for: %.1f us\n", Median(t) * 1e6);
  }
  Idle wait{}, poll{};
  IdleCpu(5.0, &wait, &poll);
  std::printf("5 s waiting for nothing: the wait %.0f ms of processor time, %d looks; a 15 ms poll %.0f ms, %d looks\n",
              wait.cpu * 1000, wait.looks, poll.cpu * 1000, poll.looks);
  const int imRounds = std::max(3, rounds / 5);
  std::printf("SendIM (median of %d rounds of 10; limit 12 times against the instant client):\n", imRounds);
  using corvix::sim::json;
  SendImCost(sim, imRounds, rt, "instant client, windows hidden", {{"visible", false}, {"im", {{"online", {"Bob"}}}}});
  SendImCost(sim, imRounds, rt, "instant client, windows shown", {{"im", {{"online", {"Bob"}}}}});
  SendImCost(sim, imRounds, rt, "its window 8 ms after the link",
             {{"visible", false}, {"im", {{"online", {"Bob"}}, {"openDelayMs", 8}}}});
  return 0;
}
