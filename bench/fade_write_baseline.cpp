// The library alone, for comparison with corvix-text's streamed fade: reads a
// UTF-8 file, prepares its text as corvix-text does by default (final line
// break dropped, LF to CR LF), and times FadeText on it and one write of
// `output_bytes` bytes (the size of corvix-text's output) to `out_file`.
// With --raw the text is taken as it is and the faded text itself is
// written as UTF-8, so the file can be compared with corvix-text --raw.
//
//   fade_write_baseline [--raw] PRESET IN_FILE OUT_FILE [OUTPUT_BYTES]
// Prints: units=N fade_ms=... write_ms=...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "text/fade.h"
#include "text/utf.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvix::text;
  int a = 1;
  const bool raw = argc > 1 && std::string(argv[1]) == "--raw";
  if (raw) ++a;
  if (argc - a < 3) {
    std::fprintf(stderr, "usage: %s [--raw] PRESET IN_FILE OUT_FILE [OUTPUT_BYTES]\n", argv[0]);
    return 2;
  }
  const NamedFade* fade = FindFade(FromUtf8Lossy(argv[a]));
  if (!fade) return 2;
  std::ifstream in(argv[a + 1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text = FromUtf8Lossy(bytes);
  if (!raw) {
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    std::u16string crlf;
    crlf.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) crlf += u'\r';
      crlf += text[i];
    }
    text.swap(crlf);
  }

  // The best of three runs of the library's fade.
  double fadeMs = 1e300;
  std::u16string faded;
  for (int run = 0; run < 3; ++run) {
    faded.clear();
    faded.shrink_to_fit();
    const auto t0 = std::chrono::steady_clock::now();
    faded = FadeText(text, fade->preset);
    fadeMs = std::min(fadeMs, Ms(std::chrono::steady_clock::now() - t0));
  }

  std::string out;
  if (raw) {
    out = ToUtf8(faded);
  } else {
    const std::size_t n = argc - a > 3 ? std::stoull(argv[a + 3]) : faded.size();
    out.assign(n, 'x');
  }
  faded.clear();
  faded.shrink_to_fit();
  const auto t0 = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(argv[a + 2], "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const bool closed = std::fclose(f) == 0;
  const double writeMs = Ms(std::chrono::steady_clock::now() - t0);
  if (!ok || !closed) return 1;
  std::printf("units=%zu fade_ms=%.1f write_ms=%.1f\n", text.size(), fadeMs, writeMs);
  return 0;
}
