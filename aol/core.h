// The primitives through which the rest of the system drives the AOL client
// and handles its own windows.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include <corvix/aol/model.h>

namespace corvix::aol {

// Chat.
// Whether an AOL Child is a chat room by its children: a RICHCNTL, an
// _AOL_Listbox, an _AOL_Icon and an _AOL_Static (the platform's searches:
// no message to the client).
bool IsChatRoom(Window w);
Window FindChatRoom();
void ChatSend(std::u16string_view text);
// ChatSend, giving false when no room was found or the client did not take
// the line (gone, or hung: see platform::TrySend).
bool TryChatSend(std::u16string_view text);
// The same into a room found earlier (0: none).
bool TryChatSendIn(Window room, std::u16string_view text);
// A room as a multi-line post began in it: its window and caption. Still()
// holds while that window is the open chat room and keeps its caption (the
// user has not switched, or left and entered another room). The caption is
// the platform's, so looking costs the client no message.
class RoomAtStart {
 public:
  RoomAtStart();
  Window window() const { return window_; }
  bool Still() const;

 private:
  Window window_;
  std::u16string caption_;
};
void RunKeyword(std::u16string_view text);
// RunKeyword, giving false when the keyword box did not take the text; it
// stops at the first message that did not get through.
bool TryRunKeyword(std::u16string_view text);
std::u16string GetUser();
// Screen names as the client compares them: blanks and letter case do not count.
bool SameScreenName(std::u16string_view a, std::u16string_view b);
// Whether w's caption is `caption`, letter case aside (as the captioned
// searches, ChildrenCaptioned and FindChildCaption, compare).
bool HasCaption(Window w, std::u16string_view caption);

// The user's unsent text in a box Corvix types into (the room's input line,
// the keyword box, an instant message's reply line). Made right before
// Corvix sets the box's text, it reads what the box holds (one message when
// the box is empty, which then costs nothing more) and its selection; once
// Corvix's own text has gone from the box (the client emptied it) or at the
// latest when the keeper ends, it puts the user's text back with the
// selection where it was, unless the user changed the box meanwhile (it
// holds neither nothing nor Corvix's text). Corvix's text replaces the
// user's whole, so the user's is never sent.
class UserText {
 public:
  UserText(Window box, std::u16string_view ours);
  ~UserText() { Restore(); }
  UserText(const UserText&) = delete;
  UserText& operator=(const UserText&) = delete;
  // Puts the text back now (once; later calls do nothing).
  void Restore();

 private:
  Window box_;
  std::u16string ours_;  // Corvix's text as the box gives it back
  std::u16string user_;
  platform::LResult selection_ = 0;  // EM_GETSEL: start in the low word, end in the high
  bool kept_ = false;
};
// Sets the box's text (keeping the user's, as UserText) and types `chars`
// into it, stopping at the first message that did not get through.
bool TypeAndEnter(Window box, std::u16string_view text, std::initializer_list<unsigned> chars);

// Waits while the windows stay responsive: ends between seconds - 0.5 and
// seconds + 0.5 after the call (the start is the clock rounded half to even),
// sleeping on the message queue and dispatching every event that arrives.
void Pause(std::int32_t seconds);

// Pause, ended early once `done` holds (looked at on each turn) and at once
// when the client is hung, as a wait notices it: the pause of a click loop.
// False when it ended on a hung client (or a quit), true otherwise.
bool PauseWatching(std::int32_t seconds, const std::function<bool()>& done = {});

// The system's own windows.
void FormOnTop(Window w);
void FormNotOnTop(Window w);
void ShowWin(Window w);
void HideWin(Window w);
void CloseWin(Window w);
void FormDrag(Window w);
void FormSlideDown(Window w);
void FormSlideUp(Window w);
void FormSlideLeft(Window w);
void FormSlideRight(Window w);

// Controls.
void SetText(Window w, std::u16string_view text);
std::u16string GetText(Window w);
std::u16string GetListText(Window list);
void ClickButton(Window w);
void ClickIcon(Window w);
// ClickIcon, giving false when the button's press or release did not get
// through (stopping at the first that did not).
bool TryClickIcon(Window w);
// ClickButton, the space posted instead when the client does not take it
// now: a box answered so goes once a hung client wakes.
void PressButton(Window w);

// The user's window keeps the front while an operation drives the client. A
// box the client shows in answer activates itself, and when it goes the
// client's main window is activated in its place; Windows usually refuses a
// program in the background the foreground, Wine does not, and there the
// client's window is then drawn over a topmost window and takes the keys
// (F10 opened the client's menu). Made when an operation begins, it gives
// the foreground back at the operation's end to the window that had it,
// when a window of the client has it then (and only then: a user who went
// to another program meanwhile stays there).
class ForegroundKept {
 public:
  ForegroundKept();
  ForegroundKept(const ForegroundKept&) = delete;
  ForegroundKept& operator=(const ForegroundKept&) = delete;
  ~ForegroundKept();

