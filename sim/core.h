// The simulated AOL client: the core that every window kind builds on.
// Everything here runs on the sim's own thread (the one that runs its
// message loop); kinds are called only from there, so nothing needs a lock.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvix::sim {

using json = nlohmann::json;

// UTF-8 (JSON) <-> UTF-16 (windows) helpers.
std::u16string U16(std::string_view utf8);
std::u16string U16(const json& j);  // a JSON string, "" for anything else
inline std::u16string U16(const std::string& s) { return U16(std::string_view(s)); }
inline std::u16string U16(const char* s) { return U16(std::string_view(s)); }
std::string U8(std::u16string_view text);
inline const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
std::u16string TextOf(HWND w);  // the window's text (GetWindowTextW)
// Letter case as the client ignores it, in class names (and the sim in
// screen names, keywords and menu names): A-Z become a-z, every other
// character stays as it is.
std::u16string Lower(std::u16string_view text);
// The text without the blanks (U+0020) at its ends, as the client reads a
// keyword (the box gets a blank behind it) and a name of a list separated
// by ", "; tabs and line ends stay.
std::u16string Trim(std::u16string_view text);

// One child to create: its class, its text (caption) and optionally its
// place; windows without a place are laid out one below the other.
struct ChildSpec {
  std::u16string cls;
  std::u16string text;
  int x = -1, y = -1, w = 0, h = 0;
  DWORD style = 0;  // added to WS_CHILD | WS_VISIBLE
  ChildSpec(std::u16string c, std::u16string t = {}) : cls(std::move(c)), text(std::move(t)) {}
  ChildSpec(const char16_t* c) : cls(c) {}
};
// A scenario's child list: ["RICHCNTL", {"class": "_AOL_Static", "text": "Send Now"}, ...]
std::vector<ChildSpec> ChildSpecsFrom(const json& children);

// What a window does beyond its class's default. Control callbacks bubble:
// a click on an icon calls the icon's onClick, or else its parent's, and so
// on up to the top-level window; the same for onEnter.
struct Behavior {
  std::function<void(HWND control)> onClick;  // _AOL_Icon clicked (button down, then up)
  std::function<void(HWND control)> onEnter;  // WM_CHAR 13 / VK_RETURN in a control
  std::function<bool(HWND self)> onClose;     // WM_CLOSE; return false to keep the window
  std::function<void(HWND self)> onDestroy;
  // Any message, before the default handling; a value ends the handling and
  // is the message's result.
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> onMessage;
};

struct ChatLine {
  std::u16string user;
  std::u16string html;
};

struct Room {
  HWND window = nullptr;      // the room's AOL Child (0 when no room is open)
  HWND transcript = nullptr;  // first RICHCNTL
  HWND input = nullptr;       // second RICHCNTL
  HWND people = nullptr;      // _AOL_Listbox
  std::u16string name;
  std::vector<ChatLine> lines;
};

// The client's "America Online" message box (a real #32770 dialog).
struct BoxSpec {
  std::u16string text;
  bool yesNo = false;   // "&Yes"/"&No" instead of "OK"
  int presses = 1;      // presses needed before the box goes
  int fillDelayMs = 0;  // the text static stays empty this long
  std::function<void(const std::u16string& answer)> onAnswer;  // u"OK", u"Yes", u"No"
};

class Core {
 public:
  // The running sim (there is one per process at a time).
  static Core& Get();

  // ---- The client's fixed windows.
  HWND Frame() const { return frame_; }
  HWND Mdi() const { return mdi_; }
  HWND Toolbar() const { return toolbar_; }  // _AOL_Toolbar
  HWND KeywordBox() const { return keywordBox_; }
  HWND ToolbarIcon(int k) const;  // k from 1
  HWND Control() const { return control_; }

  // ---- Sign-on.
  const std::u16string& User() const { return user_; }
  bool SignedOn() const { return !user_.empty(); }

  // ---- The chat room.
  Room& ChatRoom() { return room_; }
  // Opens the room window (or, when one is open, switches it) with these
  // people; the listeners of RoomChanged run afterwards.
  HWND OpenRoom(const std::u16string& name, const std::vector<std::u16string>& people);
  // Caption becomes `name`, the transcript is emptied; people replaced when given.
  void SwitchRoom(const std::u16string& name, const std::vector<std::u16string>* people = nullptr);
  // Adds a line to the transcript (event "chat").
  void PostChat(const std::u16string& user, const std::u16string& html);
  void OnRoomChanged(std::function<void()> f) { roomListeners_.push_back(std::move(f)); }

  // ---- Windows. Children are created in the given order (the k-th child
  // of a class is the k-th of that class in the list).
  HWND CreateChild(const std::u16string& caption, const std::vector<ChildSpec>& children,
                   int w = 420, int h = 300);  // an AOL Child of the MDIClient
  HWND CreateTop(const std::u16string& cls, const std::u16string& caption,
                 const std::vector<ChildSpec>& children, int w = 360, int h = 260);  // e.g. _AOL_Modal
  HWND AddChild(HWND parent, const ChildSpec& child);
  // A window from a scenario entry: {"class": "AOL Child" (default), "caption": ...,
  // "children": [...], "top": false}. Unknown class names become plain sim classes.
  HWND CreateFromScenario(const json& entry);
  Behavior& On(HWND w);
  // The k-th (from 1) direct child of class `cls`, in child order; and the
  // position of a window among the siblings of its class.
  static HWND NthChild(HWND parent, std::u16string_view cls, int k);
  static int IndexOf(HWND w);
  // Check state of an _AOL_Checkbox (also what BM_GETCHECK answers).
  bool Checked(HWND box) const;
  void SetChecked(HWND box, bool on);
  // Closes a window as the client would (MDI children through the MDIClient).
  void Close(HWND w);

  // ---- Menus of the frame: adds an item (and the menu when new); the
  // handler runs on WM_COMMAND with the item's identifier.
  UINT AddMenuItem(const std::u16string& menu, const std::u16string& item, std::function<void()> run = {});

  // ---- The message box; returns the dialog.
  HWND ShowBox(BoxSpec request);

  // ---- Delayed behaviour: `f` runs once, `ms` milliseconds from now.
  void After(int ms, std::function<void()> f);
  // A reaction of `kind` (a window opening, a click's effect): runs `f` at
  // once, or after the kind's reaction delay when the scenario sets one
  // ("live"), plus `extraMs`. A delayed `f` must look whether its windows
  // still exist.
  void React(const std::string& kind, std::function<void()> f, int extraMs = 0);

  // ---- Recording: a semantic event {"type": "event", "event": name, ...fields}.
  void Event(const std::string& name, json fields = json::object());
  // Inside a modal loop a kind runs (TrackPopupMenu...), messages from other
  // programs must still be recorded: hold an ExternalScope around the call.
  struct ExternalScope {
    ExternalScope();
    ~ExternalScope();
    int saved;
  };

  // ---- Internal, used by the implementation files.
  struct Impl;
  Impl& impl() { return *impl_; }
  Core();
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

 private:
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
  HWND frame_ = nullptr, mdi_ = nullptr, toolbar_ = nullptr, keywordBox_ = nullptr, control_ = nullptr;
  std::u16string user_;
  Room room_;
  std::vector<std::function<void()>> roomListeners_;
};

}  // namespace corvix::sim
