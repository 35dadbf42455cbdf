// user32/kernel32 implementation of the platform layer.
#include <windows.h>

#include "platform/platform.h"
#include "platform/gdi.h"
#include "platform/handles.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace corvix::platform {
namespace {


bool g_quit = false;
int g_quitCode = 0;
std::function<double()> g_testClock;

}  // namespace

namespace {

// The code page's bytes for `text`, never a best-fit look-alike: a character
// the code page lacks becomes its default character. `lossy`, when given,
// tells whether any character did. A code page that is UTF-8 takes neither the
// flag nor the used-default report, so there a lone surrogate is the only loss.
std::string Narrow(std::u16string_view text, bool* lossy) {
  if (lossy) *lossy = false;
  if (text.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  const int len = static_cast<int>(text.size());
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  int n = WideCharToMultiByte(CP_ACP, flags, src, len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) n = WideCharToMultiByte(CP_ACP, flags, src, len, out.data(), n, nullptr, used);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  if (lossy) {
    // The used-default report misses nothing the code page lacks, but a
    // conversion back is the plain proof that the bytes hold the text exactly.
    *lossy = usedDefault || n <= 0 || FromAnsi(out) != text;
  }
  return out;
}

}  // namespace

std::string ToAnsi(std::u16string_view text) { return Narrow(text, nullptr); }

std::string ToAnsi(std::u16string_view text, bool* lossy) { return Narrow(text, lossy); }

std::optional<std::string> ToAnsiExact(std::u16string_view text) {
  bool lossy = false;
  std::string out = Narrow(text, &lossy);
  if (lossy) return std::nullopt;
  return out;
}

std::u16string FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

Window FindTop(std::u16string_view cls) {
  std::string c = ToAnsi(cls);
  return WindowOf(FindWindowA(c.c_str(), nullptr));
}

Window FindTopCaption(std::u16string_view cls, std::u16string_view caption) {
  std::string c = ToAnsi(cls), t = ToAnsi(caption);
  return WindowOf(FindWindowA(c.empty() ? nullptr : c.c_str(), t.c_str()));
}

Window FindChild(Window parent, Window after, std::u16string_view cls) {
  if (parent == 0) return 0;  // FindWindowExA(NULL, ...) would search the top-level windows
  std::string c = ToAnsi(cls);
  return WindowOf(FindWindowExA(HwndOf(parent), HwndOf(after), c.c_str(), nullptr));
}

Window FindChildCaption(Window parent, Window after, std::u16string_view cls, std::u16string_view caption) {
  if (parent == 0) return 0;
  std::string c = ToAnsi(cls), t = ToAnsi(caption);
  return WindowOf(FindWindowExA(HwndOf(parent), HwndOf(after), c.empty() ? nullptr : c.c_str(), t.c_str()));
}

Window NthChild(Window parent, std::u16string_view cls, int k) {
  if (parent == 0 || k < 1) return 0;
  std::string c = ToAnsi(cls);
  HWND h = nullptr;
  for (int i = 0; i < k; ++i) {
    h = FindWindowExA(HwndOf(parent), h, c.c_str(), nullptr);
    if (!h) return 0;
  }
  return WindowOf(h);
}

Window FindChildIf(Window parent, std::u16string_view cls, const std::function<bool(Window)>& f) {
  if (parent == 0) return 0;
  std::string c = ToAnsi(cls);
  for (HWND h = FindWindowExA(HwndOf(parent), nullptr, c.c_str(), nullptr); h;
       h = FindWindowExA(HwndOf(parent), h, c.c_str(), nullptr)) {
    if (f(WindowOf(h))) return WindowOf(h);
  }
  return 0;
}

Window FindTopAfter(Window after, std::u16string_view cls, std::optional<std::u16string_view> caption) {
  std::string c = ToAnsi(cls), t = caption ? ToAnsi(*caption) : std::string();
  return WindowOf(FindWindowExA(nullptr, HwndOf(after), c.empty() ? nullptr : c.c_str(), caption ? t.c_str() : nullptr));
}

bool IsWindow(Window w) { return w != 0 && ::IsWindow(HwndOf(w)); }
Window ParentOf(Window w) {
  if (w == 0) return 0;
  HWND p = GetAncestor(HwndOf(w), GA_PARENT);
  return p == GetDesktopWindow() ? 0 : WindowOf(p);
}

bool IsVisible(Window w) { return w != 0 && IsWindowVisible(HwndOf(w)); }

std::u16string Caption(Window w) {
  if (w == 0) return {};
  wchar_t buf[512];
  const int n = GetWindowTextW(HwndOf(w), buf, 512);
  return std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<size_t>(std::max(n, 0)));
}

