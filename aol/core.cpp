#include "aol/core.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/messages.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {
bool HasChild(Window w, std::u16string_view c) { return FirstChild(w, c) != 0; }
}  // namespace

namespace {
// A room's transcript (its first RICHCNTL) when w is a chat room: a
// RICHCNTL, an _AOL_Listbox, an _AOL_Icon and an _AOL_Static child; else 0.
Window RoomTranscript(Window w) {
  const Window transcript = FirstChild(w, cls::RichCntl);
  return transcript && HasChild(w, cls::Listbox) && HasChild(w, cls::Icon) && HasChild(w, cls::Static) ? transcript : 0;
}
Window InputLine(Window room, Window transcript) { return transcript ? FindChild(room, transcript, cls::RichCntl) : 0; }
}  // namespace

bool IsChatRoom(Window w) { return RoomTranscript(w) != 0; }

Window FindChatRoom() {
  // The first AOL Child that is a room; windows lacking any one of the four
  // children are passed over.
  return FindChildWhere(IsChatRoom);
}

void ChatSend(std::u16string_view text) { TryChatSend(text); }

bool TryChatSend(std::u16string_view text) {
  // The room and its transcript in one walk (the transcript looked up once).
  Window transcript = 0;
  const Window room = FindChildWhere([&](Window w) { return (transcript = RoomTranscript(w)) != 0; });
  // A line the input line did not take is not sent either.
  return TypeAndEnter(InputLine(room, transcript), text, {13});
}

bool TryChatSendIn(Window room, std::u16string_view text) {
  return TypeAndEnter(InputLine(room, FirstChild(room, cls::RichCntl)), text, {13});
}

RoomAtStart::RoomAtStart() : window_(FindChatRoom()), caption_(Caption(window_)) {}

bool RoomAtStart::Still() const {
  return window_ != 0 && FindChatRoom() == window_ && Caption(window_) == caption_;
}

void RunKeyword(std::u16string_view text) { TryRunKeyword(text); }

bool TryRunKeyword(std::u16string_view text) { return TypeAndEnter(FindKeywordBox(), text, {32, 13}); }

bool TypeAndEnter(Window box, std::u16string_view text, std::initializer_list<unsigned> chars) {
  if (box == 0) return false;
  UserText kept(box, text);
  if (!TrySendText(box, WM_SETTEXT, 0, text)) return false;
  for (unsigned c : chars)
    if (!TrySend(box, WM_CHAR, c, 0)) return false;
  return true;
}

// ---- The user's unsent text.

UserText::UserText(Window box, std::u16string_view ours) : box_(box), ours_(FromAnsi(ToAnsi(ours))) {
  std::optional<std::u16string> now = TryReadText(box);
  if (!now || now->empty()) return;  // nothing of the user's (or no answer: nothing to keep)
  user_ = std::move(*now);
  kept_ = TrySend(box, EM_GETSEL, 0, 0, &selection_);
}

void UserText::Restore() {
  if (!kept_) return;
  kept_ = false;
  // Gone when the box is empty; still Corvix's when it begins with Corvix's
  // text (the keyword box holds the blank typed behind it). Anything else
  // is the user's new typing, which stays.
  const std::optional<std::u16string> now = TryReadText(box_);  // one message for a short text
  if (!now) return;
  if (!now->empty() && (ours_.empty() || now->compare(0, ours_.size(), ours_) != 0)) return;
  if (!TrySendText(box_, WM_SETTEXT, 0, user_)) return;
  // A new text leaves the caret at its start: set it again unless it was there.
  if (selection_ != 0) {
    const auto start = static_cast<WParam>(selection_ & 0xFFFF);
    const auto end = static_cast<LParam>((selection_ >> 16) & 0xFFFF);
    TrySend(box_, EM_SETSEL, start, end);
  }
}

bool SameScreenName(std::u16string_view a, std::u16string_view b) {
  auto key = [](std::u16string_view name) {
    std::u16string k;
    for (char16_t c : name)
      if (c != u' ') k += c;
    return text::LowerText(k);
  };
  return key(a) == key(b);
}

