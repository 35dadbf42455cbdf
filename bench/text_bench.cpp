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
// call, in a buffer just its size. Restoring the input is not timed. Fresh,
// a result longer than the text needs a new buffer, which for 16 MB comes
// straight from the system: its pages are faulted in as the output is
// written, which the memcpy's buffers, touched beforehand, are not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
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

// One timed call of `op` on the input that `restore` puts back, then the
// two baselines behind it: a memcpy of `outputUnits` units between buffers
// allocated and touched beforehand, and a scan of `input`.
struct Times {
  double ours = 0, copy = 0, scan = 0;
};

class Baselines {
 public:
  explicit Baselines(std::size_t outputUnits)
      : bytes_(outputUnits * sizeof(char16_t)), from_(bytes_, 'x'), to_(bytes_, 'y') {}

  template <typename Restore, typename Op>
  void Time(std::u16string_view input, Restore&& restore, Op&& op, Times& sum) {
    restore();
    const Clock::time_point t0 = Clock::now();
    op();
    const Clock::time_point t1 = Clock::now();
    std::memcpy(to_.data(), from_.data(), bytes_);
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    benchmark::DoNotOptimize(Scan(input));
    const Clock::time_point t3 = Clock::now();
    sum.ours += Seconds(t0, t1);
    sum.copy += Seconds(t1, t2);
    sum.scan += Seconds(t2, t3);
  }

 private:
  std::size_t bytes_;
  std::vector<char> from_, to_;
};

void Report(benchmark::State& state, const Times& t, const char* suffix) {
  const double n = static_cast<double>(state.iterations());
  const std::string s = suffix;
  state.counters["ms" + s] = 1e3 * t.ours / n;
  state.counters["memcpy_ms" + s] = 1e3 * t.copy / n;
  state.counters["scan_ms" + s] = 1e3 * t.scan / n;
}

// A const operation on `input` alone, against its baselines.
template <typename Op>
void MeasureOne(benchmark::State& state, std::u16string_view input, std::size_t outputUnits, Op&& op) {
  Baselines baselines(outputUnits);
  Times t;
  for (auto _ : state) {
    const double before = t.ours;
    baselines.Time(input, [] {}, op, t);
    state.SetIterationTime(t.ours - before);
  }
  Report(state, t, "");
}

enum class Mode { Kept, Fresh };

// An in-out operation on copies of a text of 1 MB and one of 16 MB, the
// way `mode` says, the two sizes in turn within each iteration, so that the
// growth from one to the other is measured under the same conditions.
template <typename Make, typename Op>
void MeasureInOut(benchmark::State& state, Make&& make, Mode mode, Op&& op) {
  struct Size {
    std::u16string input, text;
    std::unique_ptr<Baselines> baselines;
    Times t;
  };
  Size sizes[2];
  for (int k = 0; k < 2; ++k) {
    Size& z = sizes[k];
    z.input = make(k == 0 ? kMegabyte : 16 * kMegabyte);
    z.text = z.input;
    op(z.text);  // the output's size, for the baseline; and a warm start
    z.baselines = std::make_unique<Baselines>(z.text.size());
  }
  for (auto _ : state) {
    double spent = 0;
    for (Size& z : sizes) {
      const double before = z.t.ours;
      z.baselines->Time(
          z.input,
          [&] {
            // Not `= std::u16string()`: moving a short string in copies it
            // into the buffer already there, which stays. A swap lets it go.
            if (mode == Mode::Fresh) std::u16string().swap(z.text);
            z.text = z.input;
          },
          [&] { op(z.text); }, z.t);
      spent += z.t.ours - before;
    }
    state.SetIterationTime(spent);
  }
  Report(state, sizes[0].t, "_1MB");
  Report(state, sizes[1].t, "_16MB");
}

const char* ModeName(Mode mode) { return mode == Mode::Kept ? "kept" : "fresh"; }

// ---- Fades: the output is 21 units per character.

void BM_FadeText(benchmark::State& state) {
  const std::u16string text = Letters(static_cast<std::size_t>(state.range(0)), 1);
  const FadePreset& preset = FindFade(u"FadeBlackGreenBlack")->preset;
  MeasureOne(state, text, 21 * text.size(), [&] { benchmark::DoNotOptimize(FadeText(text, preset)); });
}
BENCHMARK(BM_FadeText)->Name("Fade/1MB")->Arg(kMegabyte)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- ReplaceText: hello (in mixed case) replaced by goodbye, at random
// distances with a given number of matches per megabyte.