std::uint16_t ClassAtom(Window w) { return w == 0 ? 0 : GetClassWord(HwndOf(w), GCW_ATOM); }

std::uint32_t WindowProcessId(Window w) {
  if (w == 0) return 0;
  DWORD pid = 0;
  GetWindowThreadProcessId(HwndOf(w), &pid);
  return pid;
}

std::uint32_t WindowThreadId(Window w) {
  return w == 0 ? 0 : GetWindowThreadProcessId(HwndOf(w), nullptr);
}

namespace {

// Threads whose last send timed out, each with a window to ask WM_NULL.
struct HungThread {
  DWORD thread;
  HWND probe;
};
std::vector<HungThread> g_hung;
std::uint64_t g_hungSends = 0;
// The last window a message was sent or posted to: the client an operation
// drives, whose waits watch it (see WaitUntil). Only the handle is kept, so
// the path of every message asks nothing more of the platform.
HWND g_lastReceiver = nullptr;
// The thread of the last receiver when it was posted to: a window posted to
// may be gone before the wait that follows begins (a pop-up menu handed its
// last key), and its thread is still the client to watch. A post's receiver
// is looked up at once, as posts are few and go to such windows.
DWORD g_lastPostedThread = 0;
DWORD g_lastPostedProcess = 0;
// A client thread that did not answer a wait's WM_NULL, from `since` on,
// last asked at `asked` (Monotonic): a wait that follows soon after goes on
// counting that silence, so a loop of short waits (a click loop's pauses)
// notices a hang as one long wait does. Any answer ends it.
struct Silence {
  DWORD thread = 0;
  double since = -1, asked = 0;
};
Silence g_silence;

DWORD Ms(double seconds) { return static_cast<DWORD>(std::clamp(seconds * 1000.0, 1.0, 3600000.0)); }

// Whether the receiver answers WM_NULL within Bounds().alive.
bool Answers(HWND h) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, Ms(Bounds().alive), &ignored) != 0;
}

void MarkHung(DWORD thread, HWND probe) {
  g_silence = {};  // the mark takes over
  if (std::none_of(g_hung.begin(), g_hung.end(), [&](const HungThread& t) { return t.thread == thread; }))
    g_hung.push_back({thread, probe});
  ++g_hungSends;
}

void Unmark(DWORD thread) {
  g_hung.erase(std::remove_if(g_hung.begin(), g_hung.end(), [&](const HungThread& t) { return t.thread == thread; }),
               g_hung.end());
}

// The one place that sends. SendMessageTimeout calls the window procedure
// of the calling thread's own windows directly, unbounded, as SendMessage
// does; for other threads' windows it waits at most the bound. The
// receiver's thread is looked up only while some thread is marked hung, or
// to mark one: the common path costs no more than SendMessage.
bool SendBounded(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool wide, LResult* result) {
  if (result) *result = 0;
  if (!h) return false;
  g_lastReceiver = h;
  g_lastPostedThread = 0;
  if (!g_hung.empty()) {
    const DWORD thread = GetWindowThreadProcessId(h, nullptr);
    auto marked = std::find_if(g_hung.begin(), g_hung.end(), [&](const HungThread& t) { return t.thread == thread; });
    if (marked != g_hung.end()) {
      if (!Answers(h)) {
        if (!::IsWindow(h)) return false;  // gone meanwhile, not hung
        ++g_hungSends;
        return false;
      }
      Unmark(thread);
    }
  }
  DWORD_PTR r = 0;
  const DWORD ms = Ms(Bounds().send);
  auto send = [&](UINT flags) {
    return wide ? SendMessageTimeoutW(h, msg, wp, lp, flags, ms, &r) : SendMessageTimeoutA(h, msg, wp, lp, flags, ms, &r);
  };
  // Not aborted as "hung" at once: Wine also calls a receiver hung that
  // merely slept on its queue a while before this message came (measured:
  // real chat lines were refused). Only a send that waited the whole bound
  // marks the receiver; the checks that follow are what fail fast.
  LRESULT ok = send(SMTO_NORMAL);
  if (ok) {
    if (result) *result = static_cast<LResult>(r);
    if (g_silence.since >= 0 && GetWindowThreadProcessId(h, nullptr) == g_silence.thread) g_silence = {};
    return true;
  }
  const DWORD thread = GetWindowThreadProcessId(h, nullptr);
  if (thread == 0 || !::IsWindow(h)) return false;  // no window, or it went while the message waited
  MarkHung(thread, h);
  return false;
}


}  // namespace

