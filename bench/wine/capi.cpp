// What a call through corvix.dll costs beside the C++ call it wraps: a fade
// of a 100-character line (FadeBlackGreenBlack) and ChatSend against the
// answering simulated client. The two run in alternating blocks, so the
// machine's drift falls on both; the figures are the median block's time
// per call of each and the median over rounds of the DLL's extra cost over
// the C++ call of the same round (its two blocks run back to back). Run by hand under Wine:
//   bench_capi [--rounds 15]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aol/core.h"
#include "bench/wine/common.h"
#include "capi/corvix.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "text/fade.h"

namespace {

namespace aol = corvix::aol;
namespace platform = corvix::platform;
namespace text = corvix::text;
using corvix::bench::Median;

template <typename F>
F* Function(HMODULE dll, const char* name) {
  FARPROC p = GetProcAddress(dll, name);
  if (p == nullptr) {
    std::fprintf(stderr, "bench_capi: corvix.dll has no %s\n", name);
    std::exit(1);
  }
  return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(p));
}

double Seconds(const std::function<void()>& f) {
  const double t0 = platform::Monotonic();
  f();
  return platform::Monotonic() - t0;
}

// Runs `cpp` and `dll` `calls` times each, in alternating blocks, `rounds`
// times; prints the median block's microseconds per call of each and the
// median of the rounds' DLL-to-C++ ratios.
void Compare(const char* what, int rounds, int calls, const std::function<void()>& between,
             const std::function<void()>& cpp, const std::function<void()>& dll) {
  std::vector<double> c, d, extra;
  for (int r = 0; r < rounds; ++r) {
    for (int order = 0; order < 2; ++order) {
      const bool dllFirst = (r + order) % 2 == 0;
      between();
      const double t = Seconds([&] {
        for (int k = 0; k < calls; ++k) (dllFirst ? dll : cpp)();
      });
      (dllFirst ? d : c).push_back(t / calls);
    }
    extra.push_back(d.back() / c.back() - 1);
  }
  std::printf("  %-38s C++ %9.3f us   DLL %9.3f us   DLL %+6.1f %%\n", what, Median(c) * 1e6, Median(d) * 1e6,
              Median(extra) * 100);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[++i]);
  HMODULE dll = LoadLibraryW(L"corvix.dll");
  if (dll == nullptr) {
    std::fprintf(stderr, "bench_capi: corvix.dll does not load\n");
    return 1;
  }
  auto* fade = Function<decltype(corvix_fade)>(dll, "corvix_fade");
  auto* chatSend = Function<decltype(corvix_chat_send)>(dll, "corvix_chat_send");

  std::wstring line;
  for (int i = 0; i < 100; ++i) line += static_cast<wchar_t>(L'a' + i % 26);
  const std::u16string line16(line.begin(), line.end());
  std::vector<wchar_t> out(line.size() * 21 + 1);
  std::size_t sink = 0;
  std::printf("corvix.dll beside the C++ library, %d rounds (median block, per call):\n", rounds);
  Compare("fade of a 100-character line", rounds, 20000, [] {},
          [&] { sink += text::FadeBlackGreenBlack(line16).size(); },
          [&] { sink += static_cast<std::size_t>(fade(L"FadeBlackGreenBlack", line.c_str(), out.data(), static_cast<int>(out.size()))); });

  corvix::sim::Sim sim({{"visible", false}});
  const std::u16string chat16 = u"<Font Color=#0000FF>a line of chat, faded or not";
  const std::wstring chat(chat16.begin(), chat16.end());
  int room = 0;
  Compare("ChatSend against the simulated client", rounds, 100,
          [&] {
            sim.Command("room", {{"name", "Batch " + std::to_string(++room)}});
            sim.ClearLog();
          },
          [&] { aol::ChatSend(chat16); }, [&] { sink += static_cast<std::size_t>(chatSend(chat.c_str())); });
  std::printf("  (%zu)\n", sink % 10);
  return 0;
}
