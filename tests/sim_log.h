// Reading the simulated client's log and windows in tests: the messages it
// received as one line each, bounded waits for it to catch up, and searches
// of its window tree.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/client.h"

namespace corvix::testing {

using sim::json;

// How a received message is written: "owner/class#index MSG argument",
// " posted" behind a posted one. Repeated runs of the messages in `fold`
// count once: Wine's 8-bit conversions send some requests twice.
struct LineFormat {
  std::set<std::string> messages;     // only these (empty: all)
  std::set<std::string> classes;      // only to these classes (empty: all)
  std::set<std::string> skipClasses;  // never to these
  bool where = true;                  // "class#index " in front
  bool owner = true;                  // "owner/" in front of that
  bool text = true;                   // the text lParam carries, instead of wParam, where it carries one
  bool posted = true;                 // " posted" behind posted messages
  bool markLParam = false;            // " lParam!" behind a non-zero lParam
  std::set<std::string> fold;
};

inline std::vector<std::string> MessageLines(sim::Client& client, const LineFormat& f,
                                             const json& filter = json::object()) {
  std::vector<std::string> out;
  for (const json& e : client.Messages(filter)) {
    const std::string msg = e.value("msg", ""), cls = e.value("class", "");
    if (!f.messages.empty() && !f.messages.count(msg)) continue;
    if (!f.classes.empty() && !f.classes.count(cls)) continue;
    if (f.skipClasses.count(cls)) continue;
    std::string line;
    if (f.where) {
      if (f.owner) line += e.value("owner", "") + "/";
      line += cls + "#" + std::to_string(e.value("index", 0)) + " ";
    }
    line += msg + " ";
    line += f.text && e.contains("text") ? e["text"].get<std::string>() : std::to_string(e.value("wParam", 0LL));
    if (f.posted && e.value("posted", false)) line += " posted";
    if (f.markLParam && e.value("lParam", 0LL) != 0) line += " lParam!";
    if (f.fold.count(msg) && !out.empty() && out.back() == line) continue;
    out.push_back(line);
  }
  return out;
}

// Waits (sleeping, bounded) until `done` holds: what was posted to the
// client takes a turn of its message loop.
inline bool Eventually(const std::function<bool()>& done, double seconds = 2.0) {
  return platform::WaitUntil(done, seconds);
}

// Whether some window of the client's tree satisfies `test`. The windows the
// user had open before (scenario "live") are not looked at.
inline bool AnyWindow(sim::Client& client, const std::function<bool(const json&)>& test) {
  std::set<unsigned long long> own;
  const json users = client.Command("live.own");
  for (const json& w : users["windows"])
    if (w.is_object()) own.insert(w.value("hwnd", 0ull));
  std::vector<json> todo;
  for (const json& w : client.Windows())
    if (!own.count(w.value("hwnd", 0ull))) todo.push_back(w);
  while (!todo.empty()) {
    json w = todo.back();
    todo.pop_back();
    if (test(w)) return true;
    for (const json& c : w.value("children", json::array()))
      if (!own.count(c.value("hwnd", 0ull))) todo.push_back(c);
  }
  return false;
}

}  // namespace corvix::testing
