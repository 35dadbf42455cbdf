// The text library's speed: fades, the case-blind replace, the styles and the
// decorations, on large texts, with the normal allocator.
//
// The operations that are judged against a baseline are timed by hand, the
// baseline in the same iteration right after the operation, so both see the
// same machine: "memcpy" is one memcpy of a buffer the size of the output,
// allocated and touched beforehand; "scan" is one read of the input. Each
// such benchmark reports its own time, the baselines' and the ratios, and the
// summary printed at the end lists them, with the growth from 1 MB to 16 MB
// (texts of 1 MB are 2^20 UTF-16 units).
//
// The in-out operations run in two ways: "kept", the caller's variable is
// reused from call to call (its buffer stays allocated, as for a caller that
// decorates text after text), and "fresh", a new copy of the input every
// call. Restoring the input is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/tests/reference.h"
#include "text/utf.h"

namespace {

using namespace corvix::text;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMegabyte = 1 << 20;  // texts of 1 MB: 2^20 UTF-16 units

std::u16string Letters(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  const std::u16string_view alphabet = u"abcdefgijkmnpqrstuvwxyz ABCDEFGIJKMNPQRSTUVWXYZ.,";
  std::u16string s(n, u'\0');
  for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

// One read of every unit, 16 bytes at a time: the floor for any pass over
// the input.
std::size_t Scan(std::u16string_view text) {
  std::size_t i = 0, hits = 0;
#if defined(__SSE2__)
  const __m128i probe = _mm_set1_epi16(0x7F);
  __m128i any = _mm_setzero_si128();
  for (; i + 8 <= text.size(); i += 8)
    any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)), probe));
  hits = static_cast<std::size_t>(_mm_movemask_epi8(any));
#endif
  for (; i < text.size(); ++i) hits += text[i] == 0x7F;
  return hits;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Runs `op` once per iteration on the input that `restore` puts back, and the