constexpr std::u16string_view kSearch = u"hello";
constexpr std::u16string_view kReplacement = u"goodbye";
constexpr std::u16string_view kLongReplacement = u"goodbye, goodbye, bye";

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

// Beside the times, the ratio to the memcpy of the same size at each size
// (goals, buffer kept: at most 1.5 at 16 MB with 1,000 matches per MB, at
// most 3 with 100,000).
void BM_ReplaceText(benchmark::State& state, std::size_t perMegabyte, Mode mode, std::u16string_view replacement) {
  const auto make = [&](std::size_t units) { return MakeReplaceInput(units, perMegabyte * (units / kMegabyte)); };
  MeasureInOut(state, make, mode, [replacement](std::u16string& text) {
    benchmark::DoNotOptimize(ReplaceText(text, kSearch, replacement));
  });
  for (const char* size : {"_1MB", "_16MB"}) {
    const std::string suffix = size;
    state.counters["x_memcpy" + suffix] = state.counters["ms" + suffix].value / state.counters["memcpy_ms" + suffix].value;
  }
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

// The UTF-8 codec as corvix-text uses it, on 8 MB of chat-like lines (12
// words, accented ones among them, about 65 bytes a line): decoding with LF
// made CR LF, encoding with the CR of CR LF dropped. "bars" is the text with
// each '|' made U+00A6, a two-byte character in nearly every block.
std::string ChatLines(std::size_t bytes, bool bars) {
  const char* const words[] = {"idle", "chat", "room", "caf\u00e9", "gr\u00fc\u00dfe", "hello", "Hello",
                               "away", "brb", "na\u00efve", "lol", "|", "/", "\\", "\u00af\u00af\u00af",
                               "___", "(", ")", ":"};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < bytes) {
    for (int w = 0; w < 12; ++w) {
      if (w) s += ' ';
      const std::string word = words[rng() % std::size(words)];
      s += bars && word == "|" ? "\u00a6" : word;
    }
    s += '\n';
  }
  return s;
}

