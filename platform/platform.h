// The thin layer over user32/kernel32. Everything else in Corvix talks to the
// platform only through this header; it does not include windows.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvix::platform {

using Window = std::uintptr_t;  // a window handle; 0 means no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// ---- Text at the boundary: UTF-16 inside, the ANSI code page (CP_ACP) outside.
// A character the code page lacks becomes the code page's default character
// ("?"), never a best-fit look-alike (so a fullwidth solidus or asterisk, say,
// never turns into a path separator or a wildcard). `lossy`, when given, is
// set to whether any character was replaced so.
std::string ToAnsi(std::u16string_view text);
std::string ToAnsi(std::u16string_view text, bool* lossy);
// The code page's bytes when they hold `text` exactly, else nothing.
std::optional<std::string> ToAnsiExact(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

// ---- Window searches (FindWindowA / FindWindowExA).
// Class names and captions match the way the platform matches them (without
// regard to letter case; captions whole).
Window FindTop(std::u16string_view cls);                                   // any caption
Window FindTopCaption(std::u16string_view cls, std::u16string_view caption);
// The first direct child of `parent` of class `cls` behind `after` (0: from the
// start of the child list). A search from parent 0 finds nothing: it never
// turns into a search of the top-level windows.
Window FindChild(Window parent, Window after, std::u16string_view cls);
Window FindChildCaption(Window parent, Window after, std::u16string_view cls,
                        std::u16string_view caption);
inline Window FirstChild(Window parent, std::u16string_view cls) { return FindChild(parent, 0, cls); }
// The k-th child (k from 1) of class `cls` in child order, 0 when there are fewer.
Window NthChild(Window parent, std::u16string_view cls, int k);
// Calls f for each direct child of `parent` of class `cls`, in child order,
// until f returns true; returns that child, or 0.
Window FindChildIf(Window parent, std::u16string_view cls, const std::function<bool(Window)>& f);

// The next top-level window behind `after` (0: from the first) of class
// `cls` and, when given, of this caption (FindWindowExA on the desktop).
Window FindTopAfter(Window after, std::u16string_view cls,
                    std::optional<std::u16string_view> caption = std::nullopt);

bool IsWindow(Window w);
// The window's parent (GetAncestor GA_PARENT): for a child window the one it
// is a child of; 0 for a top-level window or none.
Window ParentOf(Window w);
bool IsVisible(Window w);  // IsWindowVisible
// A window's caption as the platform keeps it (GetWindowTextW, its first 511
// characters): for another
// process's window with a caption this sends it no message, so it costs the
// client nothing and cannot wait on it. A control's text is ReadText's.
std::u16string Caption(Window w);
// A window's text as the platform keeps it, whole (InternalGetWindowText):
// never a message, even to this process's windows, so it costs the window's
// thread nothing and cannot wait on it. It is what WM_GETTEXT answers for a
// window whose procedure leaves its text to the platform; a class that keeps
// its own text (an edit control) answers otherwise. Converted as the
// client's 8-bit text reads, as ReadText's.
std::u16string KeptText(Window w);
std::u16string KeptText(Window w, std::size_t most);  // no further than `most` characters
// The atom of a window's class (GetClassWord GCW_ATOM): one name each while
// the class is registered, cheaper to ask than the name. 0 for no window.
std::uint16_t ClassAtom(Window w);
std::uint32_t WindowProcessId(Window w);  // GetWindowThreadProcessId, 0 for no window
std::uint32_t WindowThreadId(Window w);   // the thread that made the window, 0 for no window

// ---- Messages. Sending or posting to window 0 reaches nothing (Send gives 0,
// Post gives false).
//
// Every send to another thread's window is bounded: SendMessageTimeout
// within Bounds().send. A send that times
// out marks the receiver's thread hung; while it is so marked, each further
// send to it first asks WM_NULL within Bounds().alive (aborted at once when
// the platform already calls the receiver hung) and fails when that gets no
// answer either, so a hung client costs one bound, not one per
// message. The first answer clears the mark. Sends to the calling thread's
// own windows are direct calls, as SendMessage makes them.
//
// TrySend gives false when the message did not get through (no window, a
// window gone, a hung or timed-out receiver), with *result left 0.
bool TrySend(Window w, unsigned msg, WParam wp = 0, LParam lp = 0, LResult* result = nullptr);
// The result, or 0 when the message did not get through.
LResult Send(Window w, unsigned msg, WParam wp = 0, LParam lp = 0);
bool Post(Window w, unsigned msg, WParam wp = 0, LParam lp = 0);
// Sends `msg` with lParam pointing at the text converted to the code page
// (zero-terminated): WM_SETTEXT and the like. TrySendText as TrySend.
LResult SendText(Window w, unsigned msg, WParam wp, std::u16string_view text);
bool TrySendText(Window w, unsigned msg, WParam wp, std::u16string_view text, LResult* result = nullptr);
// Sends since the program started that found their receiver hung (timed out,
// or refused because it was still marked hung and did not answer WM_NULL).
std::uint64_t HungSends();
// True while a receiver marked hung still does not answer WM_NULL (each
// marked thread is asked once per call, within Bounds().alive); false at once
// when none is marked.
bool ClientHung();
// Notes HungSends() when made; hit() tells whether a send found its receiver
// hung since. Operations use it to stop at their first such send.
class HangWatch {
 public:
  HangWatch() : mark_(HungSends()) {}
  bool hit() const { return HungSends() != mark_; }

 private:
  std::uint64_t mark_;
};
// WM_GETTEXTLENGTH, then WM_GETTEXT with wParam length + 1, both the wide
// requests (one bounded send each); the text read back, converted as the
// client's 8-bit text reads; empty when a message did not get through.
std::u16string ReadText(Window w);
// A window's text by the wide WM_GETTEXT alone, each request one bounded
// send: first into a small buffer, so a short text costs one message (for
// reading many windows, as the spy does). Nothing when a message did not
// get through.
std::optional<std::u16string> TryReadText(Window w);
// As TryReadText, but read no further than `most` characters: a text that
// fills them comes back cut there (read one more to tell).
std::optional<std::u16string> TryReadText(Window w, std::size_t most);
// A list item's text by the wide form of `textMsg` (LB_GETTEXT /
// CB_GETLBTEXT). Another process's list gets that one request, into a
// buffer with room for the longest item believed: Wine asks the item's
// length itself before handing the request over (one round trip no caller
// can spare), so no length request of our own goes with it. The system's
// own lists (and a read nested in another) are asked the length by
// `lenMsg` (LB_GETTEXTLEN / CB_GETLBTEXTLEN) first, and the buffer fits it.
// The text is returned as the client's 8-bit text would read: wide text
// converted to the code page and back.
std::u16string ReadListItem(Window list, WParam index, unsigned lenMsg, unsigned textMsg);

// ---- The system's own windows.
void SetTopmost(Window w, bool topmost);  // SetWindowPos HWND_TOPMOST / HWND_NOTOPMOST, NOMOVE|NOSIZE
void ShowWindowCmd(Window w, int cmd);    // ShowWindow
Window ForegroundWindow();                // GetForegroundWindow, 0 for none
void BringToForeground(Window w);         // SetForegroundWindow
void ReleaseMouseCapture();               // ReleaseCapture
struct Point { long x = 0, y = 0; };
Point CursorPos();                        // GetCursorPos
void SetCursor(Point p);                  // SetCursorPos
// Screen size in twips (pixels x 1440 / logical DPI), as the forms toolkit gives it.
double ScreenWidthTwips();
double ScreenHeightTwips();
double TwipsPerPixelX();
double TwipsPerPixelY();

// ---- The keyboard focus and the front of another program's windows.
// The window with the keyboard focus among those of the thread that made
// `w` (GetGUIThreadInfo), 0 when none or unknown. Asks the thread nothing.
Window FocusOfThread(Window w);
// Gives the keyboard focus to `control`, a window of another thread, with
// that thread's input attached to this one's for the moment (SetFocus). The
// focus messages go to the thread at once: the caller makes sure it answers.
bool GiveFocus(Window control);
// The first visible top-level window in the z-order that belongs to the
// process of `w` (the one in front of its others), 0 when none.
Window FrontOfProcess(Window w);
// Raises w to the top of the z-order without activating it; the request is
// posted to its thread (SWP_ASYNCWINDOWPOS), so a busy one cannot hold us.
void RaiseWindow(Window w);

// ---- Events, clock, waits.
// Dispatches every pending window event of the thread (DoEvents). A WM_QUIT
// taken off the queue is remembered (QuitRequested) and not dispatched. Keys
// pass through their window's dialog manager (IsDialogMessage) first.
void DoEvents();
bool QuitRequested();
int QuitCode();
// Seconds since local midnight, with fractions (milliseconds). A test may
// replace the clock; nullptr restores the real one.
double Clock();
void SetClockForTest(std::function<double()> clock);
// Sleeps until a message arrives for the thread or `seconds` have passed
// (MsgWaitForMultipleObjectsEx); dispatches nothing itself.
void WaitForEvents(double seconds);
// Monotonic seconds for measuring bounds (not the wall clock).
double Monotonic();

// Calls `f` every `seconds` on this thread, from its event dispatch (a
// thread timer: it runs while the thread dispatches events, in DoEvents, a
// wait or a message loop), until `f` returns false or throws (nothing
// leaves the timer's call: it may come from a host program's message loop).
// False, and `f` never runs, when no timer could be made.
bool Every(double seconds, std::function<bool()> f);
// Asks w's thread WM_NULL without waiting for the answer
// (SendMessageCallback): `answered` runs on this thread, from its event
// dispatch, once that thread has taken the message (a hung one: once it
// wakes); what it throws goes no further. False, and `answered` never
// runs, when w could not be asked.
bool AskWithoutWaiting(Window w, std::function<void()> answered);
// A mark of the user's last keyboard or mouse input, anywhere on the
// desktop (GetLastInputInfo): it changes with each input the user gives,
// and not with the messages a program posts or sends.
std::uint32_t UserInputMark();

// The bounds of every wait on the client, in seconds; one place, sensible
// defaults, callers may change them (tests shorten them).
struct WaitBounds {
  double window = 5.0;     // a client window, child or message box to appear or go
  double text = 5.0;       // a text to be filled in (message box, view, modal)
  double popupMenu = 3.0;  // the toolbar pop-up menu
  double clickLoop = 10.0; // loops that click once a second until something comes
  double pollStep = 0.015; // longest sleep between two turns of a wait (a message or a new
                           // window of the client ends it sooner)
  double listChange = 1.0; // a list to change after a removal click
  std::int32_t listItems = 100000;  // items of a client's list taken into account
  double send = 5.0;       // one message sent to the client to be handled (a live client
                           // may be busy for seconds; the platform calls it hung after 5)
  double alive = 0.1;      // a client marked hung to answer WM_NULL
  double frameForward = 0.5;  // the client's frame to come forward once given the focus back
                              // (a moment later under Wine, more on a loaded machine; at once
                              // under Windows)
  // clickLoop as a number of turns of one click and a one-second pause (at
  // least one), so a test clock that shortens the pauses shortens the loops.
  int ClickTurns() const;
};
WaitBounds& Bounds();

// Waits until `done` gives true: each turn dispatches pending events (when
// `dispatch` is set), then calls `done`; between turns it sleeps on the
// message queue for at most Bounds().pollStep, woken at once by a message
// for the thread and, through a WinEvent hook held while it sleeps, by the
// client (the process of the window watched, below) making a window. A
// wait that dispatches nothing sleeps plainly for the step. Gives false when `limit`
// seconds pass first (or a quit was requested), and at once when the client
// is hung: when ClientHung() holds as the wait begins, or when a send made
// during the wait found its receiver hung. A wait that sends nothing watches
// the client too: the last window of another thread that a message was sent
// or posted to before the wait (or another top-level window of its thread,
// once it has gone) is asked WM_NULL, within Bounds().alive, after a turn
// whose look found nothing, at most once per Bounds().alive; once it has not
// answered for Bounds().send it is marked hung and the wait ends.
bool WaitUntil(const std::function<bool()>& done, double limit, bool dispatch = true);

}  // namespace corvix::platform

namespace corvix::platform {
// Position of one of the system's own windows on the screen, in pixels.
struct Rect { long left = 0, top = 0, right = 0, bottom = 0; };
Rect WindowRect(Window w);                 // GetWindowRect
void MoveWindowTo(Window w, long x, long y);  // SetWindowPos, size and z-order kept
}  // namespace corvix::platform
