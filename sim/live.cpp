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
  std::set<HWND> later;                 // of those, the ones the user opened after the setup
  json touched = json::array();         // messages beyond reads that reached them
  struct Action {
    std::string on;   // the event it waits for
    int count = 1;    // the how-many-th of those events
    int seen = 0;
    json act;
  };
  std::vector<Action> user;             // scenario "live" "user"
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
  if (l.is_object())
    for (const json& a : l.value("user", json::array()))
      liveState.user.push_back({a.value("on", ""), std::max(1, a.value("count", 1)), 0, a});
  liveState.rng.seed(static_cast<unsigned>(l.is_object() ? l.value("seed", 1) : 1));
  if (s.is_object())
    for (const auto& [name, entry] : s.items())
      if (name != "live" && entry.is_object() && entry.contains("live")) liveState.kinds[name] = Read(entry["live"], liveState.all);
}

namespace {

// The box the user types into: the room's input line, the keyword box, or
// the reply line of the first received instant message (an AOL Child with
// "Instant Message" in its caption, two RICHCNTL and no people list).
HWND UserBox(Core& core, const std::string& name) {
  if (name == "input") return core.ChatRoom().input;
  if (name == "keyword") return core.KeywordBox();
  if (name != "reply" || !core.Mdi()) return nullptr;
  for (HWND c = GetWindow(core.Mdi(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::u16string caption = TextOf(c);
    if (caption.find(u"Instant Message") == std::u16string::npos || caption == u"Send Instant Message") continue;
    if (HWND reply = Core::NthChild(c, u"RICHCNTL", 2); reply && !Core::NthChild(c, u"_AOL_Listbox", 1)) return reply;
  }
  return nullptr;
}

// What the user has typed into a box: its text and selection (the caret
// where start and end meet).
json BoxState(HWND box) {
  if (!box) return nullptr;
  const LRESULT sel = SendMessageW(box, EM_GETSEL, 0, 0);
  return {{"text", U8(TextOf(box))}, {"sel", {LOWORD(sel), HIWORD(sel)}}};
}

// The user types `text` into the box (replacing what it held) and leaves
// the selection at "sel" [start, end] (default: the caret at the end).
void TypeInto(HWND box, const json& a) {
  if (!box) throw std::runtime_error("no such box open");
  const std::u16string text = U16(a.value("text", json("")));
  SetWindowTextW(box, W(text));
  const json sel = a.value("sel", json::array({text.size(), text.size()}));
  SendMessageW(box, EM_SETSEL, sel.at(0).get<long>(), sel.at(1).get<long>());
  SetFocus(box);  // the user types there
}

// Where the user is: the window with the keyboard focus (a box by its name,
// anything else as "class in caption-of-its-window") and the caption of the
// sim's window in front of its others.
json Place(Core& core) {
  json out = {{"focus", nullptr}, {"front", nullptr}};
  if (HWND f = GetFocus()) {
    std::string name;
    for (const char* b : {"input", "keyword", "reply"})
      if (UserBox(core, b) == f) name = b;
    out["focus"] = !name.empty() ? name : U8(ClassOf(f)) + " in " + U8(TextOf(OwnerOf(f)));
  }
  const DWORD self = GetCurrentThreadId();
  for (HWND t = GetTopWindow(nullptr); t; t = GetWindow(t, GW_HWNDNEXT))
    if (IsWindowVisible(t) && GetWindowThreadProcessId(t, nullptr) == self) {
      out["front"] = U8(TextOf(t));
      break;
    }
  return out;
}

// Opens windows as the user: they are the user's from then on.
void OpenAsUser(Core& core, const std::function<void()>& create) {
  const std::set<HWND> before = AllWindows(core);
  create();
  for (HWND h : AllWindows(core))
    if (!before.count(h)) liveState.own.insert(h), liveState.later.insert(h);
}

// One thing the user does: types into a box ("type": box), opens an instant
// message of their own ("openIm": name), switches the room ("room": name)
// or leaves it and enters another ("reenter": name).
void RunAction(Core& core, const json& a) {
  if (a.contains("type")) TypeInto(UserBox(core, a["type"].get<std::string>()), a);
  if (a.contains("openIm")) {
    auto k = std::find_if(Kinds().begin(), Kinds().end(), [](const Kind& k) { return k.name == "im"; });
    if (k != Kinds().end() && k->window)
      OpenAsUser(core, [&] { k->window(core, json{{"kind", "im"}, {"draftTo", a["openIm"]}}); });
  }
  if (a.contains("room")) core.SwitchRoom(U16(a["room"]));
  if (a.contains("reenter")) {
    core.Close(core.ChatRoom().window);
    core.OpenRoom(U16(a["reenter"]), {core.User()});
  }
  core.Event("live.user", {{"did", a}});
}

}  // namespace

void OnEvent(Core& core, const std::string& name) {
  for (auto& a : liveState.user)
    if (a.on == name && ++a.seen == a.count) RunAction(core, a.act);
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
    json out = json::array(), opened = json::array();
    for (HWND h : live::liveState.own) {
      if (!IsWindow(h)) {
        out.push_back(nullptr);
        continue;
      }
      // Children of the own windows are in the set through them only.
      if (ParentOf(h) && ParentOf(h) != core.Mdi()) continue;
      (live::liveState.later.count(h) ? opened : out).push_back(core.impl().WindowTree(h));
    }
    return json{{"windows", out}, {"opened", opened}, {"touched", live::liveState.touched}};
  };
  // {"box": "input" | "keyword" | "reply", "text", "sel": [start, end]}:
  // the user types into the box.
  k.commands["type"] = [](Core& core, const json& r) {
    live::TypeInto(live::UserBox(core, r.value("box", "")), r);
    return json::object();
  };
  // {"focus", "front"}: see Place.
  k.commands["place"] = [](Core& core, const json&) { return live::Place(core); };
  // The three boxes the user types into, each {text, sel} or null when not open.
  k.commands["boxes"] = [](Core& core, const json&) {
    json out = json::object();
    for (const char* b : {"input", "keyword", "reply"}) out[b] = live::BoxState(live::UserBox(core, b));
    return out;
  };
  return k;
}()};
}  // namespace

}  // namespace corvix::sim