bool HasCaption(Window w, std::u16string_view caption) {
  return text::LowerText(Caption(w)) == text::LowerText(caption);
}

std::u16string GetUser() {
  static constexpr std::u16string_view kWelcome = u"Welcome, ";
  std::u16string name;
  FindChildWhere([&](Window w) {
    std::u16string caption = ReadText(w);
    if (caption.compare(0, kWelcome.size(), kWelcome) != 0) return false;
    // The name runs from behind "Welcome, " to the first "!"; without a "!"
    // the rest of the caption is taken.
    std::u16string rest = caption.substr(kWelcome.size());
    std::size_t bang = rest.find(u'!');
    name = bang == std::u16string::npos ? rest : rest.substr(0, bang);
    return true;
  });
  return name;
}

namespace {
// The time a pause has run, from the clock rounded half to even. Summed turn
// by turn, so that the clock starting again from 0 at midnight counts as the
// moment it is, a clock set back counts as no time, and pauses of more than
// half a day end too.
class PauseClock {
 public:
  PauseClock() : last_(Clock()), elapsed_(last_ - std::nearbyint(last_)) {}  // default rounding: half to even
  // The seconds left of a pause of `seconds` (0 or less: over).
  double Left(std::int32_t seconds) {
    const double now = Clock();
    double d = now - last_;
    last_ = now;
    if (d < -43200.0) d += 86400.0;  // past midnight
    else if (d < 0) d = 0;           // set back
    elapsed_ += d;
    return static_cast<double>(seconds) - elapsed_;
  }

 private:
  double last_;
  double elapsed_;
};
}  // namespace

void Pause(std::int32_t seconds) {
  PauseClock clock;
  for (;;) {
    DoEvents();
    const double left = clock.Left(seconds);
    if (left <= 0 || QuitRequested()) return;
    // Sleep on the message queue until the end or the next event.
    WaitForEvents(std::min(left, 0.25));
  }
}

bool PauseWatching(std::int32_t seconds, const std::function<bool()>& done) {
  PauseClock clock;
  const HangWatch watch;
  // The wait's own limit only backs up the pause's clock (a clock that
  // stands still): the pause ends by that clock, or by `done`.
  const bool over = WaitUntil([&] { return (done && done()) || clock.Left(seconds) <= 0; },
                              static_cast<double>(std::max<std::int32_t>(seconds, 0)) + 1.0);
  return over || !(watch.hit() || ClientHung() || QuitRequested());
}

void FormOnTop(Window w) { SetTopmost(w, true); }
void FormNotOnTop(Window w) { SetTopmost(w, false); }
void ShowWin(Window w) { ShowWindowCmd(w, SW_SHOW); }
void HideWin(Window w) { ShowWindowCmd(w, SW_HIDE); }
void CloseWin(Window w) { Post(w, WM_CLOSE, 0, 0); }

void FormDrag(Window w) {
  ReleaseMouseCapture();
  Send(w, WM_SYSCOMMAND, 0xF012, 0);
}

namespace {
// The coordinate a slide moves: the window's top or its left edge.
enum class Axis { Vertical, Horizontal };

// Moves one coordinate of the window (in twips) by `step` until `stop` holds;
// at least one step is always made. A window the platform will not move
// (held by a window manager, say) would never meet the stop test, so the
// steps are bounded too.
template <typename Stop>
void Slide(Window w, Axis axis, double step, Stop stop) {
  if (w == 0) return;
  const bool vertical = axis == Axis::Vertical;
  const double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  for (int steps = 0; steps < 2000; ++steps) {
    DoEvents();
    if (!IsWindow(w)) return;
    Rect r = WindowRect(w);
    double coord = vertical ? r.top * ty : r.left * tx;
    coord = std::floor(coord) + step;
    long px = std::lround(coord / (vertical ? ty : tx));
    if (vertical) MoveWindowTo(w, r.left, px);
    else MoveWindowTo(w, px, r.top);
    double width = (r.right - r.left) * tx;
    if (stop(coord, width)) return;
  }
}
}  // namespace

