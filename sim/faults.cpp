// The client's faults, as a live client shows them when a scenario asks:
// its user-interface thread stops handling messages (for a time, or until
// told), and lists report counts they do not hold. And the control channel,
// on a thread of its own, so that it answers while the user-interface
// thread is hung.
//
// Scenario: "faults": {
//   "hang": {"afterMs": 0, "forMs": 1500},   // forMs 0 or absent: until "faults.unhang"
//   "hangAt": {"window": caption, "forMs": 0}  // a hang at a chosen step, once: as the
//                                // client makes an AOL Child or top-level window of this
//                                // caption (case-blind), before its children; or
//   "hangAt": {"msg": "WM_SETTEXT", "class", "owner", "index", "posted", "when": "after",
//              "forMs": 0}       // at a message from another program matching every key
//                                // given: "before" it is handled, or right "after" (a sent
//                                // one answered first); event "faults.hung" {at}
//   "counts": [{"class": "_AOL_Listbox", "count": 2147483647}]  // LB_GETCOUNT's answer to other programs
// }
// Commands (answered by the channel thread itself):
//   "faults.hang" {"ms": N}   the UI thread stops handling messages for N ms
//                             (0 or absent: until "faults.unhang"); the reply
//                             comes once it has stopped
//   "faults.unhang"           it goes on at once
//   "faults.state"            {"hung": bool}
// Every other command is handed to the UI thread; while it is hung those
// get {"ok": false, "error": "hung"} at once, except "setup" and "quit",
// which end the hang first.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/impl.h"