void BM_DecodeToCrLf(benchmark::State& state) {
  const std::string bytes = ChatLines(8 * kMegabyte, state.range(0) != 0);
  std::vector<char16_t> out(2 * bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(DecodeUtf8ToCrLf(bytes, out.data(), true, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
void BM_EncodeDroppingCr(benchmark::State& state) {
  const std::string bytes = ChatLines(8 * kMegabyte, state.range(0) != 0);
  std::vector<char16_t> units(2 * bytes.size());
  units.resize(DecodeUtf8ToCrLf(bytes, units.data(), true, false).units);
  std::vector<char> out(3 * units.size());
  for (auto _ : state) benchmark::DoNotOptimize(EncodeUtf8DroppingCrOfCrLf({units.data(), units.size()}, out.data()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeToCrLf)->Name("Codec/DecodeToCrLf")->ArgName("bars")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDroppingCr)->Name("Codec/EncodeDroppingCr")->ArgName("bars")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Decoding 50 MB of chat-like text with 15 % of its characters beyond
// ASCII: "two" only two-byte ones (accented letters), "mixed" as many
// three-byte ones (curly quotes, the euro sign, the ellipsis) as two-byte.
// Words of 2 to 9 characters, lines of about 65. "sse2": the processor's
// extensions beyond SSE2 left unused. GB/s is 10^9 bytes a second.
std::string AccentedLines(std::size_t bytes, bool threeByte) {
  const char* const two[] = {"\u00e9", "\u00e8", "\u00e0", "\u00fc", "\u00f6", "\u00e7", "\u00f1", "\u00df"};
  const char* const three[] = {"\u2019", "\u2018", "\u201c", "\u201d", "\u20ac", "\u2026"};
  std::mt19937 rng(15);
  std::string s;
  s.reserve(bytes + 100);
  std::size_t line = 0;
  while (s.size() < bytes) {
    const unsigned letters = 2 + rng() % 8;
    for (unsigned k = 0; k <= letters; ++k) {
      const bool space = k == letters;
      if (rng() % 100 < 15) {
        s += threeByte && rng() % 2 ? three[rng() % std::size(three)] : two[rng() % std::size(two)];
        ++line;
      } else if (space) {
        s += line >= 65 ? '\n' : ' ';
        line = line >= 65 ? 0 : line + 1;
      } else {
        s += static_cast<char>('a' + rng() % 26);
        ++line;
      }
    }
  }
  return s;
}

void BM_DecodeAccented(benchmark::State& state) {
  const bool crLf = state.range(0) != 0, threeByte = state.range(1) != 0;
  AllowUtf8Extensions(state.range(2) == 0);
  const std::string bytes = AccentedLines(50 * 1000 * 1000, threeByte);
  std::vector<char16_t> out(2 * bytes.size());
  for (auto _ : state) {
    const Utf8Decoded done = crLf ? DecodeUtf8ToCrLf(bytes, out.data(), true, false) : DecodeUtf8(bytes, out.data());
    if (done.bytes != bytes.size()) state.SkipWithError("the text did not decode whole");
    benchmark::DoNotOptimize(done);
  }
  state.counters["GB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(bytes.size()) / 1e9,
                                              benchmark::Counter::kIsRate);
  AllowUtf8Extensions(true);
}
BENCHMARK(BM_DecodeAccented)
    ->Name("Codec/Decode50MB")
    ->ArgNames({"crlf", "mixed", "sse2"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Each decoration on text art of 62 units a line.
void BM_Decoration(benchmark::State& state, const Decoration* d, Mode mode) {
  const auto make = [](std::size_t units) { return TextArt(units / 62, 60); };
  MeasureInOut(state, make, mode, [d](std::u16string& text) { benchmark::DoNotOptimize(Decorate(text, *d)); });
}

const bool kRegistered = [] {
  for (Mode mode : {Mode::Kept, Mode::Fresh}) {
    for (std::size_t perMegabyte : {std::size_t{100000}, std::size_t{1000}}) {
      const std::string name = "Replace/" + std::to_string(perMegabyte) + "_per_MB/" + ModeName(mode);
      benchmark::RegisterBenchmark(name.c_str(), BM_ReplaceText, perMegabyte, mode, kReplacement)
          ->UseManualTime()
          ->MinTime(0.5)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMillisecond);
    }
    // A replacement so much longer than the search that the result's size
    // is counted before it is written.
    const std::string name = "Replace/100000_per_MB/long/" + std::string(ModeName(mode));
    benchmark::RegisterBenchmark(name.c_str(), BM_ReplaceText, std::size_t{100000}, mode, kLongReplacement)
        ->UseManualTime()
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  }
  for (Mode mode : {Mode::Kept, Mode::Fresh}) {
    for (const Decoration& d : AllDecorations()) {
      const std::string name = "Decoration/" + ToUtf8(d.name) + "/" + ModeName(mode);
      benchmark::RegisterBenchmark(name.c_str(), BM_Decoration, &d, mode)
          ->UseManualTime()
          ->MinTime(0.3)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

// The console output as usual, then for each benchmark with baselines the
// medians over the repetitions: its time, the memcpy's and the scan's, the
// ratios, and where it ran at both sizes the growth from 1 MB to 16 MB, its
// own and the memcpy's.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median" : run.repetitions > 1) continue;
      std::string name = run.run_name.function_name;
      auto get = [&](const std::string& key) {
        const auto it = run.counters.find(key);
        return it == run.counters.end() ? 0.0 : it->second.value;
      };
      Row row;
      if (run.counters.count("ms_1MB")) {
        row = {get("ms_1MB"), get("memcpy_ms_1MB"), get("scan_ms_1MB"), get("ms_16MB"), get("memcpy_ms_16MB")};
      } else if (run.counters.count("ms")) {
        row = {get("ms"), get("memcpy_ms"), get("scan_ms"), 0, 0};
        name += "/" + run.run_name.args;
      } else {
        continue;
      }
      rows_.push_back({name, row});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nmedians, ms        ours: at 1 MB, then its ratio to one memcpy of the output and to one scan of the input;\n"
                "                   at 16 MB, the growth from 1 MB (goal: at most 18), the memcpy's own growth\n");
    std::printf("%-40s %9s %8s %8s %8s %8s %9s %7s %7s\n", "", "ours", "memcpy", "x memcpy", "scan", "x scan",
                "ours 16MB", "growth", "memcpy");
    for (const auto& [name, r] : rows_) {
      std::printf("%-40s %9.3f %8.3f %8.2f %8.3f %8.2f", name.c_str(), r.ours, r.copy, r.ours / r.copy, r.scan,
                  r.ours / r.scan);
      if (r.ours16 > 0) std::printf(" %9.2f %7.1f %7.1f", r.ours16, r.ours16 / r.ours, r.copy16 / r.copy);
      std::printf("\n");
    }
    std::fflush(stdout);
  }

 private:
  struct Row {
    double ours = 0, copy = 0, scan = 0, ours16 = 0, copy16 = 0;
  };
  std::vector<std::pair<std::string, Row>> rows_;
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
