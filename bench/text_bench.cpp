// The text library's speed: fades, the case-blind replace, the styles and the
// decorations, each on large texts, with the baselines they are judged by
// (one memcpy of the output; a memcpy-bound pass writing the replace's output;
// the step-by-step reference algorithms).
#include <benchmark/benchmark.h>

#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <random>
#include <string>
#include <vector>

#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/tests/reference.h"
#include "text/utf.h"

namespace {

using namespace corvix::text;

constexpr std::size_t kMegabyte = 1 << 20;  // texts of 1 MB: 2^20 UTF-16 units

std::u16string Letters(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  const std::u16string_view alphabet = u"abcdefgijkmnpqrstuvwxyz ABCDEFGIJKMNPQRSTUVWXYZ.,";
  std::u16string s(n, u'\0');
  for (char16_t& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

// ---- Fades: time per input character; the output is 21 units per character.

void BM_FadeText(benchmark::State& state) {
  const std::u16string text = Letters(static_cast<std::size_t>(state.range(0)), 1);
  const FadePreset& preset = FindFade(u"FadeBlackGreenBlack")->preset;
  for (auto _ : state) benchmark::DoNotOptimize(FadeText(text, preset));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["ns_per_char"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FadeText)->Arg(kMegabyte)->Unit(benchmark::kMillisecond);

void BM_MemcpyFadeOutput(benchmark::State& state) {
  const std::size_t bytes = 21 * static_cast<std::size_t>(state.range(0)) * sizeof(char16_t);
  std::vector<char> from(bytes, 'x'), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFadeOutput)->Arg(kMegabyte)->Unit(benchmark::kMillisecond);

// ---- ReplaceText: a text with one match (in mixed case) every ~10 units:
// 100,000 matches in 1 MB.

struct ReplaceInput {
  std::u16string text;
  std::vector<std::size_t> matches;  // start positions, for the output pass
};

constexpr std::u16string_view kSearch = u"hello";
constexpr std::u16string_view kReplacement = u"goodbye";

ReplaceInput MakeReplaceInput(std::size_t units, std::size_t matches) {
  std::mt19937 rng(7);
  const std::u16string_view forms[] = {u"hello", u"Hello", u"HELLO", u"hELlo"};
  ReplaceInput in;
  in.text.reserve(units);
  const std::size_t gap = units / matches - kSearch.size();  // filler between matches
  const std::u16string filler = Letters(units, 3);           // no 'h' or 'l': no stray match
  std::size_t f = 0;
  while (in.matches.size() < matches) {
    const std::size_t g = gap / 2 + rng() % (gap + 1);
    in.text.append(filler, f % (filler.size() - g), g);
    f += g;
    in.matches.push_back(in.text.size());
    in.text += forms[rng() % 4];
  }
  in.text.append(filler, 0, units - in.text.size());
  return in;
}

void BM_ReplaceText(benchmark::State& state) {
  const ReplaceInput in = MakeReplaceInput(static_cast<std::size_t>(state.range(0)),
                                           static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::u16string text = in.text;  // the copy is part of every variant's cost
    benchmark::DoNotOptimize(ReplaceText(text, kSearch, kReplacement));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceText)
    ->Args({kMegabyte / 16, 100000 / 16})
    ->Args({kMegabyte / 4, 100000 / 4})
    ->Args({kMegabyte, 100000})
    ->Unit(benchmark::kMillisecond);

void BM_ReplaceTextReference(benchmark::State& state) {
  const ReplaceInput in = MakeReplaceInput(static_cast<std::size_t>(state.range(0)),
                                           static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::u16string text = in.text;
    benchmark::DoNotOptimize(reference::ReplaceText(text, kSearch, kReplacement));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Quadratic: the full megabyte takes minutes, so it runs once.
BENCHMARK(BM_ReplaceTextReference)
    ->Args({kMegabyte / 16, 100000 / 16})
    ->Args({kMegabyte / 4, 100000 / 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ReplaceTextReference)
    ->Name("BM_ReplaceTextReference/full")
    ->Args({kMegabyte, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The floor: with the matches known, copy the text into the output piece by
// piece with memcpy, the replacement in between.
void BM_ReplaceOutputPass(benchmark::State& state) {
  const ReplaceInput in = MakeReplaceInput(static_cast<std::size_t>(state.range(0)),
                                           static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::u16string text = in.text;
    std::u16string out;
    out.resize(text.size() + in.matches.size() * (kReplacement.size() - kSearch.size()));
    char16_t* o = out.data();
    std::size_t from = 0;
    for (std::size_t m : in.matches) {
      std::memcpy(o, text.data() + from, (m - from) * sizeof(char16_t));
      o += m - from;
      std::memcpy(o, kReplacement.data(), kReplacement.size() * sizeof(char16_t));
      o += kReplacement.size();
      from = m + kSearch.size();
    }
    std::memcpy(o, text.data() + from, (text.size() - from) * sizeof(char16_t));
    text = std::move(out);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceOutputPass)->Args({kMegabyte, 100000})->Unit(benchmark::kMillisecond);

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

// Each decoration on 1 MB and on 4 MB of text art (62 units a line): both
// beyond the core's own cache, so the ratio shows the growth alone.
void BM_Decoration(benchmark::State& state, const Decoration* d) {
  const std::u16string art = TextArt(static_cast<std::size_t>(state.range(0)) / 62, 60);
  for (auto _ : state) {
    std::u16string text = art;
    benchmark::DoNotOptimize(Decorate(text, *d));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(art.size()));
}

const bool kDecorationsRegistered = [] {
  for (const Decoration& d : AllDecorations()) {
    const std::string name = "BM_Decoration/" + ToUtf8(d.name);
    benchmark::RegisterBenchmark(name.c_str(), BM_Decoration, &d)
        ->Arg(kMegabyte)
        ->Arg(4 * kMegabyte)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

// The allocator keeps the memory it is given back, so the figures measure the
// operations and the copies they make, not the cost of this machine's page
// faults on fresh memory (the same for every variant).
int main(int argc, char** argv) {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