namespace corvix::sim {
namespace {

constexpr wchar_t kFaultsClass[] = L"CorvixSimFaults";

constexpr UINT kHangMsg = WM_APP + 0x51;

struct CountLie {
  std::u16string cls;
  LRESULT count = 0;
};

struct Faults {
  HWND ui = nullptr;        // the UI thread's control window: where commands go
  HWND helper = nullptr;    // message-only window of the UI thread: takes kHangMsg
  HWND channel = nullptr;   // the channel's window, on the channel thread
  KernelHandle thread;  // the channel's
  DWORD threadId = 0;
  KernelHandle unhang;   // set: the hang ends
  KernelHandle hanging;  // set by the UI thread as it stops
  std::atomic<bool> hung{false};
  std::vector<CountLie> counts;  // UI thread only
  json hangAt;                   // UI thread only; null once it has struck
};
// One sim runs in a process at a time. Made by StartChannel and freed by
// StopChannel (never at the process's exit, while a channel may still run).
Faults* g_faults = nullptr;

// The UI thread stops: no message is handled until the time passes or the
// channel says so.
void HangNow(DWORD ms) {
  Faults* f = g_faults;
  if (!f) return;
  ResetEvent(f->unhang.get());
  f->hung = true;
  SetEvent(f->hanging.get());
  WaitForSingleObject(f->unhang.get(), ms == 0 ? INFINITE : ms);
  f->hung = false;
}

LRESULT CALLBACK HelperProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kHangMsg) {
    HangNow(static_cast<DWORD>(w));
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

void Reply(HWND to, HWND from, const json& reply) { SendAnswer(to, from, reply); }

LRESULT CALLBACK ChannelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Faults* f = g_faults;
  if (m != WM_COPYDATA || !f) return DefWindowProcW(h, m, w, l);
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
  if (!cds || cds->dwData != kCopyDataTag) return FALSE;
  const HWND replyTo = reinterpret_cast<HWND>(w);
  // Read and checked before anything is done with it (the same check as
  // the UI thread's): a request the sim does not take gets its refusal.
  json req;
  try {
    req = ReadRequest(std::string_view(cds->lpData ? static_cast<const char*>(cds->lpData) : "",
                                       cds->lpData ? cds->cbData : 0));
  } catch (const std::exception& e) {
    Reply(replyTo, h, ErrorReply(e));
    return TRUE;
  }
  const std::string cmd = req["cmd"];
  if (cmd == "faults.hang") {
    ResetEvent(f->hanging.get());
    PostMessageW(f->helper, kHangMsg, static_cast<WPARAM>(req.value("ms", 0)), 0);
    const bool stopped = WaitForSingleObject(f->hanging.get(), 5000) == WAIT_OBJECT_0;
    Reply(replyTo, h, stopped ? json{{"ok", true}} : json{{"ok", false}, {"error", "the UI thread did not stop"}});
    return TRUE;
  }
  if (cmd == "faults.unhang") {
    SetEvent(f->unhang.get());
    Reply(replyTo, h, {{"ok", true}});
    return TRUE;
  }
  if (cmd == "faults.state") {
    Reply(replyTo, h, {{"ok", true}, {"hung", f->hung.load()}});
    return TRUE;
  }
  if (f->hung) {
    if (cmd != "setup" && cmd != "quit") {
      Reply(replyTo, h, {{"ok", false}, {"error", "hung"}});
      return TRUE;
    }
    SetEvent(f->unhang.get());
  }
  // Everything else is the UI thread's: it answers the caller's reply
  // window itself.
  DWORD_PTR res = 0;
  if (!SendMessageTimeoutW(f->ui, WM_COPYDATA, w, l, SMTO_NORMAL, 60000, &res)) return FALSE;
  return static_cast<LRESULT>(res);
}

// A request arrives on the channel's stack whole (Wine copies a message's
// data there): the channel thread reserves room far beyond the most a
// request may hold, so a larger one is refused rather than ending the sim.
constexpr SIZE_T kChannelStack = sizeof(void*) == 8 ? SIZE_T{1} << 30 : SIZE_T{256} << 20;

void ChannelThread(Faults* f, HANDLE ready) {
  f->threadId = GetCurrentThreadId();
  f->channel = CreateWindowExW(0, kControlClass, L"Corvix Sim", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  SetEvent(ready);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  DestroyWindow(f->channel);
}

struct ChannelStart {
  Faults* f;
  HANDLE ready;
};
DWORD WINAPI ChannelMain(void* p) {
  auto* s = static_cast<ChannelStart*>(p);
  ChannelThread(s->f, s->ready);
  return 0;
}

}  // namespace

HWND StartChannel(HWND ui) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpfnWndProc = ChannelProc;
    wc.lpszClassName = kControlClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = HelperProc;
    wc.lpszClassName = kFaultsClass;
    RegisterClassExW(&wc);
    registered = true;
  }
  auto made = std::make_unique<Faults>();
  Faults* f = made.get();
  f->ui = ui;
  f->unhang.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  f->hanging.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  f->helper = CreateWindowExW(0, kFaultsClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  g_faults = made.release();
  const KernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ChannelStart start{f, ready.get()};
  f->thread.reset(
      CreateThread(nullptr, kChannelStack, ChannelMain, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!f->thread) f->thread.reset(CreateThread(nullptr, 0, ChannelMain, &start, 0, nullptr));  // no room that large
  WaitForSingleObject(ready.get(), INFINITE);
  return f->channel;
}

void StopChannel() {
  Faults* f = g_faults;
  if (!f) return;
  SetEvent(f->unhang.get());
  PostThreadMessageW(f->threadId, WM_QUIT, 0, 0);
  if (f->thread) {
    WaitForSingleObject(f->thread.get(), INFINITE);
    f->thread.reset();
  }
  const std::unique_ptr<Faults> gone(std::exchange(g_faults, nullptr));  // the channel's thread has ended
  DestroyWindow(f->helper);
}  // its events closed with it

std::optional<LRESULT> FaultAnswer(HWND h, UINT m) {
  Faults* f = g_faults;
  if (!f || f->counts.empty() || (m != LB_GETCOUNT && m != CB_GETCOUNT)) return std::nullopt;
  const std::u16string cls = ClassOf(h);
  for (const CountLie& c : f->counts)
    if (SameClass(cls, c.cls)) return c.count;
  return std::nullopt;
}

namespace {
// The hang at a chosen step strikes once.
void HangAtStep(const std::string& at) {
  Faults* f = g_faults;
  const auto ms = static_cast<DWORD>(f->hangAt.value("forMs", 0));
  f->hangAt = nullptr;
  Core::Get().Event("faults.hung", {{"at", at}});
  HangNow(ms);
}
}  // namespace

void FaultAtWindow(HWND w) {
  Faults* f = g_faults;
  if (!f || !f->hangAt.is_object() || !f->hangAt.contains("window")) return;
  if (Lower(TextOf(w)) != Lower(U16(f->hangAt["window"]))) return;
  HangAtStep("window " + U8(TextOf(w)));
}

void FaultAtMessage(const json& entry, bool handled) {
  Faults* f = g_faults;
  if (!f || !f->hangAt.is_object() || !f->hangAt.contains("msg")) return;
  const json& at = f->hangAt;
  if ((at.value("when", "before") == "after") != handled) return;
  for (const auto& [key, want] : at.items()) {
    if (key == "when" || key == "forMs") continue;
    if (!entry.contains(key)) return;
    const json& got = entry[key];
    if (key == "class" || key == "owner") {
      if (Lower(U16(got)) != Lower(U16(want))) return;
    } else if (got != want) {
      return;
    }
  }
  // A sent message gets its answer before the hang: the sender goes on.
  if (handled && InSendMessage()) ReplyMessage(static_cast<LRESULT>(entry.value("result", 0LL)));
  HangAtStep(entry.value("owner", "") + "/" + entry.value("class", "") + " " + entry.value("msg", ""));
}

namespace {
const KindRegistrar faultsRegistrar{[] {
  Kind k;
  k.name = "faults";
  k.reset = [](Core&) {
    if (!g_faults) return;
    g_faults->counts.clear();
    g_faults->hangAt = nullptr;
  };
  k.setup = [](Core& c, const json& e) {
    if (!g_faults || !e.is_object()) return;
    for (const json& lie : e.value("counts", json::array()))
      g_faults->counts.push_back({U16(lie.value("class", json("_AOL_Listbox"))),
                                  static_cast<LRESULT>(lie.value("count", 2147483647LL))});
    if (e.contains("hangAt") && e["hangAt"].is_object()) g_faults->hangAt = e["hangAt"];
    if (e.contains("hang") && e["hang"].is_object()) {
      const json& hang = e["hang"];
      const auto ms = static_cast<DWORD>(hang.value("forMs", 0));
      c.After(hang.value("afterMs", 0), [ms] { HangNow(ms); });
    }
  };
  return k;
}()};
}  // namespace

}  // namespace corvix::sim
