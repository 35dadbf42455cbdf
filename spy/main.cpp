// CorvixSpy: shows what Corvix sees of the AOL client. Without options it
// tells, for each window Corvix looks up, what it finds or why not; --tree
// and --json print the client's whole window tree; --scenario writes the
// tree as a scenario the simulated client loads. It only reads the client.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "aol/model.h"
#include "spy/report.h"
#include "spy/tree.h"
#include "text/utf.h"

namespace {

namespace spy = corvix::spy;

constexpr int kFound = 0, kNotFound = 1, kUsageError = 2;

void Out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// The reason on the error stream, for the options that print a tree.
int NoClient() {
  std::fprintf(stderr, "CorvixSpy: no AOL client: no top-level window of class AOL Frame25 is open\n");
  return kNotFound;
}

bool WriteFile(const std::string& utf8Path, const std::string& body) {
  std::u16string path = corvix::text::FromUtf8Lossy(utf8Path);
  FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  return std::fclose(f) == 0 && ok;
}

int Run(std::vector<std::string> args) {
  CLI::App app{
      "CorvixSpy: what Corvix sees of the AOL client. Without options: for each window Corvix looks up, what it "
      "finds or why not (exit 0 when the client was found, 1 when not)."};
  app.name("CorvixSpy");
  bool tree = false, json = false;
  std::string scenario;
  auto* t = app.add_flag("--tree", tree, "Print the client's whole window tree, indented");
  auto* j = app.add_flag("--json", json, "Print the window tree as JSON");
  auto* s = app.add_option("--scenario", scenario, "Write the window tree as a scenario the simulated client loads")
               ->option_text("FILE");
  t->excludes(j)->excludes(s);
  j->excludes(s);
  try {
    std::reverse(args.begin(), args.end());  // CLI11 takes a vector last argument first
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }

  if (!tree && !json && scenario.empty()) {
    spy::Report r = spy::LookupReport();
    std::string out;
    for (const auto& l : r.lines) out += l + "\n";
    Out(out);
    return r.clientFound ? kFound : kNotFound;
  }

  const corvix::platform::Window frame = corvix::aol::FindFrame();
  if (frame == 0) return NoClient();
  const std::vector<spy::Node> nodes = spy::ReadTree(frame);
  if (tree) {
    Out(spy::ToText(nodes));
  } else if (json) {
    spy::json doc = {{"process", corvix::platform::WindowProcessId(frame)}, {"tree", spy::ToJson(nodes, true)}};
    Out(doc.dump(2, ' ', false, spy::json::error_handler_t::replace) + "\n");
  } else {
    spy::json doc = {{"tree", spy::ToJson(nodes, false)}};
    if (!WriteFile(scenario, doc.dump(2, ' ', false, spy::json::error_handler_t::replace) + "\n")) {
      std::fprintf(stderr, "CorvixSpy: cannot write %s\n", scenario.c_str());
      return kUsageError;
    }
    std::fprintf(stderr, "CorvixSpy: wrote %s\n", scenario.c_str());
  }
  return kFound;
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
