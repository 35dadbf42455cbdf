// The cost of the checks against a live client (windows noted before each
// action, looked at again before typing, clicking or removing), measured
// against the simulated client answering at once: SendIM to an online name,
// and duplicate removal over 200 items with a tenth repeats. Prints the
// median of several runs. Run by hand under Wine:
//   bench_live_checks [--ims 40] [--runs 7]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aol/im.h"
#include "aol/mailbox.h"
#include "platform/platform.h"
#include "bench/wine/common.h"
#include "bench/wine/mail_items.h"
#include "sim/client.h"

namespace {

using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;
using corvix::bench::MailItems;
using corvix::bench::Median;

int Option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int ims = Option(argc, argv, "--ims", 40), runs = Option(argc, argv, "--runs", 7);
  HWND own = CreateWindowW(L"STATIC", L"Corvix", WS_OVERLAPPED, 0, 0, 200, 80, nullptr, nullptr, nullptr, nullptr);
  corvix::sim::Sim sim;

  sim.Setup({{"im", {{"online", {"Bob"}}}}});
  std::vector<double> im;
  for (int k = 0; k < ims; ++k) {
    const double t0 = platform::Monotonic();
    aol::SendIM(u"Bob", u"hello there");
    im.push_back(platform::Monotonic() - t0);
  }
  const auto sent = sim.Events({{"event", "im"}}).size();

  std::vector<double> dups;
  const json items = MailItems(200, 207u);
  for (int r = 0; r < runs; ++r) {
    sim.Setup({{"room", nullptr}, {"welcome", false}, {"windows", {{{"kind", "mailbox"}, {"pages", {items}}}}}});
    const double t0 = platform::Monotonic();
    aol::MailRemoveDuplicates(reinterpret_cast<platform::Window>(own), false);
    dups.push_back(platform::Monotonic() - t0);
  }
  std::printf("%-34s %10s\n", "operation", "median ms");
  std::printf("%-34s %10.2f  (%d calls, %zu sent)\n", "SendIM, online name", Median(im) * 1000, ims,
              sent);
  std::printf("%-34s %10.2f  (%d runs)\n", "MailRemoveDuplicates, 200 items", Median(dups) * 1000, runs);
  DestroyWindow(own);
  return 0;
}