std::uint64_t HungSends() { return g_hungSends; }

bool ClientHung() {
  for (std::size_t i = 0; i < g_hung.size();) {
    HungThread t = g_hung[i];
    if (!::IsWindow(t.probe) || Answers(t.probe)) {
      // Answered, or its window went (a client that ended answers nothing
      // and holds nothing up).
      Unmark(t.thread);
      continue;
    }
    ++i;
  }
  return !g_hung.empty();
}

bool TrySend(Window w, unsigned msg, WParam wp, LParam lp, LResult* result) {
  return SendBounded(HwndOf(w), msg, wp, lp, false, result);
}

LResult Send(Window w, unsigned msg, WParam wp, LParam lp) {
  LResult r = 0;
  TrySend(w, msg, wp, lp, &r);
  return r;
}

bool Post(Window w, unsigned msg, WParam wp, LParam lp) {
  if (w == 0) return false;
  g_lastReceiver = HwndOf(w);
  g_lastPostedThread = GetWindowThreadProcessId(HwndOf(w), &g_lastPostedProcess);
  return PostMessageA(HwndOf(w), msg, wp, lp) != 0;
}

bool TrySendText(Window w, unsigned msg, WParam wp, std::u16string_view text, LResult* result) {
  if (result) *result = 0;
  if (w == 0) return false;
  std::string a = ToAnsi(text);
  return SendBounded(HwndOf(w), msg, wp, reinterpret_cast<LPARAM>(a.c_str()), false, result);
}

LResult SendText(Window w, unsigned msg, WParam wp, std::u16string_view text) {
  LResult r = 0;
  TrySendText(w, msg, wp, text, &r);
  return r;
}

namespace {
// WM_GETTEXT (wide, each request one bounded send) into `room` characters;
// a text that fills the buffer may go on, so it is asked again with four
// times the room, up to `most`. The buffer grows with what really comes
// back rather than with a length claimed. Nothing when a request did not
// get through; else the text converted as the client's 8-bit text reads.
std::optional<std::u16string> GetTextGrowing(HWND h, LResult room, LResult most) {
  std::wstring buf;
  for (;;) {
    buf.assign(static_cast<size_t>(room) + 1, L'\0');
    LResult got = 0;
    if (!SendBounded(h, WM_GETTEXT, static_cast<WPARAM>(room) + 1, reinterpret_cast<LPARAM>(buf.data()), true, &got))
      return std::nullopt;
    const size_t len = std::min(static_cast<size_t>(room), buf.find(L'\0'));
    if (static_cast<LResult>(len) < room || room >= most) {
      buf.resize(len);
      break;
    }
    room = std::min(most, room * 4);
  }
  return FromAnsi(ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(buf.data()), buf.size())));
}

// A text beyond any real control's is read only as far as this.
constexpr LResult kMaxText = 64 * 1024 * 1024;
}  // namespace

std::u16string ReadText(Window w) {
  if (w == 0) return {};
  // The wide requests: Wine answers an 8-bit WM_GETTEXTLENGTH to another
  // process's window by sending it a WM_GETTEXT of its own, unbounded (a
  // hung receiver would hold this call for as long as it hangs), and so
  // makes two messages of it; the wide one is one message within the bound.
  LResult n = 0;
  if (!SendBounded(HwndOf(w), WM_GETTEXTLENGTH, 0, 0, true, &n)) return {};
  if (n <= 0) {
    // The length is still asked for and the text read, as the client expects
    // both requests; an empty text needs no buffer beyond its zero.
    wchar_t z[2] = {0, 0};
    SendBounded(HwndOf(w), WM_GETTEXT, 1, reinterpret_cast<LPARAM>(z), true, nullptr);
    return {};
  }
  // The length is the client's word: texts up to the first step are read in
  // one request of length + 1, longer ones as far as they really go.
  constexpr LResult kFirstStep = 1024 * 1024;
  n = std::min(n, kMaxText);
  return GetTextGrowing(HwndOf(w), std::min(n, kFirstStep), n).value_or(std::u16string());
}

std::optional<std::u16string> TryReadText(Window w) { return TryReadText(w, static_cast<std::size_t>(kMaxText)); }

std::optional<std::u16string> TryReadText(Window w, std::size_t most) {
  if (w == 0) return std::nullopt;
  // No length request: a short text costs one message.
  const LResult limit = std::clamp<LResult>(static_cast<LResult>(std::min<std::size_t>(most, kMaxText)), 1, kMaxText);
  return GetTextGrowing(HwndOf(w), std::min<LResult>(256, limit), limit);
}