// two baselines behind it: a memcpy of `outputUnits` units between buffers
// that are allocated and touched here, and a scan of `input`.
template <typename Restore, typename Op>
void Measure(benchmark::State& state, std::u16string_view input, std::size_t outputUnits,
             Restore&& restore, Op&& op) {
  const std::size_t bytes = outputUnits * sizeof(char16_t);
  std::vector<char> from(bytes, 'x'), to(bytes, 'y');
  double ours = 0, copy = 0, scan = 0;
  for (auto _ : state) {
    restore();
    const Clock::time_point t0 = Clock::now();
    op();
    const Clock::time_point t1 = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    benchmark::DoNotOptimize(Scan(input));
    const Clock::time_point t3 = Clock::now();
    ours += Seconds(t0, t1);
    copy += Seconds(t1, t2);
    scan += Seconds(t2, t3);
    state.SetIterationTime(Seconds(t0, t1));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["memcpy_ms"] = 1e3 * copy / n;
  state.counters["scan_ms"] = 1e3 * scan / n;
  state.counters["x_memcpy"] = ours / copy;
  state.counters["x_scan"] = ours / scan;
}

enum class Mode { Kept, Fresh };

// An in-out operation on a copy of `input`, the way `mode` says.
template <typename Op>
void MeasureInOut(benchmark::State& state, const std::u16string& input, Mode mode, Op&& op) {
  std::u16string text = input;
  op(text);  // the output's size, for the baseline; and a warm start
  const std::size_t outputUnits = text.size();
  Measure(
      state, input, outputUnits,
      [&] {
        if (mode == Mode::Fresh) text = std::u16string();
        text = input;
      },
      [&] { op(text); });
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

std::string SizeName(std::size_t units) { return std::to_string(units / kMegabyte) + "MB"; }
const char* ModeName(Mode mode) { return mode == Mode::Kept ? "kept" : "fresh"; }

// ---- Fades: the output is 21 units per character.

void BM_FadeText(benchmark::State& state) {
  const std::u16string text = Letters(static_cast<std::size_t>(state.range(0)), 1);
  const FadePreset& preset = FindFade(u"FadeBlackGreenBlack")->preset;
  Measure(state, text, 21 * text.size(), [] {}, [&] { benchmark::DoNotOptimize(FadeText(text, preset)); });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FadeText)->Name("Fade/1MB")->Arg(kMegabyte)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- ReplaceText: hello (in mixed case) replaced by goodbye, at random
// distances with a given number of matches per megabyte.

constexpr std::u16string_view kSearch = u"hello";
constexpr std::u16string_view kReplacement = u"goodbye";

std::u16string MakeReplaceInput(std::size_t units, std::size_t matches) {
  std::mt19937 rng(7);
  const std::u16string_view forms[] = {u"hello", u"Hello", u"HELLO", u"hELlo"};
  std::u16string text;
  text.reserve(units);
  const std::size_t gap = units / matches - kSearch.size();  // filler between matches
  const std::u16string filler = Letters(std::min<std::size_t>(units, 4 * kMegabyte), 3);  // no h or l
  std::size_t f = 0, made = 0;
  while (made < matches) {
    const std::size_t g = gap / 2 + rng() % (gap + 1);
    text.append(filler, f % (filler.size() - g), g);
    f += g;
    text += forms[rng() % 4];
    ++made;
  }
  while (text.size() < units) text.append(filler, 0, std::min(filler.size(), units - text.size()));
  return text;
}

void BM_ReplaceText(benchmark::State& state, std::size_t units, std::size_t perMegabyte, Mode mode) {
  const std::u16string input = MakeReplaceInput(units, perMegabyte * (units / kMegabyte));
  MeasureInOut(state, input, mode, [](std::u16string& text) {
    benchmark::DoNotOptimize(ReplaceText(text, kSearch, kReplacement));
  });
}

void BM_ReplaceTextReference(benchmark::State& state) {
  const std::u16string input =
      MakeReplaceInput(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::u16string text = input;
    benchmark::DoNotOptimize(reference::ReplaceText(text, kSearch, kReplacement));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Quadratic, for scale: it runs once, on small texts only.
BENCHMARK(BM_ReplaceTextReference)
    ->Args({kMegabyte / 16, 100000 / 16})
    ->Args({kMegabyte / 4, 100000 / 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- Styles and decorations on text art: lines of strokes, blanks, quotes.

std::u16string TextArt(std::size_t lines, std::size_t width) {
  std::mt19937 rng(11);
  const std::u16string_view strokes[] = {
      u"\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF", u"___", u"   |", u"|   ", u" / ", u" \\ ",
      u"(", u")", u"[]", u"{}", u"''", u",,", u"`", u"\u00B4", u":", u";", u"\u00A6",
      u"      |", u"hi", u"<>", u"\u2018\u2019", u"\u201E\"", u"\u02C6\u00B8", u" ",
  };
  std::u16string art;
  art.reserve(lines * (width + 2));
  for (std::size_t l = 0; l < lines; ++l) {
    const std::size_t start = art.size();
    while (art.size() - start < width) art += strokes[rng() % std::size(strokes)];
    art += u"\r\n";
  }
  return art;
}

using InOut = std::u16string (*)(std::u16string&);

void RunStyle(benchmark::State& state, InOut style) {
  const std::u16string art = TextArt(static_cast<std::size_t>(state.range(0)), 60);
  for (auto _ : state) {
    std::u16string text = art;
    benchmark::DoNotOptimize(style(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The styles that leave their argument alone run on the art itself.
void RunConstStyle(benchmark::State& state, std::u16string (*style)(std::u16string_view)) {
  const std::u16string art = TextArt(static_cast<std::size_t>(state.range(0)), 60);
  for (auto _ : state) benchmark::DoNotOptimize(style(art));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MirrorText(benchmark::State& s) { RunConstStyle(s, &MirrorText); }
void BM_FlipText(benchmark::State& s) { RunStyle(s, &FlipText); }
void BM_DoubleText(benchmark::State& s) { RunConstStyle(s, &DoubleText); }
void BM_IndentLines(benchmark::State& s) { RunStyle(s, &IndentLines); }
void BM_UnindentLines(benchmark::State& s) { RunStyle(s, &UnindentLines); }
BENCHMARK(BM_MirrorText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DoubleText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndentLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnindentLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// For scale: the step-by-step IndentLines (GetLine from the start for every line).
void BM_IndentLinesReference(benchmark::State& s) { RunStyle(s, &reference::IndentLines); }
BENCHMARK(BM_IndentLinesReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(1);

// Each decoration on text art of 62 units a line.
void BM_Decoration(benchmark::State& state, const Decoration* d, std::size_t units, Mode mode) {
  const std::u16string art = TextArt(units / 62, 60);
  MeasureInOut(state, art, mode, [d](std::u16string& text) { benchmark::DoNotOptimize(Decorate(text, *d)); });
}

const bool kRegistered = [] {
  for (Mode mode : {Mode::Kept, Mode::Fresh}) {
    for (std::size_t perMegabyte : {std::size_t{100000}, std::size_t{1000}}) {
      for (std::size_t units : {kMegabyte, 16 * kMegabyte}) {
        const std::string name = "Replace/" + std::to_string(perMegabyte) + "_per_MB/" + ModeName(mode) +
                                 "/" + SizeName(units);
        benchmark::RegisterBenchmark(name.c_str(), BM_ReplaceText, units, perMegabyte, mode)
            ->UseManualTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  for (Mode mode : {Mode::Kept, Mode::Fresh}) {
    for (const Decoration& d : AllDecorations()) {
      for (std::size_t units : {kMegabyte, 16 * kMegabyte}) {
        const std::string name = "Decoration/" + ToUtf8(d.name) + "/" + ModeName(mode) + "/" + SizeName(units);
        benchmark::RegisterBenchmark(name.c_str(), BM_Decoration, &d, units, mode)
            ->UseManualTime()
            ->MinTime(0.2)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

// The console output as usual, then one line for each benchmark with
// baselines: the medians of its own time, of the memcpy and of the scan, the
// ratios, and for each pair of sizes the growth from 1 MB to 16 MB.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.counters.find("x_memcpy") == run.counters.end()) continue;
      std::string name = run.run_name.str();
      if (const std::size_t cut = name.find("/manual_time"); cut != std::string::npos) name.resize(cut);
      if (const std::size_t cut = name.find("/min_time"); cut != std::string::npos) name.resize(cut);
      if (const std::size_t cut = name.find("/repeats"); cut != std::string::npos) name.resize(cut);
      rows_[name] = Row{run.GetAdjustedRealTime(), run.counters.at("memcpy_ms").value,
                        run.counters.at("scan_ms").value, run.counters.at("x_memcpy").value,
                        run.counters.at("x_scan").value};
      order_.push_back(name);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-48s %10s %10s %9s %10s %9s %8s\n", "median of each (ms)", "ours", "memcpy",
                 "x memcpy", "scan", "x scan", "16MB/1MB");
    for (const std::string& name : order_) {
      const Row& row = rows_[name];
      std::string growth;
      const std::string one = "/1MB";
      if (name.size() > 5 && name.compare(name.size() - 5, 5, "/16MB") == 0) {
        const auto small = rows_.find(name.substr(0, name.size() - 5) + one);
        if (small != rows_.end()) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.1f", row.ours / small->second.ours);
          growth = buf;
        }
      }
      std::fprintf(out, "%-48s %10.3f %10.3f %9.2f %10.3f %9.2f %8s\n", name.c_str(), row.ours, row.memcpy,
                   row.xMemcpy, row.scan, row.xScan, growth.c_str());
    }
    std::fflush(out);
  }

 private:
  struct Row {
    double ours = 0, memcpy = 0, scan = 0, xMemcpy = 0, xScan = 0;
  };
  std::map<std::string, Row> rows_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  return 0;
}
