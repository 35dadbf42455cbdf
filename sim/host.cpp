// The sim on a thread of the calling process.
#include <future>
#include <thread>

#include "sim/client.h"
#include "sim/impl.h"

namespace corvix::sim {

// Runs the sim on a second thread of this process: HostInThread starts it and waits for its
// control window; the destructor asks it to quit, then joins.
struct HostedSim::Thread {
  std::thread thread;
};

std::unique_ptr<HostedSim> HostInThread(const json& scenario) {
  std::unique_ptr<HostedSim> host(new HostedSim());
  std::promise<HWND> ready;
  auto control = ready.get_future();
  host->thread_ = std::make_unique<HostedSim::Thread>();
  host->thread_->thread = std::thread([&ready, scenario] {
    RunOptions o;
    o.scenario = scenario.is_null() ? json::object() : scenario;
    o.ready = [&ready](HWND c) { ready.set_value(c); };
    o.refused = [&ready](const std::string& why) { ready.set_exception(std::make_exception_ptr(Refused(why))); };
    RunSim(o);
  });
  // Blocks until RunSim calls ready or refused, so the promise captured by reference outlives the
  // wait. A refusal is rethrown here as Refused.
  host->control_ = reinterpret_cast<std::uintptr_t>(control.get());
  return host;
}

HostedSim::~HostedSim() {
  if (!thread_) return;
  try {
    Command("quit");
  } catch (...) {
  }
  // Destroying a joinable std::thread terminates the process, so this runs even when the command
  // threw.
  if (thread_->thread.joinable()) thread_->thread.join();
}

}  // namespace corvix::sim