std::u16string KeptText(Window w) { return KeptText(w, static_cast<std::size_t>(kMaxText)); }

std::u16string KeptText(Window w, std::size_t most) {
  if (w == 0) return {};
  // The length is not kept apart from the text (GetWindowTextLength sends
  // WM_GETTEXTLENGTH): a text that fills the buffer is asked again with four
  // times the room.
  const LResult limit = std::clamp<LResult>(static_cast<LResult>(std::min<std::size_t>(most, kMaxText)), 1, kMaxText);
  std::wstring buf;
  for (LResult room = std::min<LResult>(256, limit);; room = std::min(limit, room * 4)) {
    buf.assign(static_cast<size_t>(room) + 1, L'\0');
    const int n = InternalGetWindowText(HwndOf(w), buf.data(), static_cast<int>(room) + 1);
    buf.resize(static_cast<size_t>(std::clamp<LResult>(n, 0, room)));
    if (static_cast<LResult>(buf.size()) < room || room >= limit) break;
  }
  return FromAnsi(ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(buf.data()), buf.size())));
}

namespace {
// A buffer for another process's list item text. LB_GETTEXT takes no size,
// and the item may grow between the length request and the text request:
// under Wine the whole grown text is copied back into the caller's buffer,
// however long (measured up to 60 million characters). So the buffer is
// large and committed but only touched as far as the text reaches, and a
// no-access guard region follows it: a text that outgrows even this stops
// at the guard instead of overwriting other memory.
class ItemBuffer {
 public:
  static constexpr size_t kMinChars = size_t{8} << 20;  // 16 MiB of wide characters
  static constexpr size_t kGuardBytes = 64 * 1024;
  explicit ItemBuffer(size_t chars) : chars_(chars) {
    size_t bytes = chars * sizeof(wchar_t);
    base_ = VirtualAlloc(nullptr, bytes + kGuardBytes, MEM_RESERVE, PAGE_NOACCESS);
    if (base_ && !VirtualAlloc(base_, bytes, MEM_COMMIT, PAGE_READWRITE)) {
      VirtualFree(base_, 0, MEM_RELEASE);
      base_ = nullptr;
    }
  }
  ~ItemBuffer() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  ItemBuffer(const ItemBuffer&) = delete;
  ItemBuffer& operator=(const ItemBuffer&) = delete;
  wchar_t* data() const { return static_cast<wchar_t*>(base_); }
  size_t chars() const { return chars_; }

 private:
  void* base_ = nullptr;
  size_t chars_ = 0;
};
// The length of an item is the client's word: beyond any real item's it is
// not believed (and the sizes below cannot overflow). Another process's
// items are read with room for that much, whatever length Wine asked for.
constexpr LResult kMaxItem = 16 * 1024 * 1024;
constexpr size_t kItemChars = static_cast<size_t>(kMaxItem) + 64;

// The text a reply wrote into the buffer, as the client's 8-bit text reads.
std::u16string ItemTextOf(const ItemBuffer& buf, LResult got) {
  if (got <= 0) return {};
  // Only what this reply wrote counts (the buffer holds older texts behind it).
  size_t len = std::min(static_cast<size_t>(got), buf.chars());
  const wchar_t* text = buf.data();
  len = static_cast<size_t>(std::find(text, text + len, L'\0') - text);
  std::u16string wide(reinterpret_cast<const char16_t*>(text), len);
  // The client's text is 8-bit: read it as its code page gives it.
  return FromAnsi(ToAnsi(wide));
}
}  // namespace

