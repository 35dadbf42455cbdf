// CorvixSim.exe: the simulated AOL client as a program of its own.
// Status: 0 after "quit", 2 for a bad option or a refused scenario file,
// 3 when another copy is already running.
#include <windows.h>

#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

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

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CLI::App app{"CorvixSim: a simulated AOL client for Corvix's tests and demo"};
  app.name("CorvixSim");  // not the path the program was started by
  std::string scenarioFile;
  bool idle = false;
  unsigned long parent = 0;
  app.add_option("--scenario", scenarioFile, "scenario (JSON) to set up at start")->check(CLI::ExistingFile);
  app.add_flag("--idle", idle, "start with no windows, waiting for a setup command");
  app.add_option("--parent", parent, "end when the process with this id ends");
  try {
    app.parse(__argc, __argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }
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
  return corvix::sim::RunSim(o);  // the mutex held while it runs
}
