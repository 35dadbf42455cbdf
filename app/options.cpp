#include "app/options.h"

#include <deque>
#include <utility>
#include <vector>

#include "app/form88.h"
#include "aol/im.h"

namespace corvix::app {

namespace {
bool g_running = false;
bool g_closing = false;
std::deque<std::function<void()>> g_waiting;
std::vector<std::function<void()>> g_after;  // to run once the commands are done
}  // namespace

void RunInOrder(std::function<void()> command) {
  if (g_closing || !command) return;
  if (g_running) {
    g_waiting.push_back(std::move(command));
    return;
  }
  g_running = true;
  command();
  while (!g_waiting.empty() && !g_closing) {
    std::function<void()> next = std::move(g_waiting.front());
    g_waiting.pop_front();
    next();
  }
  g_waiting.clear();
  g_running = false;
  std::vector<std::function<void()>> after;
  after.swap(g_after);
  for (const auto& then : after) then();
}

bool CommandRunning() { return g_running; }

void AfterCommands(std::function<void()> then) {
  if (!then) return;
  if (!g_running) {
    then();
    return;
  }
  g_after.push_back(std::move(then));
}

void BeginClosing() {
  g_closing = true;
  g_waiting.clear();
}

bool ClosingBegun() { return g_closing; }

void OptionsImsOff() { aol::IMsOff(); }
void OptionsImsOn() { aol::IMsOn(); }

// The link poster is not modal: both windows stay usable. Asking for it
// while it is open brings the same window forward.
void OptionsLinker(platform::Window) { Form88::Get().Open(); }

void CloseLinker() { Form88::Get().Close(); }

}  // namespace corvix::app