namespace {

// Wine sizes another process's LB_GETTEXT (and CB_GETLBTEXT), wide or 8-bit,
// by asking the list for the item's length itself, with a send of its own
// that no bound holds: a client that hangs right then holds the caller for
// as long as it hangs (measured: a whole hang, whatever the timeout). So the
// request is made on a thread of its own, which the caller waits for within
// the send bound; one that does not come back is left to finish when the
// client wakes, with the buffer it writes into, and the client is marked
// hung as a send that timed out marks it.
class ItemRequests {
 public:
  // Whether the request came back within the bound; *got its result.
  // False at once while an earlier request is still held by the client.
  bool Send(HWND h, UINT msg, WPARAM wp, std::shared_ptr<ItemBuffer> buf, LResult* got) {
    *got = 0;
    if (held_) return false;
    if (!thread_) {
      start_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (!start_ || !done_) return false;
      thread_ = CreateThread(nullptr, 256 * 1024, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
      if (!thread_) return false;
    }
    const unsigned long id = ++issued_;
    job_ = Job{h, msg, wp, std::move(buf), 0, FALSE};
    held_ = true;
    SetEvent(start_);
    const double end = Monotonic() + Bounds().send;
    for (;;) {
      if (finished_ == id) {
        *got = result_;
        return answered_ != FALSE;
      }
      const double left = end - Monotonic();
      if (left <= 0) return false;
      // Messages other threads send this one are handled meanwhile, as a
      // send's own wait handles them.
      if (MsgWaitForMultipleObjectsEx(1, &done_, Ms(left), QS_SENDMESSAGE, 0) == WAIT_OBJECT_0 + 1) {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      }
    }
  }
  bool held() const { return held_; }

 private:
  struct Job {
    HWND h;
    UINT msg;
    WPARAM wp;
    std::shared_ptr<ItemBuffer> buf;
    LRESULT got;
    BOOL answered;
  };
  static DWORD WINAPI Run(void* self) {
    auto* r = static_cast<ItemRequests*>(self);
    for (;;) {
      WaitForSingleObject(r->start_, INFINITE);
      Job job = r->job_;
      DWORD_PTR got = 0;
      const BOOL answered = SendMessageTimeoutW(job.h, job.msg, job.wp, reinterpret_cast<LPARAM>(job.buf->data()),
                                                SMTO_NORMAL, Ms(Bounds().send), &got);
      r->result_ = static_cast<LRESULT>(got);
      r->answered_ = answered;
      job = Job{};  // the buffer goes with the last holder
      r->job_.buf.reset();
      r->finished_ = r->issued_.load();
      r->held_ = false;
      SetEvent(r->done_);
    }
  }
  HANDLE thread_ = nullptr, start_ = nullptr, done_ = nullptr;
  Job job_{};
  std::atomic<unsigned long> issued_{0}, finished_{0};
  std::atomic<bool> held_{false};
  std::atomic<LRESULT> result_{0};
  std::atomic<BOOL> answered_{FALSE};
};

ItemRequests& Requests() {
  static ItemRequests* r = new ItemRequests;  // its thread outlives every caller
  return *r;
}

// A receiver marked hung that still does not answer WM_NULL, as SendBounded
// asks it; and the mark a request that got no answer leaves.
bool MarkedSilent(HWND h) {
  if (g_hung.empty()) return false;
  const DWORD thread = GetWindowThreadProcessId(h, nullptr);
  if (std::none_of(g_hung.begin(), g_hung.end(), [&](const HungThread& t) { return t.thread == thread; })) return false;
  if (Answers(h)) {
    Unmark(thread);
    return false;
  }
  if (::IsWindow(h)) ++g_hungSends;
  return true;
}
void MarkHung(HWND h) {
  const DWORD thread = GetWindowThreadProcessId(h, nullptr);
  if (thread == 0 || !::IsWindow(h)) return;
  if (std::none_of(g_hung.begin(), g_hung.end(), [&](const HungThread& t) { return t.thread == thread; }))
    g_hung.push_back({thread, h});
  ++g_hungSends;
}

}  // namespace

std::u16string ReadListItem(Window list, WParam index, unsigned lenMsg, unsigned textMsg) {
  if (list == 0) return {};
  const HWND h = HwndOf(list);
  if (WindowProcessId(list) == GetCurrentProcessId() || Requests().held()) {
    // The system's own lists, and a read nested inside another (sent
    // messages are handled while it waits): asked here, the length first,
    // so the buffer fits the item.
    LResult n = 0;
    if (!SendBounded(h, lenMsg, index, 0, true, &n) || n < 0) return {};
    const size_t want = static_cast<size_t>(std::min(n, kMaxItem)) * 2 + 64;
    static ItemBuffer own(ItemBuffer::kMinChars);
    static bool ownBusy = false;
    std::unique_ptr<ItemBuffer> nested;
    ItemBuffer* buf = &own;
    if (ownBusy || want > own.chars() || !own.data()) {
      nested = std::make_unique<ItemBuffer>(std::max(want, ItemBuffer::kMinChars));
      buf = nested.get();
    }
    if (!buf->data()) return {};
    const bool was = ownBusy;
    ownBusy = true;
    buf->data()[0] = L'\0';
    LResult got = 0;
    SendBounded(h, textMsg, index, reinterpret_cast<LPARAM>(buf->data()), true, &got);
    ownBusy = was;
    return ItemTextOf(*buf, got);
  }
  // Another process's list: one wide text request, which Wine sizes itself
  // (its own length requests come before it), into a buffer with room for
  // the longest item believed; `lenMsg` is not needed.
  (void)lenMsg;
  if (MarkedSilent(h)) return {};
  static std::shared_ptr<ItemBuffer> shared = std::make_shared<ItemBuffer>(kItemChars);
  std::shared_ptr<ItemBuffer> buf = shared;
  if (!buf->data() || buf.use_count() > 2) buf = std::make_shared<ItemBuffer>(kItemChars);  // still held by a request left behind
  if (!buf->data()) return {};
  // Wine copies back only as much as its own length request said: an item
  // that changed between the two comes back cut, with a reply that gives
  // its new length. The buffer is kept zero beyond each text read, so the
  // part copied shows, and such a read is made again.
  std::u16string wide;
  for (int attempt = 0; attempt < 3; ++attempt) {
    LResult got = 0;
    if (!Requests().Send(h, textMsg, index, buf, &got)) {
      if (::IsWindow(h)) MarkHung(h);
      return {};
    }
    wchar_t* text = buf->data();
    const size_t room = buf->chars();
    const size_t len = static_cast<size_t>(std::find(text, text + room, L'\0') - text);
    wide.assign(reinterpret_cast<const char16_t*>(text), len);
    std::fill(text, text + std::min(len + 1, room), L'\0');
    if (got <= 0) return {};
    if (static_cast<size_t>(got) == len) break;
  }
  // The client's text is 8-bit: read it as its code page gives it.
  return FromAnsi(ToAnsi(wide));
}

Window FocusOfThread(Window w) {
  const DWORD thread = static_cast<DWORD>(WindowThreadId(w));
  if (thread == 0) return 0;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(thread, &info)) return 0;
  return WindowOf(info.hwndFocus);
}

