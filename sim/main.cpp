// CorvixSim.exe: the simulated AOL client as a program of its own.
// Status: 0 after "quit", 2 for a bad option or a refused scenario file,
// 3 when another copy is already running.
#include <windows.h>

#include <fstream>
#include <iostream>

#include "cli/command_line.h"
#include "sim/impl.h"

namespace {

constexpr int kUsageError = 2, kAlreadyRunning = 3;

// The scenario file, read no further than the most the sim takes (one
// byte beyond, so a longer file is refused as such).
corvix::sim::json ReadScenario(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw corvix::sim::Refused("cannot be read");
  std::string text(corvix::sim::kMaxRequestBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  corvix::sim::json scenario = corvix::sim::ParseLimited(text, "the scenario");
  corvix::sim::ValidateScenario(scenario);
  return scenario;
}

// Said in a console the program has to itself (it was started by a double
// click, not from a prompt), where nothing else would say what the window
// is; not into output a caller took (a pipe, a file).
constexpr const char* kOwnConsoleNote =
    "CorvixSim: the simulated AOL client, to try Corvix Idle without AOL.\n"
    "Start CorvixIdle.exe beside it: Corvix Idle drives it as it drives AOL.\n"
    "To end it, close this window or press Ctrl+C (or run: CorvixSimCtl quit).\n";

bool ConsoleIsOwn() {
  DWORD processes[2], mode = 0;
  return GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  corvix::cli::CommandLine commandLine{"CorvixSim: a simulated AOL client for Corvix's tests and demo",
                                       "CorvixSim"};  // not the path the program was started by
  std::string scenarioFile;
  bool idle = false;
  unsigned long parent = 0;
  commandLine.Value("--scenario", scenarioFile, "scenario (JSON) to set up at start").ExistingFile();
  commandLine.Flag("--idle", idle, "start with no windows, waiting for a setup command");
  commandLine.Value("--parent", parent, "end when the process with this id ends");
  if (const auto status = commandLine.Parse(__argc, __argv)) return *status == 0 ? 0 : kUsageError;
  corvix::sim::RunOptions o;
  o.parentPid = parent;
  if (!scenarioFile.empty()) {
    try {
      o.scenario = ReadScenario(scenarioFile);
    } catch (const std::exception& e) {
      std::cerr << "CorvixSim: " << scenarioFile << ": " << e.what() << "\n";
      return kUsageError;
    }
    // A kind may still refuse its entry as the windows are made.
    o.refused = [&](const std::string& why) { std::cerr << "CorvixSim: " << scenarioFile << ": " << why << "\n"; };
  } else if (!idle) {
    o.scenario = corvix::sim::json::object();  // the default scenario
  }
  // One copy at a time: the control command talks to the one there is. The
  // mutex goes with the process, however it ends.
  const corvix::sim::KernelHandle one(CreateMutexW(nullptr, TRUE, L"Local\\CorvixSimRunning"));
  if (one && GetLastError() == ERROR_ALREADY_EXISTS) {
    std::cerr << "CorvixSim: a simulated client is already running (end it first, e.g. CorvixSimCtl quit)\n";
    return kAlreadyRunning;
  }
  if (ConsoleIsOwn()) std::cout << kOwnConsoleNote << std::flush;
  return corvix::sim::RunSim(o);  // the mutex held while it runs
}