void FormSlideDown(Window w) { Slide(w, Axis::Vertical, 300, [](double top, double) { return top > 7200; }); }
void FormSlideUp(Window w) {
  Slide(w, Axis::Vertical, -300, [](double top, double width) { return top < -width; });
}
void FormSlideLeft(Window w) {
  Slide(w, Axis::Horizontal, -300, [](double left, double width) { return left < -width; });
}
void FormSlideRight(Window w) {
  Slide(w, Axis::Horizontal, 300, [](double left, double) { return left > ScreenWidthTwips(); });
}

void SetText(Window w, std::u16string_view text) { SendText(w, WM_SETTEXT, 0, text); }

std::u16string GetText(Window w) { return ReadText(w); }

std::u16string GetListText(Window list) { return ReadListItem(list, 0, LB_GETTEXTLEN, LB_GETTEXT); }

void ClickButton(Window w) {
  Send(w, WM_KEYDOWN, VK_SPACE, 0);
  Send(w, WM_KEYUP, VK_SPACE, 0);
}

void ClickIcon(Window w) {
  Send(w, WM_LBUTTONDOWN, 0, 0);
  Send(w, WM_LBUTTONUP, 0, 0);
}

bool TryClickIcon(Window w) { return TrySend(w, WM_LBUTTONDOWN, 0, 0) && TrySend(w, WM_LBUTTONUP, 0, 0); }

// ---- Where the user is.

namespace {
// The MDI window (AOL Child) a control belongs to, 0 outside the client area.
Window MdiWindowOf(Window w, Window mdi) {
  for (Window p = ParentOf(w); w != 0 && mdi != 0; w = p, p = ParentOf(w))
    if (p == mdi) return w;
  return 0;
}
}  // namespace

UserPlace::UserPlace() : frame_(FindFrame()), focus_(FocusOfThread(frame_)), front_(FrontOfProcess(frame_)) {}

UserPlace::~UserPlace() {
  if (frame_ == 0 || !IsWindow(frame_) || ClientHung()) return;
  const bool refocus = focus_ != 0 && IsWindow(focus_) && FocusOfThread(frame_) != focus_;
  const bool raise = front_ != 0 && front_ != frame_ && IsWindow(front_) && IsVisible(front_);
  if (!refocus && !raise) return;
  // The focus messages go to the client at once: only to a client that
  // answers now. Its answer comes once it has done what was pending (under
  // Wine, activating its frame once a window of its own has gone).
  if (!TrySend(frame_, WM_NULL, 0, 0)) return;
  if (refocus && GiveFocusBack() && raise) {
    // Focus in another window activates the client's frame, which comes
    // forward a moment later under Wine (at once under Windows): the user's
    // window is raised once it has.
    WaitUntil([&] { return FrontOfProcess(frame_) == frame_; }, Bounds().frameForward, false);
  }
  if (raise && FrontOfProcess(frame_) != front_) RaiseWindow(front_);
}

bool UserPlace::GiveFocusBack() const {
  const Window mdi = FindMdiClient();
  const Window child = MdiWindowOf(focus_, mdi);
  if (child != 0 && MdiWindowOf(FocusOfThread(frame_), mdi) != child && !TrySend(mdi, WM_MDIACTIVATE, child, 0))
    return false;
  return GiveFocus(focus_);
}

void PressButton(Window w) {
  if (w == 0) return;
  if (TrySend(w, WM_KEYDOWN, VK_SPACE, 0) && TrySend(w, WM_KEYUP, VK_SPACE, 0)) return;
  Post(w, WM_KEYDOWN, VK_SPACE, 0);
  Post(w, WM_KEYUP, VK_SPACE, 0);
}

// ---- Windows brought by an action.

NewWindow::NewWindow(Lister list) : list_(std::move(list)) {
  list_([this](Window w) { before_.push_back(w); });
}

