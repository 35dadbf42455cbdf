// Duplicate removal from the mailbox's first list against the simulated
// client: the library's remover (each item read once) beside the remover
// that reads both columns afresh for every comparison, on lists with 10 %
// duplicates. Prints, for each size, the requests each sent to the client's
// list and icons, the messages Wine made of them and the time it took; and
// for the library's remover on 200 items (--cost) its time beside its
// messages' cost: the same requests sent again back to back to the same
// list set up afresh, in the same run. Run by hand under Wine:
//   bench_mail_dups [--large 1000,5000] [--compare 100,200] [--progress 100,200,1000] [--cost 200]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aol/core.h"
#include "aol/mailbox.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "bench/wine/common.h"
#include "bench/wine/mail_items.h"
#include "sim/client.h"
#include "tests/mail_reference.h"

namespace {

using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;
using corvix::bench::MailItems;
using corvix::bench::Median;

using corvix::testing::ReferenceRemoveDuplicates;

struct Run {
  long long messages = 0;  // requests this program made
  long long wine = 0;      // the messages Wine made of them, as the list and icons got them
  double seconds = 0;
  long long texts = 0;     // item text requests among the requests (--cost)
  json list;
};

Run Measure(corvix::sim::Client& sim, const json& items, bool ours, bool flag, platform::Window window) {
  sim.Setup({{"room", nullptr}, {"welcome", false}, {"windows", {{{"kind", "mailbox"}, {"pages", {items}}}}}});
  sim.ClearLog();
  sim.Command("mail.counts", {{"reset", true}});
  const double start = platform::Monotonic();
  if (ours) aol::MailRemoveDuplicates(window, flag);
  else ReferenceRemoveDuplicates(window, flag);
  Run r;
  r.seconds = platform::Monotonic() - start;
  // The messages this program sent the mailbox's list and icons, as the
  // simulated client counted them.
  const json counts = sim.Command("mail.counts");
  r.messages = counts["received"].get<long long>();
  r.wine = counts.value("messages", 0LL);
  sim.ClearLog();
  r.list = sim.Command("mail.lists")["pages"][0];
  return r;
}

// The mailbox's first list.
HWND PageOneList() {
  return reinterpret_cast<HWND>(platform::FirstChild(
      platform::NthChild(platform::FirstChild(aol::FindMailbox(), u"_AOL_TabControl"), u"_AOL_TabPage", 1),
      u"_AOL_Tree"));
}

// The requests a run sent the list and icons, in order, as the simulated
// client logged them: each item text request once (the length requests
// Wine makes for it left out).
struct Request {
  std::string cls;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Request> Requests(corvix::sim::Client& sim) {
  std::vector<Request> out;
  for (const json& e : sim.Messages()) {
    const std::string cls = e.value("class", ""), msg = e.value("msg", "");
    if ((cls != "_AOL_Tree" && cls != "_AOL_Icon") || msg == "LB_GETTEXTLEN") continue;
    out.push_back({cls, e.value("id", 0u), static_cast<WPARAM>(e.value("wParam", 0LL)),
                   static_cast<LPARAM>(e.value("lParam", 0LL))});
  }
  return out;
}

// The messages' cost: the same requests sent again, back to back, to the
// same list set up afresh (the clicks take the same items out), in seconds.
// `left` becomes the list they leave.
double ReplayCost(corvix::sim::Client& sim, const json& items, const std::vector<Request>& requests, json& left) {
  sim.Setup({{"room", nullptr}, {"welcome", false}, {"windows", {{{"kind", "mailbox"}, {"pages", {items}}}}}});
  const HWND list = PageOneList();
  const HWND icon = reinterpret_cast<HWND>(platform::NthChild(aol::FindMailbox(), u"_AOL_Icon", 7));
  std::vector<wchar_t> buf(64 * 1024);
  const double start = platform::Monotonic();
  for (const Request& r : requests) {
    DWORD_PTR got = 0;
    const LPARAM lp = r.msg == LB_GETTEXT ? reinterpret_cast<LPARAM>(buf.data()) : r.lp;
    SendMessageTimeoutW(r.cls == "_AOL_Icon" ? icon : list, r.msg, r.wp, lp, SMTO_NORMAL, 5000, &got);
  }
  const double seconds = platform::Monotonic() - start;
  sim.ClearLog();
  left = sim.Command("mail.lists")["pages"][0];
  return seconds;
}

std::vector<int> Sizes(int argc, char** argv, const char* option, std::vector<int> fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) {
      std::vector<int> out;
      std::string s = argv[i + 1];
      for (std::size_t at = 0; at < s.size();) {
        std::size_t comma = s.find(',', at);
        out.push_back(std::stoi(s.substr(at, comma - at)));
        at = comma == std::string::npos ? s.size() : comma + 1;
      }
      return out;
    }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const auto compare = Sizes(argc, argv, "--compare", {100, 200});
  const auto large = Sizes(argc, argv, "--large", {1000, 5000});
  const auto progress = Sizes(argc, argv, "--progress", {100, 200, 1000});

