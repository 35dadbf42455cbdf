// CorvixSimCtl.exe: sends one command to a running CorvixSim and prints
// the JSON reply. Example: CorvixSimCtl transcript
//                          CorvixSimCtl log '{"filter": {"type": "event"}}'
#include <windows.h>

#include <iostream>

#include <CLI/CLI.hpp>

#include "sim/client.h"

int main(int argc, char** argv) {
  CLI::App app{"Sends a command to the running simulated AOL client and prints its reply"};
  std::string cmd, args = "{}";
  double wait = 0;
  bool compact = false;
  app.add_option("command", cmd, "command name (setup, log, clear, transcript, windows, state, say, room, box, quit, KIND.VERB)")
      ->required();
  app.add_option("args", args, "the command's arguments as a JSON object");
  app.add_option("--wait", wait, "seconds to wait for the sim to appear");
  app.add_flag("--compact", compact, "print the reply on one line");
  CLI11_PARSE(app, argc, argv);
  try {
    corvix::sim::Client c;
    DWORD start = GetTickCount();
    while (!c.Attach() && GetTickCount() - start < static_cast<DWORD>(wait * 1000)) Sleep(20);
    if (!c.ControlWindow()) {
      std::cerr << "CorvixSimCtl: no simulated client is running\n";
      return 3;
    }
    auto a = corvix::sim::json::parse(args);
    auto reply = c.Command(cmd, a);
    std::cout << reply.dump(compact ? -1 : 2, ' ', false, corvix::sim::json::error_handler_t::replace) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "CorvixSimCtl: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
