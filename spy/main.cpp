// CorvixSpy: shows what Corvix sees of the AOL client. Without options it
// says first whether Corvix Idle can post here and, if not, the one thing to
// do, then for each window Corvix looks up what it finds or why not (in a
// window of its own when it has no console to print to); --tree and --json
// print the client's whole window tree (--json with the verdict and the
// lookups); --scenario writes the tree as a scenario the simulated client
// loads; --class and --caption name another top-level window whose
// process's tree is read. It only reads, and every message it sends waits at
// most the timeout.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "aol/model.h"
#include "cli/command_line.h"
#include "spy/report.h"
#include "spy/tree.h"
#include "spy/window.h"
#include "text/utf.h"

namespace {

namespace spy = corvix::spy;

// Exit status: whether Corvix Idle can post here (with --tree, --scenario,
// --class or --caption: whether the window was found).
constexpr int kCanPost = 0, kCannotPost = 1, kUsageError = 2, kNotAnswering = 3;
constexpr int kFound = kCanPost, kNotFound = kCannotPost;

void Out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// The reason on the error stream, for the options that print a tree.
int NoWindow(const std::string& cls, const std::string& caption) {
  if (cls.empty() && caption.empty()) {
    std::fprintf(stderr, "CorvixSpy: no AOL client: no top-level window of class AOL Frame25 is open\n");
  } else {
    std::string which = cls.empty() ? "" : "of class " + spy::Quote(corvix::text::FromUtf8Lossy(cls), 200);
    if (!caption.empty())
      which += (which.empty() ? "captioned " : " captioned ") + spy::Quote(corvix::text::FromUtf8Lossy(caption), 200);
    std::fprintf(stderr, "CorvixSpy: no top-level window %s is open\n", which.c_str());
  }
  return kNotFound;
}

// The top-level window whose process is read: the client's frame, or the
// window named by class and/or caption (matched as FindWindow matches them).
corvix::platform::Window TopWindow(const std::string& cls, const std::string& caption) {
  if (cls.empty() && caption.empty()) return corvix::aol::FindFrame();
  const std::u16string c = corvix::text::FromUtf8Lossy(cls), t = corvix::text::FromUtf8Lossy(caption);
  return reinterpret_cast<corvix::platform::Window>(
      FindWindowW(cls.empty() ? nullptr : reinterpret_cast<const wchar_t*>(c.c_str()),
                  caption.empty() ? nullptr : reinterpret_cast<const wchar_t*>(t.c_str())));
}

// What is said once the output is written, when some of the lookups'
// messages got no answer in time.
std::string NotAnsweringText() {
  char said[200];
  std::snprintf(said, sizeof said,
                "CorvixSpy: the client is not answering: a message got no answer within %.1f s, so the lookups "
                "that needed one found nothing\n",
                corvix::platform::Bounds().send);
  return said;
}
// Says so on the error stream (`windows` of the tree did not answer; 0: some
// of the lookups' messages).
int NotAnswering(std::size_t windows) {
  const double bound = corvix::platform::Bounds().send;
  if (windows == 0)
    std::fputs(NotAnsweringText().c_str(), stderr);
  else
    std::fprintf(stderr,
                 "CorvixSpy: the client is not answering: %zu window%s did not answer within %.1f s (shown as not "
                 "answering; what they hold is not known)\n",
                 windows, windows == 1 ? "" : "s", bound);
  return kNotAnswering;
}

bool WriteFile(const std::string& utf8Path, const std::string& body) {
  std::u16string path = corvix::text::FromUtf8Lossy(utf8Path);
  FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  return std::fclose(f) == 0 && ok;
}

// The tree of `top`'s process, saying on the error stream what it left out.
spy::Tree ReadTreeSayingLeftOut(corvix::platform::Window top) {
  spy::Tree read = spy::ReadTree(top);
  if (read.leftOut)
    std::fprintf(stderr, "CorvixSpy: %s%zu windows left out (deeper than %d levels, or beyond the first %zu windows)\n",
                 read.leftOutAtLeast ? "at least " : "", read.leftOut, spy::kMaxDepth, spy::kMaxWindows);
  return read;
}

// The lookup report and its status; `hung` tells whether a message got no
// answer in time.
spy::ReportRun RunReport(bool& hung) {
  const corvix::platform::HangWatch watch;
  const spy::Report r = spy::LookupReport();
  spy::ReportRun run;
  for (const auto& l : r.Lines()) run.text += l + "\n";
  hung = watch.hit() || r.check.verdict == corvix::aol::Verdict::NotAnswering;
  run.status = hung ? kNotAnswering : r.check.CanPost() ? kCanPost : kCannotPost;
  return run;
}

// The client's tree as JSON, with the verdict and the lookups beside it.
int ClientJson() {
  const corvix::platform::HangWatch watch;
  const spy::Report r = spy::LookupReport();
  spy::json doc = r.ToJson();
  const corvix::platform::Window top = corvix::aol::FindFrame();
  std::size_t notAnswering = 0;
  if (top == 0) {
    doc["process"] = nullptr;
    doc["tree"] = spy::json::array();
  } else {
    const spy::Tree read = ReadTreeSayingLeftOut(top);
    doc["process"] = corvix::platform::WindowProcessId(top);
    doc["tree"] = spy::ToJson(read.nodes, true);
    notAnswering = read.notAnswering;
  }
  Out(doc.dump(2, ' ', false, spy::json::error_handler_t::replace) + "\n");
  if (notAnswering) return NotAnswering(notAnswering);
  if (watch.hit() || r.check.verdict == corvix::aol::Verdict::NotAnswering) return NotAnswering(0);
  return r.check.CanPost() ? kCanPost : kCannotPost;
}

int Run(std::vector<std::string> args) {
  corvix::cli::CommandLine commandLine{
      "CorvixSpy: what Corvix sees of the AOL client. Without options: first whether Corvix Idle can post here "
      "and, if not, the one thing to do (the simulated client, CorvixSim, counts as a client), then for each "
      "window Corvix looks up, what it finds or why not; double-clicked, it shows this in a window. Exit status: "
      "0 Corvix Idle can post here, 1 it cannot (the first line says what to do), 2 a bad option (or a file it "
      "could not write), 3 the client did not answer within the timeout. With --tree, --scenario, --class or "
      "--caption: 0 when the window was found, 1 when not. A walk reads at most " + std::to_string(spy::kMaxWindows) +
      " windows, " + std::to_string(spy::kMaxDepth) + " levels deep (a scenario the simulated client takes), a "
      "window's text up to " + std::to_string(spy::kMaxTextChars) + " characters and a list's first " +
      std::to_string(spy::kMaxItems) + " entries, " + std::to_string(spy::kMaxItemChars) + " characters each, and "
      "says what it left out or cut.",
      "CorvixSpy"};
  bool tree = false, json = false;
  std::string scenario, cls, caption;
  double timeout = corvix::platform::Bounds().send;
  auto t = commandLine.Flag("--tree", tree, "Print the client's whole window tree, indented");
  auto j = commandLine.Flag("--json", json, "Print the window tree as JSON, with the verdict and every lookup");
  auto s = commandLine.Value("--scenario", scenario, "Write the window tree as a scenario the simulated client loads")
                .ValueText("FILE");
  commandLine.Value("--class", cls, "Read the tree of the process of this top-level window instead of the client's "
                                    "(prints the tree when no other option is given)")
      .ValueText("NAME");
  commandLine.Value("--caption", caption, "... or of the top-level window with this caption (with --class: both)")
      .ValueText("TEXT");
  commandLine.Value("--timeout", timeout, "Seconds a window may take to answer one message (default 5)")
      .Within(0.05, 600.0)
      .ValueText("SECONDS");
  t.Excludes(j).Excludes(s);
  j.Excludes(s);
  if (const auto status = commandLine.Parse(std::move(args))) return *status == 0 ? 0 : kUsageError;

  corvix::platform::Bounds().send = timeout;
  const bool other = !cls.empty() || !caption.empty();
  if (!tree && !json && scenario.empty() && !other) {
    if (spy::StartedWithoutConsole())
      return spy::ShowReportWindow([] {
        bool hung = false;
        spy::ReportRun run = RunReport(hung);
        if (hung) run.text += "\n" + NotAnsweringText();
        return run;
      });
    bool hung = false;
    const spy::ReportRun run = RunReport(hung);
    Out(run.text);
    if (hung) std::fputs(NotAnsweringText().c_str(), stderr);
    return run.status;
  }
  if (json && !other) return ClientJson();

  const corvix::platform::Window top = TopWindow(cls, caption);
  if (top == 0) return NoWindow(cls, caption);
  const spy::Tree read = ReadTreeSayingLeftOut(top);
  const std::vector<spy::Node>& nodes = read.nodes;
  if (json) {
    spy::json doc = {{"process", corvix::platform::WindowProcessId(top)}, {"tree", spy::ToJson(nodes, true)}};
    Out(doc.dump(2, ' ', false, spy::json::error_handler_t::replace) + "\n");
  } else if (scenario.empty()) {
    Out(spy::ToText(nodes));
  } else {
    spy::json doc = {{"tree", spy::ToJson(nodes, false)}};
    const std::string body = doc.dump(2, ' ', false, spy::json::error_handler_t::replace) + "\n";
    if (!WriteFile(scenario, body)) {
      std::fprintf(stderr, "CorvixSpy: cannot write %s\n", scenario.c_str());
      return kUsageError;
    }
    std::fprintf(stderr, "CorvixSpy: wrote %s\n", scenario.c_str());
    if (body.size() > corvix::sim::kMaxRequestBytes)
      std::fprintf(stderr, "CorvixSpy: the scenario is %zu bytes, more than the %zu the simulated client loads\n",
                   body.size(), corvix::sim::kMaxRequestBytes);
  }
  return read.notAnswering ? NotAnswering(read.notAnswering) : kFound;
}

}  // namespace

// The wide entry point: arguments arrive as UTF-16 whatever the code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg;
    for (const wchar_t* p = argv[i]; *p != 0; ++p) arg += static_cast<char16_t>(*p);
    args.push_back(corvix::text::ToUtf8(arg));
  }
  // UTF-8 out, without newline translation; a console shows it as UTF-8
  // while the spy runs.
  _setmode(_fileno(stdout), _O_BINARY);
  const UINT savedCp = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  int code = kUsageError;
  try {
    code = Run(std::move(args));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "CorvixSpy: %s\n", e.what());
  }
  std::fflush(stdout);
  if (savedCp) SetConsoleOutputCP(savedCp);
  return code;
}