NewWindow::NewWindow(Lister list, std::function<bool(Window)> is) : NewWindow(list) {
  list_ = [list = std::move(list), is = std::move(is)](const std::function<void(Window)>& each) {
    list([&](Window w) {
      if (is(w)) each(w);
    });
  };
}

NewWindow NewWindow::Either(const NewWindow& a, const NewWindow& b) {
  NewWindow both;
  both.list_ = [la = a.list_, lb = b.list_](const std::function<void(Window)>& each) {
    la(each);
    lb(each);
  };
  both.before_ = a.before_;
  both.before_.insert(both.before_.end(), b.before_.begin(), b.before_.end());
  return both;
}

bool NewWindow::WasThere(Window w) const { return std::find(before_.begin(), before_.end(), w) != before_.end(); }

Window NewWindow::Find() const { return Find(nullptr); }

Window NewWindow::Find(const std::function<bool(Window)>& accept) const {
  const std::uint32_t client = WindowProcessId(FindFrame());
  Window found = 0;
  if (client == 0) return 0;
  list_([&](Window w) {
    if (found == 0 && !WasThere(w) && WindowProcessId(w) == client && (!accept || accept(w))) found = w;
  });
  return found;
}

bool NewWindow::IsClients(Window w) {
  if (!IsWindow(w)) return false;
  const std::uint32_t client = WindowProcessId(FindFrame());
  return client != 0 && WindowProcessId(w) == client;
}

void NewWindow::Close(Window w) {
  if (IsClients(w)) Post(w, WM_CLOSE, 0, 0);
}

ForegroundKept::ForegroundKept() : was_(ForegroundWindow()) {}

ForegroundKept::~ForegroundKept() {
  const Window now = ForegroundWindow();
  if (now == was_ || !IsWindow(was_) || !IsVisible(was_) || NewWindow::IsClients(was_)) return;
  if (NewWindow::IsClients(now)) BringToForeground(was_);
}

// ---- Windows a hung client may still open.

namespace {

// When the client answered again, and the user's input up to then.
struct Wake {
  double at = -1;  // Monotonic(); < 0 until the answer
  std::uint32_t input = 0;
};

struct LateWatch {
  std::u16string kind;
  NewWindow windows;
  Dismisser dismiss;
  double grace;
  Window client;               // the client's main window: asked when it answers again
  std::shared_ptr<Wake> woke;  // set from the answer, on this thread
  bool asked = false;
};

std::vector<LateWatch>& Watches() {
  static std::vector<LateWatch> watches;
  return watches;
}

bool g_watching = false;  // the timer runs

// One look at every watch: a window that came is dismissed, a watch whose
// time is over ends. Nothing here waits on a hung client: the searches ask
// it nothing (a lister that checks a new window's identity reads a text,
// bounded, and a client is not hung once it makes windows again), the
// dismissals are posted, and its answer is asked for without waiting.
// Once the user gives any input after the client answered again, a window
// that comes may be one the user opened: the watch ends, without looking.
// (Input given while the client hung is handled after Corvix's posted
// action, so the window that action brings still comes first.)
bool LookOnce() {
  auto& watches = Watches();
  for (std::size_t i = 0; i < watches.size();) {
    LateWatch& w = watches[i];
    const Wake& woke = *w.woke;
    bool over = !IsWindow(w.client) || (woke.at >= 0 && UserInputMark() != woke.input);
    if (!over) {
      const Window found = w.windows.Find();
      over = found != 0 && w.dismiss(found);
    }
    if (!over && woke.at < 0 && !w.asked) {
      w.asked = true;
      auto note = [at = w.woke] { *at = {Monotonic(), UserInputMark()}; };
      if (!AskWithoutWaiting(w.client, note)) note();
    }
    if (!over && woke.at >= 0 && Monotonic() - woke.at > w.grace) over = true;
    if (over) watches.erase(watches.begin() + static_cast<std::ptrdiff_t>(i));
    else ++i;
  }
  g_watching = !watches.empty();
  return g_watching;
}

// The timer's call. A look that fails (out of memory) ends every watch
// rather than leave them pending with no timer to end them.
bool LookForLateWindows() {
  try {
    return LookOnce();
  } catch (...) {
    Watches().clear();
    g_watching = false;
    return false;
  }
}

}  // namespace

