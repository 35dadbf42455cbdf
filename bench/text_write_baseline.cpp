// The library alone, for comparison with corvix-text's streamed commands:
// reads a UTF-8 file, prepares its text as corvix-text does by default
// (final line break dropped, LF to CR LF), times the library's operation on
// the text in memory (the best of three runs) and one write of the output:
// `output_bytes` bytes (the size of corvix-text's output) to `out_file`
// ("-" for standard output). With --raw the text is taken as it is and the
// result itself is written as UTF-8, so the file can be compared with
// corvix-text --raw.
//
//   text_write_baseline [--raw] fade|decorate|style NAME IN_FILE OUT_FILE [OUTPUT_BYTES]
//   text_write_baseline [--raw] replace SEARCH REPLACEMENT IN_FILE OUT_FILE [OUTPUT_BYTES]
// Prints to standard error: units=N op_ms=... write_ms=...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/utf.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::u16string CrLf(std::u16string text) {
  std::u16string crlf;
  crlf.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) crlf += u'\r';
    crlf += text[i];
  }
  return crlf;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvix::text;
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool raw = !args.empty() && args[0] == "--raw";
  if (raw) args.erase(args.begin());
  const std::size_t names = !args.empty() && args[0] == "replace" ? 2 : 1;
  if (args.size() < names + 3) {
    std::fprintf(stderr, "usage: %s [--raw] OPERATION NAME... IN_FILE OUT_FILE [OUTPUT_BYTES]\n", argv[0]);
    return 2;
  }
  const std::string& op = args[0];
  const std::u16string name = FromUtf8Lossy(args[1]);
  const std::u16string replacement = names == 2 ? FromUtf8Lossy(args[2]) : u"";
  std::function<std::u16string(std::u16string&)> run;
  if (op == "fade") {
    const NamedFade* f = FindFade(name);
    if (!f) return 2;
    run = [f](std::u16string& t) { return FadeText(t, f->preset); };
  } else if (op == "decorate") {
    const Decoration* d = FindDecoration(name);
    if (!d) return 2;
    run = [d](std::u16string& t) { return std::move(Decorate(t, *d)); };
  } else if (op == "style") {
    const NamedStyle* s = FindStyle(name);
    if (!s) return 2;
    run = [s](std::u16string& t) { return s->apply(t); };
  } else if (op == "replace") {
    const std::u16string search = raw ? name : CrLf(name), with = raw ? replacement : CrLf(replacement);
    run = [search, with](std::u16string& t) { return std::move(ReplaceText(t, search, with)); };
  } else {
    return 2;
  }
  const std::string inFile = args[names + 1], outFile = args[names + 2];
  std::ifstream in(inFile, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text = FromUtf8Lossy(bytes);
  if (!raw) {
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    text = CrLf(std::move(text));
  }

  double opMs = 1e300;
  std::u16string result;
  for (int round = 0; round < 3; ++round) {
    result.clear();
    result.shrink_to_fit();
    std::u16string copy = text;
    const auto t0 = std::chrono::steady_clock::now();
    result = run(copy);
    opMs = std::min(opMs, Ms(std::chrono::steady_clock::now() - t0));
  }

  std::string out;
  if (raw) {
    out = ToUtf8(result);
  } else {
    const std::size_t n = args.size() > names + 3 ? std::stoull(args[names + 3]) : result.size();
    out.assign(n, 'x');
  }
  result.clear();
  result.shrink_to_fit();
  const auto t0 = std::chrono::steady_clock::now();
  std::FILE* f = outFile == "-" ? stdout : std::fopen(outFile.c_str(), "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const bool closed = std::fclose(f) == 0;
  const double writeMs = Ms(std::chrono::steady_clock::now() - t0);
  if (!ok || !closed) return 1;
  std::fprintf(stderr, "units=%zu op_ms=%.1f write_ms=%.1f\n", text.size(), opMs, writeMs);
  return 0;
}
