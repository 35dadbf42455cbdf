// CorvixSim.exe: the simulated AOL client as a program of its own.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "sim/impl.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CLI::App app{"CorvixSim: a simulated AOL client for Corvix's tests and demo"};
  std::string scenarioFile;
  bool idle = false;
  unsigned long parent = 0;
  app.add_option("--scenario", scenarioFile, "scenario (JSON) to set up at start")->check(CLI::ExistingFile);
  app.add_flag("--idle", idle, "start with no windows, waiting for a setup command");
  app.add_option("--parent", parent, "end when the process with this id ends");
  try {
    app.parse(__argc, __argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  corvix::sim::RunOptions o;
  o.parentPid = parent;
  if (!scenarioFile.empty()) {
    try {
      std::ifstream in(scenarioFile);
      o.scenario = corvix::sim::json::parse(in);
      corvix::sim::ValidateScenario(o.scenario);
    } catch (const std::exception& e) {
      std::cerr << "CorvixSim: " << scenarioFile << ": " << e.what() << "\n";
      return 2;
    }
  } else if (!idle) {
    o.scenario = corvix::sim::json::object();  // the default scenario
  }
  // One copy at a time: the control command talks to the one there is. The
  // mutex goes with the process, however it ends.
  HANDLE one = CreateMutexW(nullptr, TRUE, L"Local\\CorvixSimRunning");
  if (one && GetLastError() == ERROR_ALREADY_EXISTS) {
    std::cerr << "CorvixSim: a simulated client is already running (end it first, e.g. CorvixSimCtl quit)\n";
    CloseHandle(one);
    return 3;
  }
  int code = corvix::sim::RunSim(o);
  if (one) CloseHandle(one);
  return code;
}