  HWND own = CreateWindowW(L"STATIC", L"Corvix", WS_OVERLAPPED, 0, 0, 200, 80, nullptr, nullptr, nullptr, nullptr);
  const auto window = reinterpret_cast<platform::Window>(own);
  corvix::sim::Sim sim;
  int failures = 0;

  std::printf("%-28s %7s %10s %10s %12s %10s\n", "remover, flag", "items", "requests", "seconds", "msgs/item",
              "messages");
  for (int n : compare) {
    const json items = MailItems(n, 7u + static_cast<unsigned>(n));
    const Run ref = Measure(sim, items, false, false, window);
    const Run ours = Measure(sim, items, true, false, window);
    std::printf("%-28s %7d %10lld %10.3f %12.1f\n", "item by item, false", n, ref.messages, ref.seconds,
                static_cast<double>(ref.messages) / n);
    std::printf("%-28s %7d %10lld %10.3f %12.1f %10lld\n", "read once, false", n, ours.messages, ours.seconds,
                static_cast<double>(ours.messages) / n, ours.wine);
    std::printf("%-28s %7d %9.2f%% %9.2f%%\n", "  read once / item by item", n,
                100.0 * static_cast<double>(ours.messages) / static_cast<double>(ref.messages),
                100.0 * ours.seconds / ref.seconds);
    if (ours.list != ref.list) {
      std::printf("  DIFFERENT RESULT at %d items\n", n);
      ++failures;
    }
  }
  for (int n : large) {
    const Run ours = Measure(sim, MailItems(n, 7u + static_cast<unsigned>(n)), true, false, window);
    std::printf("%-28s %7d %10lld %10.3f %12.1f %10lld\n", "read once, false", n, ours.messages, ours.seconds,
                static_cast<double>(ours.messages) / n, ours.wine);
  }
  // The progress caption costs little beside the removal: it is set at most
  // about 30 times a second (and at the end of each pass).
  for (int n : progress) {
    const json items = MailItems(n, 7u + static_cast<unsigned>(n));
    const Run plain = Measure(sim, items, true, false, window);
    const Run shown = Measure(sim, items, true, true, window);
    std::printf("%-28s %7d %10lld %10.3f %12.1f\n", "read once, true", n, shown.messages, shown.seconds,
                static_cast<double>(shown.messages) / n);
    std::printf("%-28s %7d %9.2fx\n", "  with progress / without", n, shown.seconds / plain.seconds);
    if (shown.list != plain.list) {
      std::printf("  DIFFERENT RESULT with progress at %d items\n", n);
      ++failures;
    }
  }
  // The remover's time beside its messages' cost: the same requests sent
  // again back to back, with none of the remover's work between them.
  for (int n : Sizes(argc, argv, "--cost", {200})) {
    const json items = MailItems(n, 7u + static_cast<unsigned>(n));
    std::vector<double> times, costs;
    Run ours;
    for (int k = 0; k < 5; ++k) {
      sim.Setup({{"room", nullptr}, {"welcome", false}, {"windows", {{{"kind", "mailbox"}, {"pages", {items}}}}}});
      sim.ClearLog();
      sim.Command("mail.counts", {{"reset", true}});
      const double start = platform::Monotonic();
      aol::MailRemoveDuplicates(window, false);
      times.push_back(platform::Monotonic() - start);
      const json counts = sim.Command("mail.counts");
      ours.messages = counts["received"].get<long long>();
      ours.wine = counts.value("messages", 0LL);
      const std::vector<Request> requests = Requests(sim);
      ours.texts = std::count_if(requests.begin(), requests.end(), [](const Request& r) { return r.msg == LB_GETTEXT; });
      sim.ClearLog();
      ours.list = sim.Command("mail.lists")["pages"][0];
      json replayed;
      costs.push_back(ReplayCost(sim, items, requests, replayed));
      if (replayed != ours.list) {
        std::printf("  THE REQUESTS SENT AGAIN LEFT ANOTHER LIST at %d items\n", n);
        ++failures;
      }
    }
    std::printf("\n%d items: %lld requests received by the client (limit 600; %lld item texts, each two:"
                " Wine asks the length first), %lld messages Wine made of them\n",
                n, ours.messages, ours.texts, ours.wine);
    std::printf("  removal %.3f s, its requests sent alone %.3f s (medians of 5): %.2f times its messages' cost"
                " (limit 1.3)\n", Median(times), Median(costs), Median(times) / Median(costs));
  }
  DestroyWindow(own);
  return failures == 0 ? 0 : 1;
}
