// Reading the simulated client's log and windows in tests: the messages it
// received as one line each, the named runs of lines the expected sequences
// are made of, bounded waits for it to catch up, and searches of its window
// tree.
#pragma once

#include <functional>
#include <initializer_list>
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

// Named runs of lines in the default LineFormat ("owner/class#index MSG
// argument", " posted" behind posted ones), from which the tests' expected
// sequences are made: Join({KeywordRun(...), ImWindowSend(...), {...}}).
inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> runs) {
  std::vector<std::string> out;
  for (const std::vector<std::string>& run : runs) out.insert(out.end(), run.begin(), run.end());
  return out;
}

// The keyword box (in the "America Online" window) runs `text`: the text is
// set, then a blank and a carriage return are typed.
inline std::vector<std::string> KeywordRun(const std::string& text) {
  return {"America Online/Edit#1 WM_SETTEXT " + text, "America Online/Edit#1 WM_CHAR 32",
          "America Online/Edit#1 WM_CHAR 13"};
}

// A chat room entered by its link: the keyword box runs the link's prefix
// ("aol://2719:2-2-", ...) followed by the room's name.
inline std::vector<std::string> RoomEntry(const std::string& linkPrefix, const std::string& room) {
  return KeywordRun(linkPrefix + room);
}

// The instant message window opened for `screenName` by its link.
inline std::vector<std::string> ImWindowOpened(const std::string& screenName) {
  return KeywordRun("aol://9293:" + screenName);
}

// The instant message window sends `message`: the message is set, then the
// send icon (the 9th) is clicked.
inline std::vector<std::string> ImWindowSend(const std::string& message) {
  return {"Send Instant Message/RICHCNTL#1 WM_SETTEXT " + message,
          "Send Instant Message/_AOL_Icon#9 WM_LBUTTONDOWN 0", "Send Instant Message/_AOL_Icon#9 WM_LBUTTONUP 0"};
}

// The instant message window asks whether its recipient can receive: the
// 10th icon is clicked, the message left empty.
inline std::vector<std::string> ImWindowQuery() {
  return {"Send Instant Message/_AOL_Icon#10 WM_LBUTTONDOWN 0", "Send Instant Message/_AOL_Icon#10 WM_LBUTTONUP 0"};
}

// Waits (sleeping, bounded) until `done` holds: what was posted to the
// client takes a turn of its message loop.
inline bool Eventually(const std::function<bool()>& done, double seconds = 2.0) {
  return platform::WaitUntil(done, seconds);
}

// Whether some window of the client's tree satisfies `test`. The user's
// windows (scenario "live": open before, or opened by the user meanwhile)
// are not looked at.
inline bool AnyWindow(sim::Client& client, const std::function<bool(const json&)>& test) {
  std::set<unsigned long long> own;
  const json users = client.Command("live.own");
  for (const char* list : {"windows", "opened"})
    for (const json& w : users.value(list, json::array()))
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