bool GiveFocus(Window control) {
  const DWORD thread = static_cast<DWORD>(WindowThreadId(control)), self = GetCurrentThreadId();
  if (thread == 0 || !::IsWindow(HwndOf(control))) return false;
  const bool attached = thread != self && AttachThreadInput(self, thread, TRUE);
  SetFocus(HwndOf(control));
  if (attached) AttachThreadInput(self, thread, FALSE);
  return FocusOfThread(control) == control;
}

Window FrontOfProcess(Window w) {
  const std::uint32_t pid = WindowProcessId(w);
  if (pid == 0) return 0;
  // A walk of the window order that windows change meanwhile may come round
  // again: it goes at most as far as a list of the client's is read.
  int left = Bounds().listItems;
  for (HWND t = GetTopWindow(nullptr); t && left-- > 0; t = GetWindow(t, GW_HWNDNEXT))
    if (IsWindowVisible(t) && WindowProcessId(WindowOf(t)) == pid) return WindowOf(t);
  return 0;
}

void RaiseWindow(Window w) {
  if (w != 0)
    SetWindowPos(HwndOf(w), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

void SetTopmost(Window w, bool topmost) {
  if (w == 0) return;
  SetWindowPos(HwndOf(w), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void ShowWindowCmd(Window w, int cmd) {
  if (w != 0) ShowWindow(HwndOf(w), cmd);
}

Window ForegroundWindow() { return WindowOf(GetForegroundWindow()); }

void BringToForeground(Window w) {
  if (w != 0) SetForegroundWindow(HwndOf(w));
}

void ReleaseMouseCapture() { ReleaseCapture(); }

Point CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

void SetCursor(Point p) { SetCursorPos(static_cast<int>(p.x), static_cast<int>(p.y)); }

namespace {
int Dpi(int index) {
  const WindowDC screen(nullptr);
  const int d = screen.get() ? GetDeviceCaps(screen.get(), index) : 96;
  return d > 0 ? d : 96;
}
}  // namespace

double TwipsPerPixelX() { return 1440.0 / Dpi(LOGPIXELSX); }
double TwipsPerPixelY() { return 1440.0 / Dpi(LOGPIXELSY); }
double ScreenWidthTwips() { return GetSystemMetrics(SM_CXSCREEN) * TwipsPerPixelX(); }
double ScreenHeightTwips() { return GetSystemMetrics(SM_CYSCREEN) * TwipsPerPixelY(); }

void DoEvents() {
  MSG m;
  // Wide retrieval and dispatch: the system's windows are wide windows, and
  // characters typed during a wait must reach them whole.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      g_quit = true;
      g_quitCode = static_cast<int>(m.wParam);
      break;
    }
    // Keys go through the dialog manager of their top-level window first,
    // as a form's do: Tab and Shift+Tab move the focus through the tab
    // stops, Enter asks the window for its default button (DM_GETDEFID).
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST && m.hwnd) {
      HWND root = GetAncestor(m.hwnd, GA_ROOT);
      if (root && IsDialogMessageW(root, &m)) continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool QuitRequested() { return g_quit; }
int QuitCode() { return g_quitCode; }

double Clock() {
  if (g_testClock) return g_testClock();
  SYSTEMTIME t;
  GetLocalTime(&t);
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

void SetClockForTest(std::function<double()> clock) { g_testClock = std::move(clock); }

void WaitForEvents(double seconds) {
  if (seconds <= 0) return;
  DWORD ms = static_cast<DWORD>(std::min(seconds * 1000.0, 3600000.0));
  if (ms == 0) ms = 1;
  MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

double Monotonic() {
  static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(freq.QuadPart);
}

WaitBounds& Bounds() {
  static WaitBounds b;
  return b;
}

namespace {
// The thread timers of Every, by identifier.
std::vector<std::pair<UINT_PTR, std::function<bool()>>>& Timers() {
  static std::vector<std::pair<UINT_PTR, std::function<bool()>>> timers;
  return timers;
}

void CALLBACK EveryTick(HWND, UINT, UINT_PTR id, DWORD) {
  auto& timers = Timers();
  auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& t) { return t.first == id; });
  if (it == timers.end()) {
    KillTimer(nullptr, id);
    return;
  }
  // Called on a copy: `f` may add timers of its own. The system calls this
  // from whatever message loop runs (a host program's own): nothing may
  // leave it, so a failing `f` (out of memory, say) ends its timer.
  bool again = false;
  try {
    const std::function<bool()> f = it->second;
    again = f();
  } catch (...) {
  }
  if (again) return;
  KillTimer(nullptr, id);
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const auto& t) { return t.first == id; }),
               timers.end());
}

void CALLBACK Answered(HWND, UINT, ULONG_PTR data, LRESULT) {
  const std::unique_ptr<std::function<void()>> f(reinterpret_cast<std::function<void()>*>(data));
  try {  // called from the event dispatch, as EveryTick: nothing may leave it
    (*f)();
  } catch (...) {
  }
}
}  // namespace

bool Every(double seconds, std::function<bool()> f) {
  const UINT_PTR id = SetTimer(nullptr, 0, Ms(seconds), EveryTick);
  if (id == 0) return false;
  Timers().emplace_back(id, std::move(f));  // should this throw, the first tick, finding no entry, ends the timer
  return true;
}

bool AskWithoutWaiting(Window w, std::function<void()> answered) {
  if (w == 0 || !::IsWindow(HwndOf(w))) return false;
  auto f = std::make_unique<std::function<void()>>(std::move(answered));
  if (!SendMessageCallbackW(HwndOf(w), WM_NULL, 0, 0, Answered, reinterpret_cast<ULONG_PTR>(f.get()))) return false;
  f.release();  // Answered takes it
  return true;
}

std::uint32_t UserInputMark() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof(info);
  return GetLastInputInfo(&info) ? static_cast<std::uint32_t>(info.dwTime) : 0;
}

