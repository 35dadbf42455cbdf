// Driving the simulated client from a test, a tool or a script: the command
// channel, the sim as its own process (Sim) and the sim on a thread of the
// calling process (HostInThread). No windows.h here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sim/request.h"

namespace corvix::sim {

using json = nlohmann::json;

// The command channel to a running sim. Commands and replies are JSON
// (see sim/README.md); a command that fails in the sim throws
// std::runtime_error with the sim's message, as does a sim that no longer
// answers; a request the sim refused (an unknown command or key, a wrong
// type, a limit) throws Refused, a std::runtime_error too.
class Client {
 public:
  Client();
  virtual ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends {"cmd": cmd, ...args} and returns the reply ({"ok": true, ...}).
  json Command(std::string_view cmd, json args = json::object());
  // Sends a whole request object {"cmd": ..., ...}.
  json Request(const json& request);
  // Sends a request's text as it is (the sim parses and checks it).
  json RequestText(std::string_view body);

  json Setup(const json& scenario);                 // a new scenario (the log starts afresh)
  json Log(const json& filter = json::object());    // the recorded entries, in order
  json Messages(const json& filter = json::object());  // the "msg" entries only
  json Events(const json& filter = json::object());    // the "event" entries only
  void ClearLog();
  json Transcript();  // the "lines" of the chat room: {"user", "html", "text"}
  json Windows();     // the open windows, each {"class", "caption", "children", ...}
  json State();       // user, room, handles of the fixed windows

  // Attaches to the sim whose control window this is (0: the first found).
  bool Attach(std::uintptr_t control = 0);
  std::uintptr_t ControlWindow() const { return control_; }

 protected:
  std::uintptr_t control_ = 0;

 private:
  std::uintptr_t reply_ = 0;  // a message-only window taking the replies
  std::string answer_;
  bool answered_ = false;
  friend struct ClientAccess;
};

// CorvixSim.exe (found beside the running program) as a process of its own,
// set up with `scenario`; ended when this object goes.
class Sim : public Client {
 public:
  explicit Sim(const json& scenario = json::object());
  explicit Sim(json::initializer_list_t scenario) : Sim(json(scenario)) {}  // Sim sim({{"user", "Zarmo"}})
  ~Sim() override;
  unsigned long Pid() const { return pid_; }

 private:
  void* process_ = nullptr;
  unsigned long pid_ = 0;
};

// The sim on a thread of this process (menus of another process cannot be
// read under Wine); stopped when the returned object goes. A scenario the
// sim refuses throws Refused.
class HostedSim : public Client {
 public:
  ~HostedSim() override;
  struct Thread;

 private:
  friend std::unique_ptr<HostedSim> HostInThread(const json& scenario);
  HostedSim() = default;
  std::unique_ptr<Thread> thread_;
};
std::unique_ptr<HostedSim> HostInThread(const json& scenario = json::object());

}  // namespace corvix::sim
