// Inside of the sim core, shared by its implementation files (not by kinds).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "sim/channel.h"
#include "sim/core.h"
#include "sim/kind.h"
#include "sim/owned.h"
#include "sim/request.h"

namespace corvix::sim {

// What a window of the sim is, for its default handling (one row each in
// core.cpp's kTypeRules, in this order).
enum class Type {
  Plain,     // containers and scenario classes: paint their text
  Frame,     // AOL Frame25
  Child,     // AOL Child (MDI child)
  Top,       // _AOL_Modal and other top-level windows of a scenario
  Icon,      // _AOL_Icon
  Static,    // _AOL_Static, _AOL_Glyph
  View,      // _AOL_View
  Checkbox,  // _AOL_Checkbox
  Rich,      // RICHCNTL
  List,      // _AOL_Listbox, _AOL_Tree (LISTBOX superclasses)
  Edit,      // _AOL_Edit (EDIT superclass), the keyword box (subclassed Edit)
  Adopted,   // a system window subclassed for recording (MDIClient, #32770 and its children)
};

struct WinRec {
  Type type = Type::Plain;
  WNDPROC base = nullptr;  // nullptr: DefWindowProcW
  Behavior beh;
  bool pressed = false;  // icon: button down seen
  bool checked = false;  // checkbox
  DWORD selStart = 0, selEnd = 0;  // RICHCNTL: the selection (the caret where they meet)
  int flowX = 4, flowY = 4, flowRow = 0;  // layout of children without a place
  bool dead = false;
};

struct BoxState {
  BoxSpec request;
  int pressed = 0;
};

struct Core::Impl {
  Core& core;
  explicit Impl(Core& c) : core(c) {}

  int depth = 0;  // > 0 while the sim runs its own behaviour
  bool tearingDown = false;
  std::unordered_map<HWND, std::unique_ptr<WinRec>> wins;
  std::vector<std::unique_ptr<WinRec>> graveyard;  // records of windows destroyed mid-handling
  std::vector<json> log;
  long long seq = 0;
  std::map<UINT_PTR, std::function<void()>> timers;
  UINT_PTR nextTimer = 1;
  struct MenuItem { std::u16string menu, text; std::function<void()> run; };
  std::map<UINT, MenuItem> menuItems;
  UINT nextMenuId = 1001;
  HMENU bar = nullptr;
  int cascade = 0;
  std::map<HWND, BoxState> boxes;
  Hook hook;
  Font font, bold, link, boldLink;

  WinRec* Rec(HWND h);  // creates the record from the window's class on first use
  WinRec& Adopt(HWND h, Type t = Type::Adopted);  // subclass a system window
  // A message to a sim window: its onMessage, then what every type does
  // with it (painting, text, closing, destroying; by the type's rules),
  // then the type's own handler (core.cpp's table), then the base procedure.
  LRESULT Handle(HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l);
  std::optional<LRESULT> CommonMessage(HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l);
  LRESULT Base(HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l);
  void Paint(HWND h, WinRec& r);
  void PaintTranscript(HDC dc, const RECT& rc);
  void Click(HWND h);
  void Enter(HWND h);
  void RunKeyword(HWND box);
  void SyncTranscript();

  // Recording.
  std::size_t RecordMsg(HWND h, UINT m, WPARAM w, LPARAM l, bool posted);
  void FinishMsg(std::size_t at, long long seqAt, UINT m, WPARAM w, LPARAM l, LRESULT res);
  json& Push(json entry);

  // Scenario, commands and the message loop (control.cpp).
  bool quit = false;
  int Run(const struct RunOptions& o);
  // The message loop: until WM_QUIT (its code) or the end of the process
  // parentPid names (0).
  int Loop(unsigned long parentPid);
  void Teardown();
  // Checks the whole scenario, then builds it; when it is refused the
  // scenario there was stays (or comes back) and the refusal is thrown.
  void Setup(const json& scenario);
  void Build(const json& scenario);
  std::optional<json> current;  // the scenario set up last
  void BuildFrame(const std::u16string& caption, bool visible);
  json Command(const json& request);
  json WindowTree(HWND h);
  // A captured window tree (tree.cpp).
  void BuildTree(const json& tree);
  void BuildChildren(HWND parent, const json& children, bool parentVisible, int depth);
  HWND BuildNode(HWND parent, const json& node, bool parentVisible, int depth);
};

struct RunOptions {
  json scenario;               // null: start with no windows, waiting for "setup"
  unsigned long parentPid = 0;  // end when this process ends
  std::function<void(HWND control)> ready;  // called once the channel is open
  std::function<void(const std::string& why)> refused;  // the scenario was refused: RunSim ends at once
};
inline constexpr int kScenarioRefused = 2;  // RunSim's result then
// The top-level windows of the calling thread.
std::vector<HWND> ThreadWindows();
// Checks a whole scenario against the kinds of this build (sim/request.h);
// throws Refused naming the key and what was expected.
void ValidateScenario(const json& scenario);
KindNames ScenarioKinds();
// A request's text parsed within the limits and checked; throws Refused.
json ReadRequest(std::string_view body);
// {"ok": false, "error": what} (and "refused": true for a Refused).
json ErrorReply(const std::exception& e);
// Sends `reply` to the requester's window `to` (from the channel window
// `from`) in parts of at most kMaxAnswerPartBytes, each a bounded send;
// stops at the first part not taken (the requester has gone). A reply over
// kMaxAnswerBytes is not sent: `less` says how to ask for less, and the
// error naming the limit goes in its place.
void SendAnswer(HWND to, HWND from, const json& reply, std::string_view less = {});
// Runs a sim on the calling thread until "quit" (or the parent's end).
int RunSim(const RunOptions& o);

// Registers the sim's window classes (once per process).
void RegisterClasses();
// The window procedure of every sim window.
LRESULT CALLBACK SimProc(HWND h, UINT m, WPARAM w, LPARAM l);
// Message names for the log ("WM_SETTEXT"), "0x...." when unknown.
std::string MessageName(UINT m);
// Messages that carry no driving meaning (paint, non-client, activation,
// positioning): never recorded.
bool IsNoise(UINT m);
// lParam of a message: 0 a number, 1 a text handed in, 2 another pointer.
int LParamKindOf(UINT m);
std::u16string WideAt(LPARAM l, std::size_t max = 1u << 20);
// A window's parent (nullptr for a top-level window, whatever its owner)
// and the AOL Child it belongs to (itself included), else its top-level window.
HWND ParentOf(HWND h);
HWND OwnerOf(HWND h);
// Case-blind comparison of ASCII class names.
bool SameClass(std::u16string_view a, std::u16string_view b);
std::u16string ClassOf(HWND h);
// The Core whose thread is running (nullptr when none).
Core::Impl* CurrentImpl();

// Faults a scenario asks for (faults.cpp): the control channel on a thread of
// its own, handing commands to `ui` (the UI thread's control window) and
// serving the hang commands itself; and the answers lists give other
// programs in place of the truth (nullopt: none).
HWND StartChannel(HWND ui);
void StopChannel();
std::optional<LRESULT> FaultAnswer(HWND h, UINT m);
// A hang at a chosen step (faults.cpp): as a window is made (before its
// children), and at a recorded message (`entry`, its log entry) before it
// is handled and after.
void FaultAtWindow(HWND w);
void FaultAtMessage(const json& entry, bool handled);

inline constexpr wchar_t kControlClass[] = L"CorvixSimControl";  // the channel's window
inline constexpr wchar_t kUiControlClass[] = L"CorvixSimUi";     // the UI thread's: commands, timers

}  // namespace corvix::sim