int WaitBounds::ClickTurns() const { return std::max(1, static_cast<int>(std::lround(clickLoop))); }

namespace {

// The client a wait watches: the last window an operation sent or posted
// to, when that belongs to another thread (or, once it has gone, another
// top-level window of that thread). A wait that sends nothing asks it WM_NULL after a look that found
// nothing, at most once per Bounds().alive (most waits on an answering
// client end before the first); one that has not answered for a whole send
// bound is marked hung, as a send that timed out marks it, and the wait
// ends.
class ClientWatch {
 public:
  ClientWatch() : probe_(g_lastReceiver), lastAsked_(Monotonic()) {
    thread_ = probe_ ? GetWindowThreadProcessId(probe_, &process_) : 0;  // 0 for a window gone...
    if (thread_ == 0) {                                                  // ...unless it was posted to
      thread_ = g_lastPostedThread;
      process_ = g_lastPostedProcess;
    }
    if (thread_ == GetCurrentThreadId()) thread_ = process_ = 0;
    if (thread_ != 0 && g_silence.thread == thread_ && g_silence.since >= 0 &&
        lastAsked_ - g_silence.asked < Bounds().send)
      silentSince_ = g_silence.since;
  }
  // False once the client has not answered for Bounds().send. Each look
  // costs at most Bounds().alive.
  bool Answering() {
    const double asked = Monotonic();
    if (thread_ == 0 || asked - lastAsked_ < Bounds().alive) return true;
    lastAsked_ = asked;
    // The window may have gone (a pop-up menu, a closed window): another
    // top-level window of the same thread stands in for it.
    if (!::IsWindow(probe_)) probe_ = AnyWindowOf(thread_);
    if (!probe_) {
      thread_ = 0;  // the client went: nothing to wait for, and nothing hung
      return true;
    }
    if (Answers(probe_)) {
      silentSince_ = -1;
      if (g_silence.thread == thread_) g_silence = {};
      return true;
    }
    const double now = Monotonic();
    if (silentSince_ < 0) silentSince_ = asked;
    g_silence = {thread_, silentSince_, now};
    if (now - silentSince_ < Bounds().send) return true;
    MarkHung(thread_, probe_);
    return false;
  }
  // The client's process, 0 when the wait watches none.
  DWORD process() const { return process_; }