void DismissWhenItComes(std::u16string_view kind, NewWindow windows, Dismisser dismiss, double grace) {
  const Window client = FindFrame();
  if (client == 0) return;
  Watches().push_back({std::u16string(kind), std::move(windows), std::move(dismiss), grace, client, std::make_shared<Wake>()});
  if (!g_watching) {
    g_watching = Every(std::max(Bounds().pollStep, 0.01), LookForLateWindows);
    if (!g_watching) Watches().clear();  // no timer to run them
  }
}

bool PostClose(Window w) {
  NewWindow::Close(w);
  return true;
}

bool PostEscape(Window menu) {
  if (!NewWindow::IsClients(menu)) return true;
  Post(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  Post(menu, WM_KEYUP, VK_ESCAPE, 0);
  return true;
}

bool PostNo(Window box) {
  const Window no = FindChildCaption(box, 0, cls::Button, u"&No");
  if (no == 0) return !IsWindow(box);
  if (!NewWindow::IsClients(no)) return true;
  Post(no, WM_KEYDOWN, VK_SPACE, 0);
  Post(no, WM_KEYUP, VK_SPACE, 0);
  return true;
}

void DismissBrought(std::u16string_view kind, const NewWindow& windows, const Dismisser& dismiss, Late late) {
  const Window found = windows.Find();
  if (found != 0 && dismiss(found)) return;
  if (late == Late::Always || ClientHung()) DismissWhenItComes(kind, windows, dismiss, Bounds().window);
}

std::size_t LateWindowsWatched() { return Watches().size(); }

bool SettleLateWindows(std::u16string_view kind, double limit) {
  auto pending = [kind] {
    return std::any_of(Watches().begin(), Watches().end(), [&](const LateWatch& w) { return w.kind == kind; });
  };
  return !pending() || WaitUntil([&] { return !pending(); }, limit);
}

NewWindow::Lister ChildrenCaptioned(std::u16string_view caption) {
  return [caption = std::u16string(caption)](const std::function<void(Window)>& each) {
    const Window mdi = FindMdiClient();
    for (Window w = FindChildCaption(mdi, 0, cls::Child, caption); w != 0;
         w = FindChildCaption(mdi, w, cls::Child, caption))
      each(w);
  };
}

NewWindow::Lister ChildrenWhere(std::function<bool(Window)> test) {
  return [test = std::move(test)](const std::function<void(Window)>& each) {
    FindChildWhere([&](Window w) {
      if (test(w)) each(w);
      return false;
    });
  };
}

NewWindow::Lister TopWindows(std::u16string_view cls, std::optional<std::u16string_view> caption) {
  std::optional<std::u16string> cap;
  if (caption) cap = std::u16string(*caption);
  return [c = std::u16string(cls), cap](const std::function<void(Window)>& each) {
    std::optional<std::u16string_view> view;
    if (cap) view = *cap;
    for (Window w = FindTopAfter(0, c, view); w != 0; w = FindTopAfter(w, c, view)) each(w);
  };
}

NewWindow::Lister AolBoxes() { return TopWindows(cls::Dialog, kAolBoxCaption); }

NewWindow::Lister PopupMenusOf(Window owner) {
  const std::uint32_t thread = WindowThreadId(owner);
  return [thread](const std::function<void(Window)>& each) {
    // Only visible menus count: the platform may keep a hidden menu window
    // and show it again for the next menu.
    for (Window w = FindTopAfter(0, cls::PopupMenu); w != 0; w = FindTopAfter(w, cls::PopupMenu))
      if (IsVisible(w) && WindowThreadId(w) == thread) each(w);
  };
}

}  // namespace corvix::aol
