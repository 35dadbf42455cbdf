// CorvixSimCtl.exe: sends one command to a running CorvixSim and prints
// the JSON reply. Example: CorvixSimCtl transcript
//                          CorvixSimCtl log '{"filter": {"type": "event"}}'
// Status: 0 answered, 1 the command failed in the sim, 2 a command, key or
// argument refused (here or by the sim), 3 no simulated client running.
#include <windows.h>

#include <iostream>

#include "cli/command_line.h"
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
  corvix::cli::CommandLine commandLine{"Sends a command to the running simulated AOL client and prints its reply",
                                       "CorvixSimCtl"};  // not the path the program was started by
  std::string cmd, args = "{}";
  double wait = 0;
  bool compact = false;
  commandLine.Value("command", cmd,
                    "command name (setup, log, clear, transcript, windows, state, say, room, box, quit, KIND.VERB)")
      .Required();
  commandLine.Value("args", args, "the command's arguments as a JSON object");
  commandLine.Value("--wait", wait, "seconds to wait for the sim to appear").Within(0.0, 3600.0);
  commandLine.Flag("--compact", compact, "print the reply on one line");
  if (const auto status = commandLine.Parse(argc, argv)) return *status == 0 ? 0 : kRefused;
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