 private:
  Window was_;
};

// Where the user is in the client: the control with the client's keyboard
// focus (the room's input line, say) and the client's window in front (the
// user's own, say), noted before an operation opens windows of the client
// and put back when it ends, once those have gone: the focus given back to
// that control (its MDI window made the active one again when another took
// its place) and the window raised again. Nothing is done while the client
// does not answer, and nothing when the user's control or window has gone.
// Then the foreground goes back to the user's window, as ForegroundKept
// gives it (after the focus: giving the client its focus back may activate
// its frame). Every operation that opens and closes windows of the client
// holds one.
class UserPlace {
 public:
  UserPlace();
  ~UserPlace();
  UserPlace(const UserPlace&) = delete;
  UserPlace& operator=(const UserPlace&) = delete;

 private:
  bool GiveFocusBack() const;
  const ForegroundKept foreground_;  // destroyed after the destructor's body
  Window frame_, focus_, front_;
};

// A wait for a window the client opens in answer to an action takes only a
// window its own action brought: the matching windows are noted before the
// action, and afterwards only a matching window that was not among them and
// belongs to the client (the process of the client's main window) is taken.
// The user's own windows of the same kind are never typed into, clicked,
// read as the answer, or closed.
class NewWindow {
 public:
  // Calls its argument with every matching window, in search order.
  using Lister = std::function<void(const std::function<void(Window)>&)>;
  explicit NewWindow(Lister list);  // notes the matching windows there now
  // Notes every window `list` gives, but finds only one for which `is`
  // holds (which member's, which mail's it is): a window noted stays noted
  // even when its identity cannot be read as the action is taken (a hung
  // client answers no read) or reads otherwise later.
  NewWindow(Lister list, std::function<bool(Window)> is);
  // The first matching window that was not noted and is the client's, or 0;
  // with `accept`, the first of those that it accepts too (windows it
  // refuses are passed over, untouched).
  Window Find() const;
  Window Find(const std::function<bool(Window)>& accept) const;
  bool WasThere(Window w) const;
  // The windows of either, each as new as its own notes say: for an action
  // that may be answered one way or the other.
  static NewWindow Either(const NewWindow& a, const NewWindow& b);
  // Whether w still exists and belongs to the client: looked at again right
  // before typing into, clicking or closing a window found earlier.
  static bool IsClients(Window w);
  // Closes (posts WM_CLOSE to) a window found earlier, when it is still
  // there and still the client's: looked at again first.
  static void Close(Window w);

 private:
  NewWindow() = default;
  Lister list_;  // what Find looks through, `is` applied
  std::vector<Window> before_;
};

// What an action may still bring once a client that stopped answering wakes.
// An operation that gave up on a hung client returns at once; the window
// its action asked for (a pop-up menu, a window being made, a box) may open
// when the client handles what is in its queue. Such a window is watched
// for on this thread, from its event dispatch (a timer), and dismissed as
// soon as it shows: the first window `windows` finds that `dismiss` acts on
// (it gives false while the window is not ready for it, say a box still
// without its button). The watch ends once it acted, once the client's main
// window has gone, `grace` seconds after the client answered again, or at
// the user's first keyboard or mouse input after that answer: a window
// that comes then may be the user's own, and is left alone.
// `kind` names the watch for SettleLateWindows: the operation that set it
// ("GetProfile"), or the class watched for ("#32768", pop-up menus) where
// operations share it.
using Dismisser = std::function<bool(Window)>;
void DismissWhenItComes(std::u16string_view kind, NewWindow windows, Dismisser dismiss, double grace);
// Dismissers: WM_CLOSE posted (NewWindow::Close); Escape pressed on a pop-up
// menu (posted key down and up); "&No" pressed on an "America Online" box
// (posted space to the button: false while the box has none).
bool PostClose(Window w);
bool PostEscape(Window menu);
bool PostNo(Window box);
// After a wait for the window an action opens ended without it: the window
// found now is dismissed (posted, so a hung client does it as it wakes);
// one that has not come yet is watched for (DismissWhenItComes within
// Bounds().window) while the client is hung, or always when the action is
// known to have been taken and its answer may merely be late.
enum class Late { WhileHung, Always };
void DismissBrought(std::u16string_view kind, const NewWindow& windows, const Dismisser& dismiss = PostClose,
                    Late late = Late::WhileHung);
// The watches still running; and a wait (dispatching events, at most
// `limit`) until none of `kind` runs: an operation that opens windows of a
// watched kind first lets the late one be dismissed, so it never takes it
// for its own. False when one still runs (the client is still hung, say).
std::size_t LateWindowsWatched();
bool SettleLateWindows(std::u16string_view kind, double limit);

// Listers: AOL Child windows of the MDIClient with this caption, or for
// which `test` holds; top-level windows of a class (and caption); the
// client's "America Online" boxes; visible pop-up menus (#32768) of the
// thread that made `owner`.
NewWindow::Lister ChildrenCaptioned(std::u16string_view caption);
NewWindow::Lister ChildrenWhere(std::function<bool(Window)> test);
NewWindow::Lister TopWindows(std::u16string_view cls, std::optional<std::u16string_view> caption = std::nullopt);
NewWindow::Lister AolBoxes();
NewWindow::Lister PopupMenusOf(Window owner);

}  // namespace corvix::aol
