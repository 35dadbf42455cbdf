// A live client: reaction delays and the user's own windows.
#include "sim/live.h"

#include <map>
#include <random>
#include <set>

#include "sim/impl.h"

namespace corvix::sim {
namespace live {
namespace {

struct Timing {
  int delayMs = 0, jitterMs = 0;
};

struct LiveState {
  Timing all;                           // scenario "live"
  std::map<std::string, Timing> kinds;  // scenario[kind]["live"]
  std::mt19937 rng{1};
  std::set<HWND> own;                   // the user's windows (top-level or MDI children)
  json touched = json::array();         // messages beyond reads that reached them
};
LiveState liveState;

Timing Read(const json& e, Timing base) {
  if (!e.is_object()) return base;
  base.delayMs = std::max(0, e.value("delayMs", base.delayMs));
  base.jitterMs = std::max(0, e.value("jitterMs", base.jitterMs));
  return base;
}

// Every window of the sim's thread that a scenario entry can make: the
// top-level windows and the MDIClient's children.
std::set<HWND> AllWindows(Core& core) {
  std::vector<HWND> tops = ThreadWindows();
  std::set<HWND> all(tops.begin(), tops.end());
  if (core.Mdi())
    for (HWND c = GetWindow(core.Mdi(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.insert(c);
  return all;
}

}  // namespace

void Configure(const json& s) {
  liveState = LiveState{};
  const json l = s.is_object() ? s.value("live", json::object()) : json::object();
  liveState.all = Read(l, {});
  liveState.rng.seed(static_cast<unsigned>(l.is_object() ? l.value("seed", 1) : 1));
  if (s.is_object())
    for (const auto& [name, entry] : s.items())
      if (name != "live" && entry.is_object() && entry.contains("live")) liveState.kinds[name] = Read(entry["live"], liveState.all);
}

void OpenOwnWindows(Core& core, const json& s, const std::function<void(const json&)>& create) {
  const json l = s.is_object() ? s.value("live", json::object()) : json::object();
  if (!l.is_object() || !l.contains("own")) return;
  for (const json& e : l["own"]) {
    const std::set<HWND> before = AllWindows(core);
    create(e);
    for (HWND h : AllWindows(core))
      if (!before.count(h)) liveState.own.insert(h);
  }
}

int DelayMs(const std::string& kind) {
  auto it = liveState.kinds.find(kind);
  const Timing t = it != liveState.kinds.end() ? it->second : liveState.all;
  int ms = t.delayMs;
  if (t.jitterMs > 0) ms += static_cast<int>(liveState.rng() % static_cast<unsigned>(t.jitterMs + 1));
  return ms;
}

void NoteOwnMessage(const json& e) {
  const std::string msg = e.value("msg", "");
  const bool read = msg.find("GET") != std::string::npos;  // WM_GETTEXT, LB_GETCOUNT, BM_GETCHECK, ...
  if (!read && liveState.touched.size() < 100) liveState.touched.push_back(e);
}

bool IsOwn(HWND h) {
  if (liveState.own.empty()) return false;
  for (HWND c = h; c; c = ParentOf(c))
    if (liveState.own.count(c)) return true;
  return false;
}

}  // namespace live

void Core::React(const std::string& kind, std::function<void()> f, int extraMs) {
  const int ms = live::DelayMs(kind) + std::max(0, extraMs);
  if (ms <= 0) f();
  else After(ms, std::move(f));
}

namespace {
// Command "live.own": the user's own windows as the "windows" command shows
// them (null for one that has gone), and "touched": the messages other than
// reads that reached them since the setup.
const KindRegistrar liveRegistrar{[] {
  Kind k;
  k.name = "live";
  k.commands["own"] = [](Core& core, const json&) {
    json out = json::array();
    for (HWND h : live::liveState.own) {
      if (!IsWindow(h)) {
        out.push_back(nullptr);
        continue;
      }
      // Children of the own windows are in the set through them only.
      if (ParentOf(h) && ParentOf(h) != core.Mdi()) continue;
      out.push_back(core.impl().WindowTree(h));
    }
    return json{{"windows", out}, {"touched", live::liveState.touched}};
  };
  return k;
}()};
}  // namespace

}  // namespace corvix::sim