 private:
  static BOOL CALLBACK TakeUnowned(HWND h, LPARAM out) {
    if (GetWindow(h, GW_OWNER) != nullptr) return TRUE;  // an owned window goes before its owner
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
  }
  static HWND AnyWindowOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, TakeUnowned, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  HWND probe_;
  DWORD thread_ = 0, process_ = 0;
  double lastAsked_;
  double silentSince_ = -1;
};

// Wakes a wait the moment the client makes a window: an out-of-context
// WinEvent hook on EVENT_OBJECT_CREATE for the client's process, held while
// the wait sleeps. The platform delivers its events through this thread's
// message queue, so they end the wait's sleep on the queue like any
// message; the callback itself does nothing, the wait's next turn looks.
// (Wine passes on no other object event of another process, so a caption
// or text filled in, a window shown or gone, is still found by the wait's
// poll.) No flag skipping this process: combined with a process filter,
// Wine delivers nothing.
class CreationWake {
 public:
  CreationWake() = default;
  // Events queued before the unhook would still come to the callback at
  // the thread's next look at its queue, in whatever loop (a host's, after
  // it let corvix.dll go): they are taken now. Like sent messages, they
  // come with a look at the sent messages alone, which takes nothing else
  // off the queue.
  ~CreationWake() {
    if (!hook_) return;
    UnhookWinEvent(hook_);
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CreationWake(const CreationWake&) = delete;
  CreationWake& operator=(const CreationWake&) = delete;
  // Hooks the process's window creations (once; 0: none). True when the
  // hook was set now: a window made before it is not reported, so the
  // wait looks once more before it sleeps.
  bool Arm(DWORD process) {
    if (armed_) return false;
    armed_ = true;
    if (process)
      hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, Created, process, 0,
                              WINEVENT_OUTOFCONTEXT);
    return hook_ != nullptr;
  }

 private:
  static void CALLBACK Created(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {}
  HWINEVENTHOOK hook_ = nullptr;
  bool armed_ = false;
};

}  // namespace

bool WaitUntil(const std::function<bool()>& done, double limit, bool dispatch) {
  // Nothing comes from a client that does not answer: the wait ends at once.
  if (ClientHung()) return false;
  const HangWatch watch;
  ClientWatch client;
  CreationWake wake;  // set before the first sleep: a wait whose first look finds its window never pays for it
  const double end = Monotonic() + limit;
  for (;;) {
    if (dispatch) DoEvents();
    if (done()) return true;
    if (g_quit || watch.hit() || !client.Answering()) return false;
    double left = end - Monotonic();
    if (left <= 0) return false;
    // Only a wait that sleeps on the queue is woken; one that dispatches
    // nothing sleeps plainly and polls.
    if (dispatch && wake.Arm(client.process())) continue;
    double step = std::max(0.001, std::min(left, Bounds().pollStep));  // never a busy loop
    if (dispatch) WaitForEvents(step);
    else Sleep(static_cast<DWORD>(std::max(1.0, step * 1000.0)));
  }
}

}  // namespace corvix::platform

namespace corvix::platform {

Rect WindowRect(Window w) {
  RECT r{};
  if (w != 0) GetWindowRect(HwndOf(w), &r);
  return {r.left, r.top, r.right, r.bottom};
}

void MoveWindowTo(Window w, long x, long y) {
  if (w == 0) return;
  SetWindowPos(HwndOf(w), nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace corvix::platform
