// CorvixSimCtl.exe: sends one command to a running CorvixSim and prints
// the JSON reply. Example: CorvixSimCtl transcript
//                          CorvixSimCtl log '{"filter": {"type": "event"}}'
// Status: 0 answered, 1 the command failed in the sim, 2 a command, key or
// argument refused (here or by the sim), 3 no simulated client running.
#include <windows.h>

#include <iostream>

#include <CLI/CLI.hpp>

#include "sim/client.h"
#include "sim/impl.h"

namespace {

namespace sim = corvix::sim;

constexpr int kAnswered = 0, kFailed = 1, kRefused = 2, kNoSim = 3;

// The request of the command line, checked as the sim checks it.
sim::json RequestOf(const std::string& cmd, const std::string& args) {
  sim::json request = sim::ParseLimited(args, "the argument");
  if (!request.is_object())
    throw sim::Refused(std::string("the argument: expected a JSON object, got ") + request.type_name());
  if (request.contains("cmd")) throw sim::Refused("the argument: the command is named before it, not by \"cmd\"");
  request["cmd"] = cmd;
  sim::CheckRequest(request, sim::ScenarioKinds());
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Sends a command to the running simulated AOL client and prints its reply"};
  app.name("CorvixSimCtl");  // not the path the program was started by
  std::string cmd, args = "{}";
  double wait = 0;
  bool compact = false;
  app.add_option("command", cmd, "command name (setup, log, clear, transcript, windows, state, say, room, box, quit, KIND.VERB)")
      ->required();
  app.add_option("args", args, "the command's arguments as a JSON object");
  app.add_option("--wait", wait, "seconds to wait for the sim to appear")->check(CLI::Range(0.0, 3600.0));
  app.add_flag("--compact", compact, "print the reply on one line");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kRefused;
  }
  try {
    const sim::json request = RequestOf(cmd, args);
    sim::Client c;
    DWORD start = GetTickCount();
    while (!c.Attach() && GetTickCount() - start < static_cast<DWORD>(wait * 1000)) Sleep(20);
    if (!c.ControlWindow()) {
      std::cerr << "CorvixSimCtl: no simulated client is running\n";
      return kNoSim;
    }
    auto reply = c.Request(request);
    std::cout << reply.dump(compact ? -1 : 2, ' ', false, sim::json::error_handler_t::replace) << "\n";
  } catch (const sim::Refused& e) {
    std::cerr << "CorvixSimCtl: " << e.what() << "\n";
    return kRefused;
  } catch (const std::exception& e) {
    std::cerr << "CorvixSimCtl: " << e.what() << "\n";
    return kFailed;
  }
  return kAnswered;
}
