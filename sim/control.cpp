// The sim's control channel, its scenarios, its log and its message loop.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "sim/impl.h"
#include "sim/live.h"
#include "text/chat_html.h"

namespace corvix::sim {
namespace {

struct Name { UINT id; const char* name; };
const Name kNames[] = {
    {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_ENABLE, "WM_ENABLE"},
    {WM_SETREDRAW, "WM_SETREDRAW"}, {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_CLOSE, "WM_CLOSE"}, {WM_QUIT, "WM_QUIT"},
    {WM_SETFONT, "WM_SETFONT"}, {WM_GETFONT, "WM_GETFONT"}, {WM_COPYDATA, "WM_COPYDATA"},
    {WM_NOTIFY, "WM_NOTIFY"}, {WM_CONTEXTMENU, "WM_CONTEXTMENU"}, {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_DEADCHAR, "WM_DEADCHAR"},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_SYSCHAR, "WM_SYSCHAR"},
    {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_COMMAND, "WM_COMMAND"}, {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {WM_TIMER, "WM_TIMER"}, {WM_HSCROLL, "WM_HSCROLL"}, {WM_VSCROLL, "WM_VSCROLL"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"}, {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
    {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"}, {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
    {WM_MDIDESTROY, "WM_MDIDESTROY"}, {WM_MDIACTIVATE, "WM_MDIACTIVATE"}, {WM_MDIGETACTIVE, "WM_MDIGETACTIVE"},
    {WM_CUT, "WM_CUT"}, {WM_COPY, "WM_COPY"}, {WM_PASTE, "WM_PASTE"}, {WM_CLEAR, "WM_CLEAR"},
    {WM_UNDO, "WM_UNDO"}, {WM_USER, "WM_USER"},
    {BM_GETCHECK, "BM_GETCHECK"}, {BM_SETCHECK, "BM_SETCHECK"}, {BM_GETSTATE, "BM_GETSTATE"},
    {BM_SETSTATE, "BM_SETSTATE"}, {BM_SETSTYLE, "BM_SETSTYLE"}, {BM_CLICK, "BM_CLICK"},
    {EM_GETSEL, "EM_GETSEL"}, {EM_SETSEL, "EM_SETSEL"}, {EM_GETLINECOUNT, "EM_GETLINECOUNT"},
    {EM_GETLINE, "EM_GETLINE"}, {EM_REPLACESEL, "EM_REPLACESEL"}, {EM_LIMITTEXT, "EM_LIMITTEXT"},
    {EM_SETREADONLY, "EM_SETREADONLY"},
    {LB_ADDSTRING, "LB_ADDSTRING"}, {LB_INSERTSTRING, "LB_INSERTSTRING"}, {LB_DELETESTRING, "LB_DELETESTRING"},
    {LB_RESETCONTENT, "LB_RESETCONTENT"}, {LB_SETSEL, "LB_SETSEL"}, {LB_SETCURSEL, "LB_SETCURSEL"},
    {LB_GETSEL, "LB_GETSEL"}, {LB_GETCURSEL, "LB_GETCURSEL"}, {LB_GETTEXT, "LB_GETTEXT"},
    {LB_GETTEXTLEN, "LB_GETTEXTLEN"}, {LB_GETCOUNT, "LB_GETCOUNT"}, {LB_SELECTSTRING, "LB_SELECTSTRING"},
    {LB_GETTOPINDEX, "LB_GETTOPINDEX"}, {LB_FINDSTRING, "LB_FINDSTRING"}, {LB_GETSELCOUNT, "LB_GETSELCOUNT"},
    {LB_GETSELITEMS, "LB_GETSELITEMS"}, {LB_SETTOPINDEX, "LB_SETTOPINDEX"}, {LB_GETITEMRECT, "LB_GETITEMRECT"},
    {LB_GETITEMDATA, "LB_GETITEMDATA"}, {LB_SETITEMDATA, "LB_SETITEMDATA"}, {LB_FINDSTRINGEXACT, "LB_FINDSTRINGEXACT"},
    {LB_GETCARETINDEX, "LB_GETCARETINDEX"}, {LB_SETCARETINDEX, "LB_SETCARETINDEX"},
    {CB_GETEDITSEL, "CB_GETEDITSEL"}, {CB_LIMITTEXT, "CB_LIMITTEXT"}, {CB_SETEDITSEL, "CB_SETEDITSEL"},
    {CB_ADDSTRING, "CB_ADDSTRING"}, {CB_DELETESTRING, "CB_DELETESTRING"}, {CB_GETCOUNT, "CB_GETCOUNT"},
    {CB_GETCURSEL, "CB_GETCURSEL"}, {CB_GETLBTEXT, "CB_GETLBTEXT"}, {CB_GETLBTEXTLEN, "CB_GETLBTEXTLEN"},
    {CB_INSERTSTRING, "CB_INSERTSTRING"}, {CB_RESETCONTENT, "CB_RESETCONTENT"}, {CB_FINDSTRING, "CB_FINDSTRING"},
    {CB_SELECTSTRING, "CB_SELECTSTRING"}, {CB_SETCURSEL, "CB_SETCURSEL"}, {CB_SHOWDROPDOWN, "CB_SHOWDROPDOWN"},
    {CB_GETITEMDATA, "CB_GETITEMDATA"}, {CB_SETITEMDATA, "CB_SETITEMDATA"}, {CB_FINDSTRINGEXACT, "CB_FINDSTRINGEXACT"},
    {STM_SETICON, "STM_SETICON"}, {STM_GETICON, "STM_GETICON"}, {STM_SETIMAGE, "STM_SETIMAGE"},
};

}  // namespace

// A linear search where the first hit wins. An id outside the table is written with at least four
// hex digits, so WM_USER + 1 gives "0x0401". The longest result, eight digits after "0x", fits the
// 16 bytes with its terminator.
std::string MessageName(UINT m) {
  for (const auto& n : kNames)
    if (n.id == m) return n.name;
  char buf[16];
  wsprintfA(buf, "0x%04X", m);
  return buf;
}

// Sorts by ranges first and then by single ids; a message that neither names is not noise. Having
// a name in kNames does not matter here: WM_CREATE and WM_COPYDATA are named there and are noise
// all the same.
bool IsNoise(UINT m) {
  if (m >= 0xC000) return true;                                   // registered messages
  // The upper bound has to stay below 0x00B0, which is EM_GETSEL; a wider range would swallow the
  // edit control messages.
  if (m >= WM_NCCREATE && m <= 0x00AF) return true;               // non-client area, WM_GETDLGCODE
  if (m >= WM_IME_STARTCOMPOSITION && m <= WM_IME_KEYLAST) return true;
  if (m >= WM_IME_SETCONTEXT && m <= WM_IME_KEYUP) return true;
  if (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) return true;
  // The range also covers WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE and WM_DROPFILES, which lie between
  // the MDI ids. Destroying and activating a child are taken out of it, so they count as real
  // messages.
  if (m >= WM_MDICREATE && m <= WM_MDIREFRESHMENU && m != WM_MDIDESTROY && m != WM_MDIACTIVATE) return true;
  switch (m) {
    case WM_NULL: case WM_CREATE: case WM_DESTROY: case WM_MOVE: case WM_SIZE: case WM_ACTIVATE:
    case WM_SETFOCUS: case WM_KILLFOCUS: case WM_PAINT: case WM_ERASEBKGND: case WM_SYSCOLORCHANGE:
    case WM_SHOWWINDOW: case WM_SETTINGCHANGE: case WM_ACTIVATEAPP: case WM_CANCELMODE: case WM_SETCURSOR:
    case WM_MOUSEACTIVATE: case WM_CHILDACTIVATE: case WM_GETMINMAXINFO: case WM_PAINTICON:
    case WM_ICONERASEBKGND: case WM_DRAWITEM: case WM_MEASUREITEM: case WM_DELETEITEM: case WM_COMPAREITEM:
    case WM_SETFONT: case WM_GETFONT: case WM_GETOBJECT: case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED:
    case WM_POWER: case WM_INPUTLANGCHANGEREQUEST: case WM_INPUTLANGCHANGE: case WM_STYLECHANGING:
    case WM_STYLECHANGED: case WM_DISPLAYCHANGE: case WM_GETICON: case WM_SETICON: case 0x0118 /* WM_SYSTIMER */:
    case WM_ENTERIDLE: case WM_INITMENU: case WM_INITMENUPOPUP: case WM_MENUSELECT: case WM_MENUCHAR:
    case WM_UNINITMENUPOPUP: case WM_ENTERMENULOOP: case WM_EXITMENULOOP: case WM_MOUSEMOVE: case WM_MOUSEHOVER:
    case WM_MOUSELEAVE: case WM_NCMOUSEHOVER: case WM_NCMOUSELEAVE: case WM_PARENTNOTIFY: case WM_CAPTURECHANGED:
    case WM_ENTERSIZEMOVE: case WM_EXITSIZEMOVE: case WM_CHANGEUISTATE: case WM_UPDATEUISTATE:
    case WM_QUERYUISTATE: case WM_SYNCPAINT: case WM_DEVICECHANGE: case WM_TIMECHANGE: case WM_FONTCHANGE:
    case WM_QUERYNEWPALETTE: case WM_PALETTECHANGED: case 0x031F /* WM_DWMNCRENDERINGCHANGED */:
    case 0x003F /* MDI scroll recalculation */: case WM_NOTIFYFORMAT: case WM_QUERYOPEN: case WM_ENDSESSION: case WM_QUERYENDSESSION:
    case WM_NEXTDLGCTL: case WM_COPYDATA: case WM_NOTIFY: case WM_HELP:
      return true;
    default:
      return false;
  }
}

// A static inside the function is made on first use, so the list exists whichever source file's
// KindRegistrar runs first during static initialization. It is returned by reference because
// registration adds to it and Build, Command and Teardown call the kinds in place.
std::vector<Kind>& Kinds() {
  static std::vector<Kind> kinds;
  return kinds;
}

KindRegistrar::KindRegistrar(Kind kind) { Kinds().push_back(std::move(kind)); }

namespace {

// Bounds what one window adds to a log entry or a window tree: a caption longer than 256 UTF-16
// units is cut there.
std::u16string Clip(std::u16string s) {
  if (s.size() > 256) s.resize(256);
  return s;
}

// Goes through the signed pointer-sized type, so a WPARAM with every bit set reads as -1 in a
// 32-bit and in a 64-bit build, not as a large positive number that depends on the width.
long long N(UINT_PTR v) { return static_cast<long long>(static_cast<INT_PTR>(v)); }
json HandleNum(HWND h) { return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)); }

// An entry passes when it meets every key of the filter; a filter that is no object lets
// everything through. Keys without a branch of their own are compared for equality, and an entry
// lacking such a key fails.
bool Matches(const json& e, const json& f) {
  if (!f.is_object()) return true;
  // A missing or non-string field reads as empty text, so an entry of another type, such as an
  // event without "msg", simply fails to match instead of throwing.
  auto str = [&](const char* key) { return e.contains(key) && e[key].is_string() ? e[key].get<std::string>() : std::string(); };
  for (const auto& [key, want] : f.items()) {
    if (key == "since") {
      // Strictly after: with "since" 5 the entry 5 is left out and 6 passes. This is what lets a
      // caller pass the last seq it has seen and get no entry twice.
      if (e.value("seq", 0LL) <= want.get<long long>()) return false;
    } else if (key == "class") {
      if (!SameClass(U16(str("class")), U16(want))) return false;
    } else if (key == "msg") {
      bool any = false;
      // Takes one value or a list, each a name or a number: ["WM_CHAR", 273] passes WM_CHAR by its
      // name and WM_COMMAND by its id, 0x0111. An empty list matches nothing.
      for (const auto& m : want.is_array() ? want : json::array({want}))
        any = any || (m.is_string() ? str("msg") == m.get<std::string>() : e.value("id", -1LL) == m.get<long long>());
      if (!any) return false;
    } else if (key == "event") {
      bool any = false;
      for (const auto& m : want.is_array() ? want : json::array({want})) any = any || str("event") == m.get<std::string>();
      if (!any) return false;
    } else if (!e.contains(key) || e[key] != want) {
      return false;
    }
  }
  return true;
}

std::vector<std::u16string> Strings(const json& a) {
  std::vector<std::u16string> out;
  if (a.is_array())
    for (const auto& s : a) out.push_back(U16(s));
  return out;
}

LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM w, LPARAM l);

}  // namespace

// ---------------------------------------------------------------- recording

json& Core::Impl::Push(json entry) {
  // Incremented first, so the first entry after a reset has seq 1 and "since" 0 selects
  // everything. The reference returned below holds only until the log next grows or is emptied.
  entry["seq"] = ++seq;
  log.push_back(std::move(entry));
  return log.back();
}

// Records a message before its result is known and returns the entry's index, with which FinishMsg
// later adds the result. The caption and owner are therefore those from before the message takes
// effect.
std::size_t Core::Impl::RecordMsg(HWND h, UINT m, WPARAM w, LPARAM l, bool posted) {
  json e = {{"type", "msg"}, {"class", U8(ClassOf(h))}, {"caption", U8(Clip(TextOf(h)))},
            {"index", Core::IndexOf(h)}, {"owner", U8(Clip(TextOf(OwnerOf(h))))}, {"msg", MessageName(m)},
            {"id", m}, {"wParam", N(w)}, {"posted", posted}};
  // Kind 0 records lParam as a number, kind 1 reads it as a pointer to text and copies that text,
  // and other kinds record nothing of it. A null text pointer leaves "text" out.
  switch (LParamKindOf(m)) {
    case 0: e["lParam"] = static_cast<long long>(l); break;
    case 1: if (l) e["text"] = U8(WideAt(l)); break;
    default: break;
  }
  if (live::IsOwn(h)) {  // one of the windows the user had open
    e["own"] = true;
    live::NoteOwnMessage(e);
  }
  Push(std::move(e));
  return log.size() - 1;
}

void Core::Impl::FinishMsg(std::size_t at, long long seqAt, UINT m, WPARAM w, LPARAM l, LRESULT res) {
  // Handling the message may have run a command that emptied the log, so the index alone may point
  // past the end or at a later entry. ClearLog keeps the counter running, so an entry that moved
  // into this place has a different seq and is left alone.
  if (at >= log.size() || log[at].value("seq", 0LL) != seqAt) return;
  json& e = log[at];
  e["result"] = static_cast<long long>(res);
  // The copy is bounded by the buffer size in wParam: a result of 300 for a buffer of 256 reads
  // 256 units. A negative result gives no "reply".
  if (m == WM_GETTEXT && l && res >= 0)
    e["reply"] = U8(std::u16string(reinterpret_cast<const char16_t*>(l),
                                   static_cast<std::size_t>(std::min<LRESULT>(res, static_cast<LRESULT>(w)))));
  // These messages carry no buffer size, as wParam is the item's index, so the result alone gives
  // the length. An error is -1 and is skipped.
  if ((m == LB_GETTEXT || m == CB_GETLBTEXT) && l && res >= 0)
    e["reply"] = U8(std::u16string(reinterpret_cast<const char16_t*>(l), static_cast<std::size_t>(res)));
}

// ---------------------------------------------------------------- scenarios

namespace {
BOOL CALLBACK CollectWindow(HWND h, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
  return TRUE;
}
}  // namespace

// Collects the calling thread's top-level windows into a list before anything is done with them,
// so that Teardown can destroy windows while it walks the list. It has to be called on the thread
// that made the windows.
std::vector<HWND> ThreadWindows() {
  std::vector<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

// Built anew from the registry at each call. Registrars run in no fixed order across source files,
// so both lists are sorted to come out the same in each build. Only kinds with a window function
// are listed under windows.
KindNames ScenarioKinds() {
  KindNames names;
  for (const Kind& k : Kinds()) {
    names.all.push_back(k.name);
    if (k.window) names.windows.push_back(k.name);
  }
  std::sort(names.all.begin(), names.all.end());
  std::sort(names.windows.begin(), names.windows.end());
  return names;
}

void ValidateScenario(const json& s) { CheckScenario(s, ScenarioKinds()); }

json ReadRequest(std::string_view body) {
  json request = ParseLimited(body, "the request");
  CheckRequest(request, ScenarioKinds());
  return request;
}

// The "refused" mark is how the exception's type crosses the channel: Client::RequestText throws
// Refused when it finds it, and a plain std::runtime_error otherwise.
json ErrorReply(const std::exception& e) {
  json reply = {{"ok", false}, {"error", e.what()}};
  if (dynamic_cast<const Refused*>(&e)) reply["refused"] = true;
  return reply;
}

void SendAnswer(HWND to, HWND from, const json& reply, std::string_view less) {
  std::string out = reply.dump(-1, ' ', false, json::error_handler_t::replace);
  // Measured on the finished text in bytes, not on the number of entries. The error that takes its
  // place is short, so the requester still gets a complete answer, though one with "ok" false.
  if (out.size() > kMaxAnswerBytes) {
    std::string error = "the answer is " + std::to_string(out.size()) + " bytes, more than the " +
                        std::to_string(kMaxAnswerBytes) + " the channel sends";
    if (!less.empty()) error += "; ask for less: " + std::string(less);
    out = json{{"ok", false}, {"error", error}, {"limit", kMaxAnswerBytes}}.dump(-1, ' ', false,
                                                                                  json::error_handler_t::replace);
  }
  // The requester waits inside its request, taking sent messages at once:
  // a part it does not take within the bound means it has gone.
  constexpr UINT kPartBoundMs = 2000;
  std::size_t at = 0;
  // An answer of 600 KiB goes out as 256 and 256 KiB with the part tag, then 88 KiB with the final
  // tag. One of exactly 512 KiB takes two parts, the second being the last, so no empty part
  // follows.
  do {
    const std::size_t size = std::min(kMaxAnswerPartBytes, out.size() - at);
    const bool last = at + size == out.size();
    COPYDATASTRUCT part{last ? kCopyDataTag : kCopyDataPartTag, static_cast<DWORD>(size), out.data() + at};
    DWORD_PTR taken = 0;
    // A zero return means the send failed or timed out; a zero in taken means the window turned
    // the part down. Either way the rest is useless without this part, and since the final tag is
    // not sent, Client reports that there was no answer.
    if (!SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&part),
                             SMTO_NORMAL, kPartBoundMs, &taken) ||
        !taken)
      return;
    at += size;
  } while (at < out.size());
}

void Core::Impl::Teardown() {
  tearingDown = true;
  // Listed before anything is destroyed. Destroying one window can take others with it, which is
  // why the loops below ask IsWindow again for each handle.
  std::vector<HWND> tops = ThreadWindows();
  // MDI children go through the MDIClient first: destroyed together with
  // the frame, Wine's DefMDIChildProc faults on the vanished client. The
  // bottom one first, so that the active child goes last and no destroy
  // activates another (under Wine each activation costs more the more
  // children there are: 150 took five seconds, holding every command
  // behind them); the client area hidden, nothing is drawn as they go.
  if (core.mdi_) ShowWindow(core.mdi_, SW_HIDE);
  if (core.mdi_)
    while (HWND c = FindWindowExW(core.mdi_, nullptr, L"AOL Child", nullptr)) {
      // FindWindowExW starts at the top of the Z order, so this walks on to the last sibling, the
      // bottom child.
      for (HWND below = c; (below = FindWindowExW(core.mdi_, below, L"AOL Child", nullptr)) != nullptr;) c = below;
      // A child that outlives WM_MDIDESTROY is destroyed directly; left in place, it would be
      // found by the outer loop again and again.
      if (!SendMessageW(core.mdi_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0) && IsWindow(c)) DestroyWindow(c);
    }
  // Windows without an owner go first, since destroying an owner also destroys what it owns. The
  // second pass takes the ones still standing. Windows that are not in wins are left alone in
  // both.
  for (HWND h : tops)
    if (h != core.control_ && IsWindow(h) && wins.count(h) && !GetWindow(h, GW_OWNER)) DestroyWindow(h);
  for (HWND h : tops)
    if (h != core.control_ && IsWindow(h) && wins.count(h)) DestroyWindow(h);
  tearingDown = false;
  // The timers hang on the control window, which outlives a scenario, so they do not go with the
  // other windows and have to be killed while the map still holds their ids.
  for (auto& [id, f] : timers) KillTimer(core.control_, id);
  timers.clear();
  boxes.clear();
  menuItems.clear();
  nextMenuId = 1001;
  cascade = 0;
  core.room_ = Room{};
  core.roomListeners_.clear();
  core.user_.clear();
  for (auto& k : Kinds())
    if (k.reset) k.reset(core);
  // Emptied last, so that whatever the destroyed windows and the kinds' resets recorded does not
  // show up in the next scenario's log.
  log.clear();
  seq = 0;
}

void Core::Impl::BuildFrame(const std::u16string& caption, bool visible) {
  HWND f = CreateWindowExW(0, L"AOL Frame25", W(caption), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 980, 700,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  core.frame_ = f;
  bar = CreateMenu();
  SetMenu(f, bar);
  const struct { const char16_t* menu; std::vector<const char16_t*> items; } menus[] = {
      {u"&File", {u"&New", u"&Open...", u"&Save", u"Save &As...", u"", u"&Print...", u"", u"E&xit"}},
      {u"&Edit", {u"&Undo", u"", u"Cu&t", u"&Copy", u"&Paste", u"Select &All", u"", u"&Find in Top Window...",
                  u"&Spell Check"}},
      {u"&Window", {u"&Cascade", u"&Tile", u"&Arrange Icons", u"Close &All Except Front", u"&Remember Window Size"}},
      {u"&Sign Off", {u"&Sign Off", u"S&witch Screen Name"}},
      {u"&Help", {u"&Offline Help", u"AOL &Help", u"", u"&About America Online"}},
  };
  for (const auto& m : menus)
    for (const auto* item : m.items) core.AddMenuItem(m.menu, item);
  // Position 2 on the bar is the &Window menu, after &File and &Edit, so the order of the table
  // above matters. The MDIClient lists its children in that menu and numbers them from 0xFF00,
  // well away from the menu ids that start over at 1001.
  CLIENTCREATESTRUCT ccs{GetSubMenu(bar, 2), 0xFF00};
  // The toolbar first, then the MDIClient, each sized by the frame's WM_SIZE.
  HWND outer = core.AddChild(f, ChildSpec(u"AOL Toolbar"));
  core.toolbar_ = core.AddChild(outer, [] { ChildSpec s(u"_AOL_Toolbar"); s.x = 0, s.y = 0, s.w = 2000, s.h = 44; return s; }());
  static const char16_t* icons[] = {u"Read",    u"Write",   u"Mail Center", u"Print",    u"My Files",
                                    u"My AOL",  u"Favorites", u"Internet",  u"Channels", u"People",
                                    u"Quotes",  u"Perks",   u"Weather",     u"News",     u"Sports",
                                    u"Shop",    u"Chat",    u"Help",        u"Keyword",  u"Sign Off"};
  int x = 4;
  // Each icon is 40 wide with a gap of 2. Twenty of them bring x from 4 to 844, so the combobox
  // after them starts at 850; adding an icon moves it by 42.
  for (const auto* name : icons) {
    ChildSpec s(u"_AOL_Icon", name);
    s.x = x, s.y = 4, s.w = 40, s.h = 36;
    core.AddChild(core.toolbar_, s);
    x += 42;
  }
  ChildSpec combo(u"_AOL_Combobox");
  combo.x = x + 6, combo.y = 10, combo.w = 150, combo.h = 24;
  HWND c = core.AddChild(core.toolbar_, combo);
  ChildSpec edit(u"Edit");
  edit.x = 0, edit.y = 0, edit.w = 150, edit.h = 24;
  edit.style = ES_AUTOHSCROLL;  // a link longer than the box still takes the blank typed behind it
  core.keywordBox_ = core.AddChild(c, edit);
  core.mdi_ = CreateWindowExW(0, L"MDIClient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                              0, 44, 900, 600, f, nullptr, GetModuleHandleW(nullptr), &ccs);
  Adopt(core.mdi_);
  RECT rc;
  GetClientRect(f, &rc);
  // The frame got its size when it was created, before the toolbar and the MDIClient existed, so
  // the size is sent once more to lay them out. A frame that stays hidden needs this as well.
  SendMessageW(f, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
  // Shown without being activated, so that a starting sim does not take the focus from the program
  // in use.
  if (visible) ShowWindow(f, SW_SHOWNOACTIVATE);
}

namespace {
// Runs a kind's part of a set-up; what it throws names the scenario key.
template <class F>
void AtKey(const std::string& key, F&& f) {
  // A Refused passes unchanged, as it is already the right type; any other standard exception
  // becomes one, so the requester sees a mistake in its scenario and not a failure of the sim.
  try {
    f();
  } catch (const Refused&) {
    throw;
  } catch (const std::exception& e) {
    throw Refused("key \"" + key + "\": " + e.what());
  }
}
}  // namespace

void Core::Impl::Setup(const json& s) {
  ValidateScenario(s);  // what the core reads is refused before anything changes
  // A kind may still refuse its own entry while the windows are made: then
  // the scenario there was comes back, and so does the log.
  std::vector<json> keptLog = std::move(log);
  const long long keptSeq = seq;
  try {
    // Build begins with Teardown, so the old windows are gone from here on. current is replaced
    // only after Build succeeds and until then still describes the scenario to go back to.
    Build(s);
    current = s;
  } catch (const std::exception&) {
    // Clears what was half built, then builds the earlier scenario anew. Its windows are new ones
    // with new handles, and what was done in them since their set-up is not replayed. If even that
    // fails, the sim is left empty.
    Teardown();
    try {
      if (current) Build(*current);
    } catch (const std::exception&) {
      Teardown();
    }
    // Put back after the rebuild, because Teardown empties the log and resets the counter. The
    // bare throw then passes on the first failure, not one from the rebuild.
    log = std::move(keptLog);
    seq = keptSeq;
    throw;
  }
}

void Core::Impl::Build(const json& s) {
  Teardown();
  live::Configure(s);  // reaction delays of this scenario (and none left from the last)
  // With a "tree" the function ends here, so keys such as "windows", "room" or those of the kinds
  // have no effect beside it.
  if (s.contains("tree")) {  // a captured client: its windows and nothing else
    BuildTree(s["tree"]);
    return;
  }
  if (!s.value("frame", true)) return;
  core.user_ = s.contains("user") ? U16(s["user"]) : u"Zarmo";
  BuildFrame(s.contains("caption") ? U16(s["caption"]) : u"America Online", s.value("visible", true));
  auto windows = s.value("windows", json::array());
  // The list mixes plain names with objects; comparing an object with a name is simply false.
  auto has = [&](const char* name) {
    return std::any_of(windows.begin(), windows.end(), [&](const json& e) { return e == name; });
  };
  auto welcome = [&] {
    if (!core.SignedOn() || !s.value("welcome", true)) return;
    core.CreateChild(u"Welcome, " + core.user_ + u"!",
                     {ChildSpec(u"_AOL_Static", u"Welcome, " + core.user_ + u"!"), ChildSpec(u"_AOL_Icon", u"Mail"),
                      ChildSpec(u"_AOL_Icon", u"News"), ChildSpec(u"_AOL_Icon", u"People Connection"),
                      ChildSpec(u"_AOL_View", u"Top News\r\nWeather\r\nSports")},
                     420, 220);
  };
  auto room = [&] {
    json r = s.contains("room") ? s["room"] : json::object();
    if (!r.is_object() || !r.value("open", true)) return;
    std::vector<std::u16string> people;
    // A "people" list is used as given, even an empty one. Without it the room gets the signed-on
    // user, if there is one, and three fixed names.
    if (r.contains("people")) people = Strings(r["people"]);
    else {
      if (core.SignedOn()) people.push_back(core.user_);
      for (auto p : {u"MiaTheCat", u"BigDaddyK", u"SunnyDayz"}) people.push_back(p);
    }
    core.OpenRoom(r.contains("name") ? U16(r["name"]) : u"Lobby", people);
    for (const auto& l : r.value("lines", json::array())) core.PostChat(U16(l.value("user", json())), U16(l.value("html", json())));
  };
  auto create = [&](const json& e) {
    if (e.is_object() && e.contains("kind")) {
      std::string name = e["kind"].get<std::string>();
      // A kind can exist without being able to open a window, for instance one that only offers
      // commands, so both the name and the window function are checked before the call.
      auto k = std::find_if(Kinds().begin(), Kinds().end(), [&](const Kind& k) { return k.name == name; });
      if (k == Kinds().end() || !k->window) throw Refused("no window kind " + name);
      AtKey("windows (kind " + name + ")", [&] { k->window(core, e); });
    } else if (e.is_object()) {
      core.CreateFromScenario(e);
    }
  };
  // Both are opened by default; naming one in "windows" moves it to its place in that list. For
  // [{...}, "room"] the order is welcome, the user's own windows, the object's window, then the
  // room.
  if (!has("welcome")) welcome();
  if (!has("room")) room();
  // The user's own windows, open before anything else happens (scenario "live").
  live::OpenOwnWindows(core, s, create);
  for (const auto& e : windows) {
    if (e == "welcome") welcome();
    else if (e == "room") room();
    else create(e);
  }
  // Runs after the windows are open, so a kind's set-up can work on them. Only kinds whose name is
  // a key of the scenario are called.
  for (auto& k : Kinds())
    if (k.setup && s.contains(k.name)) AtKey(k.name, [&] { k.setup(core, s[k.name]); });
}

// ---------------------------------------------------------------- commands

json Core::Impl::WindowTree(HWND h) {
  json n = {{"hwnd", HandleNum(h)}, {"class", U8(ClassOf(h))}, {"caption", U8(Clip(TextOf(h)))},
            {"index", Core::IndexOf(h)}, {"visible", IsWindowVisible(h) != 0}};
  auto it = wins.find(h);
  if (it != wins.end() && it->second->type == Type::List) {
    json items = json::array();
    int count = static_cast<int>(SendMessageW(h, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // One unit more than the text, for the terminator: a length of 5 gives a buffer of 6, cut
      // back to what LB_GETTEXT reports. If the length comes back as -1 the buffer is empty, and a
      // negative LB_GETTEXT result is raised to 0.
      std::u16string t(static_cast<std::size_t>(SendMessageW(h, LB_GETTEXTLEN, i, 0)) + 1, u'\0');
      t.resize(static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(h, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t.data())))));
      items.push_back(U8(t));
    }
    n["items"] = items;
  }
  if (it != wins.end() && it->second->type == Type::Checkbox) n["checked"] = it->second->checked;
  json children = json::array();
  // Descends into each child in Z order, so the position in "children" is the stacking order at
  // the time of the call.
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(WindowTree(c));
  n["children"] = children;
  return n;
}

namespace {

// The core's commands, in the shape of a kind's (Kind::commands): each
// gives the fields merged into {"ok": true} (null: none). Their keys were
// checked beforehand, by the commands' table in sim/request.cpp.
using CoreCommand = json (*)(Core::Impl& I, const json& request);

json Ping(Core::Impl&, const json&) { return {{"pid", GetCurrentProcessId()}}; }

json SetUpScenario(Core::Impl& I, const json& req) {
  I.Setup(req.value("scenario", json::object()));
  return nullptr;
}

// The entries matching the filter, in order; with "count", only the first
// that many, and "more" tells whether others match after them.
json LogEntries(Core::Impl& I, const json& req) {
  json out = json::array();
  const json filter = req.value("filter", json::object());
  const bool paged = req.contains("count");
  const std::size_t most = paged ? req["count"].get<std::size_t>() : SIZE_MAX;
  bool more = false;
  for (const auto& e : I.log) {
    if (!Matches(e, filter)) continue;
    // Tested only after another entry has matched, so "more" is exact: with "count" 2, three
    // matches give two entries and true, two matches give false. Without "count" the limit is
    // SIZE_MAX and is not reached.
    if (out.size() == most) {
      more = true;
      break;
    }
    out.push_back(e);
  }
  json reply = {{"entries", out}};
  if (paged) reply["more"] = more;
  return reply;
}

json ClearLog(Core::Impl& I, const json&) {
  // The counter is left running, unlike in Teardown, so a seq the caller noted earlier still works
  // as "since" for what comes after the clearing.
  I.log.clear();
  return nullptr;
}

// The room's lines from "from" (0: the first), at most "count" of them;
// "total" is how many the room holds.
json Transcript(Core::Impl& I, const json& req) {
  const Room& room = I.core.ChatRoom();
  const std::size_t total = room.lines.size();
  const std::size_t from = std::min(total, req.value("from", std::size_t{0}));
  const std::size_t count = std::min(total - from, req.value("count", total));
  json lines = json::array();
  for (std::size_t i = from; i < from + count; ++i) {
    const auto& l = room.lines[i];
    lines.push_back({{"user", U8(l.user)}, {"html", U8(l.html)}, {"text", U8(text::ChatToPlain(l.html))}});
  }
  return {{"room", room.window ? json(U8(room.name)) : json()}, {"lines", lines}, {"total", total}};
}

// What an answer too large for the channel says to ask instead.
std::string_view HowToAskForLess(const std::string& cmd) {
  if (cmd == "log")
    return "a \"filter\" (\"since\" a seq, \"type\", \"event\", \"msg\", ...) or a page (\"count\" entries; the next "
           "page \"since\" the last one's seq)";
  if (cmd == "transcript") return "a page of lines (\"from\" a line, from 0, and \"count\" lines)";
  return {};
}

json WindowTrees(Core::Impl& I, const json&) {
  json tops = json::array();
  for (HWND h : ThreadWindows())
    if (h != I.core.Control() && (I.wins.count(h) || SameClass(ClassOf(h), u"#32768"))) tops.push_back(I.WindowTree(h));
  return {{"windows", tops}};
}

json State(Core::Impl& I, const json&) {
  const Core& core = I.core;
  const Room& room = I.core.ChatRoom();
  json menus = json::array();
  for (const auto& [id, item] : I.menuItems) menus.push_back({{"id", id}, {"menu", U8(item.menu)}, {"item", U8(item.text)}});
  return {{"user", U8(core.User())},
          {"room", room.window ? json(U8(room.name)) : json()},
          {"frame", HandleNum(core.Frame())},
          {"mdi", HandleNum(core.Mdi())},
          {"toolbar", HandleNum(core.Toolbar())},
          {"keywordBox", HandleNum(core.KeywordBox())},
          {"roomWindow", HandleNum(room.window)},
          {"transcript", HandleNum(room.transcript)},
          {"input", HandleNum(room.input)},
          {"people", HandleNum(room.people)},
          {"menuItems", menus}};
}

json Say(Core::Impl& I, const json& req) {
  I.core.PostChat(U16(req.value("user", json())), U16(req.value("html", json())));
  return nullptr;
}

json OpenSwitchOrCloseRoom(Core::Impl& I, const json& req) {
  Core& core = I.core;
  HWND window = core.ChatRoom().window;
  // Closing comes first and does nothing if no room is open. Otherwise a "people" list means
  // opening a room with exactly those people; without one an open room is switched, and with none
  // open a room without people is opened.
  if (!req.value("open", true)) {
    if (window) core.Close(window);
    return nullptr;
  }
  auto name = U16(req.value("name", json("Lobby")));
  if (req.contains("people")) core.OpenRoom(name, Strings(req["people"]));
  else if (window) core.SwitchRoom(name);
  else core.OpenRoom(name, {});
  return nullptr;
}

json OpenBox(Core::Impl& I, const json& req) {
  BoxSpec b;
  b.text = U16(req.value("text", json()));
  b.yesNo = req.value("yesNo", false);
  b.presses = req.value("presses", 1);
  b.fillDelayMs = req.value("delayMs", 0);
  return {{"hwnd", HandleNum(I.core.ShowBox(std::move(b)))}};
}

json Quit(Core::Impl& I, const json&) {
  // Only sets a mark. ControlProc posts WM_QUIT after it has sent the answer, so the requester
  // still hears that its "quit" was taken.
  I.quit = true;
  return nullptr;
}

// The channel serves the faults.* commands itself (faults.cpp).
const std::map<std::string, CoreCommand> kCoreCommands = {
    {"ping", Ping},
    {"setup", SetUpScenario},
    {"log", LogEntries},
    {"clear", ClearLog},
    {"transcript", Transcript},
    {"windows", WindowTrees},
    {"state", State},
    {"say", Say},
    {"room", OpenSwitchOrCloseRoom},
    {"box", OpenBox},
    {"quit", Quit},
};

}  // namespace

json Core::Impl::Command(const json& req) {
  // ReadRequest has already checked what comes in through ControlProc; checking here too holds a
  // request passed in directly to the same rules, on which the command functions rely when they
  // read their keys.
  CheckRequest(req, ScenarioKinds());
  const std::string cmd = req["cmd"];
  json fields;
  if (auto c = kCoreCommands.find(cmd); c != kCoreCommands.end()) {
    fields = c->second(*this, req);
  } else {  // KIND.VERB
    auto dot = cmd.find('.');
    // Split at the first dot: "a.b.c" gives kind "a" and verb "b.c". Without a dot the whole text
    // is the kind and the verb is empty.
    std::string kindName = cmd.substr(0, dot), verb = dot == std::string::npos ? "" : cmd.substr(dot + 1);
    auto k = std::find_if(Kinds().begin(), Kinds().end(), [&](const Kind& k) { return k.name == kindName; });
    if (k == Kinds().end() || !k->commands.count(verb)) throw Refused("unknown command: " + cmd);
    fields = k->commands[verb](core, req);
  }
  json reply = {{"ok", true}};
  if (fields.is_object())
    for (auto& [key, v] : fields.items()) reply[key] = v;
  return reply;
}

// ---------------------------------------------------------------- the loop

namespace {

LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Core::Impl* I = CurrentImpl();
  if (!I) return DefWindowProcW(h, m, w, l);
  if (m == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    if (!cds || cds->dwData != kCopyDataTag) return FALSE;
    const std::string_view body(cds->lpData ? static_cast<const char*>(cds->lpData) : "",
                                cds->lpData ? cds->cbData : 0);
    json reply;
    // Kept outside the try so that it is still known when the answer turns out too large. It stays
    // empty if the request could not be read.
    std::string command;
    // Counts handlers that are running inside one another. What lies in graveyard is freed only
    // when the count is back at 0, because an outer handler may still be using it.
    ++I->depth;
    try {
      const json request = ReadRequest(body);
      command = request["cmd"];
      reply = I->Command(request);
    } catch (const std::exception& e) {
      reply = ErrorReply(e);
    }
    --I->depth;
    // Sent before TRUE is returned, since Client::RequestText looks for the complete answer as
    // soon as its own send comes back.
    SendAnswer(reinterpret_cast<HWND>(w), h, reply, HowToAskForLess(command));
    if (I->quit) PostQuitMessage(0);
    if (I->depth == 0) I->graveyard.clear();
    return TRUE;
  }
  if (m == WM_TIMER) {
    // A Windows timer repeats until it is killed; doing so first makes each one fire once, even if
    // its function takes long or handles messages itself.
    KillTimer(h, w);
    auto it = I->timers.find(w);
    if (it == I->timers.end()) return 0;
    // Moved out and erased before the call: the function may set new timers or tear the scenario
    // down, which clears the map and would otherwise destroy the function while it runs.
    auto f = std::move(it->second);
    I->timers.erase(it);
    ++I->depth;
    try {
      f();
    } catch (const std::exception& e) {
      // Recorded as an event, since a timer has no requester to answer and an exception must not
      // leave a window procedure.
      I->core.Event("error", {{"what", e.what()}});
    }
    --I->depth;
    if (I->depth == 0) I->graveyard.clear();
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

int RunSim(const RunOptions& o) {
  Core core;
  return core.impl().Run(o);
}

int Core::Impl::Run(const RunOptions& o) {
  // Counts as busy during the start, and again during the closing below. A message handled
  // meanwhile thus cannot bring depth to 0 and free the graveyard under the running set-up.
  depth = 1;
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ControlProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kUiControlClass;
    RegisterClassExW(&wc);
    registered = true;
  }
  core.control_ = CreateWindowExW(0, kUiControlClass, L"Corvix Sim", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  // Programs talk to the channel's window, on a thread of its own.
  const HWND channel = StartChannel(core.control_);
  if (!o.scenario.is_null()) {
    try {
      Setup(o.scenario);
    } catch (const std::exception& e) {
      // A scenario refused at the start: the sim does not run.
      if (o.refused) o.refused(e.what());
      // The channel was given the control window's handle, so it is stopped before that window
      // goes. The normal end below keeps the same order.
      StopChannel();
      Teardown();
      DestroyWindow(core.control_);
      core.control_ = nullptr;
      return kScenarioRefused;
    }
  }
  // Drops what the start itself recorded, so that a program's first look at the log shows only
  // what came after. The caller learns the channel's window from ready, once the scenario stands.
  log.clear();
  depth = 0;
  if (o.ready) o.ready(channel);
  const int code = Loop(o.parentPid);
  StopChannel();
  depth = 1;
  Teardown();
  DestroyWindow(core.control_);
  core.control_ = nullptr;
  return code;
}

int Core::Impl::Loop(unsigned long parentPid) {
  // Without a parent id, or if the process cannot be opened, the handle is null and the loop waits
  // for messages alone.
  const KernelHandle parentProcess(parentPid ? OpenProcess(SYNCHRONIZE, FALSE, parentPid) : nullptr);
  HANDLE parent = parentProcess.get();
  int code = 0;
  for (bool running = true; running;) {
    depth = 0;  // here the sim is idle, whatever a faulting handler left behind
    DWORD n = parent ? 1 : 0;
    // MWMO_INPUTAVAILABLE also wakes for messages that were seen earlier but left in the queue;
    // without it they could lie there until a new one came.
    DWORD r = MsgWaitForMultipleObjectsEx(n, &parent, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The test of parent is needed: with no handle to wait for, WAIT_OBJECT_0 + 0 is the value
    // that announces a message. With one handle, a message gives WAIT_OBJECT_0 + 1.
    if (parent && r == WAIT_OBJECT_0) break;  // the program that started the sim has gone
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        code = static_cast<int>(msg.wParam);
        // The break leaves only the inner loop, so the flag is what ends the outer one. Messages
        // still queued behind WM_QUIT are not dispatched here.
        running = false;
        break;
      }
      // Only keys really held down are translated into characters (a person
      // typing); keys posted by a program leave the key state alone, so they
      // never turn into WM_CHAR messages nobody sent.
      if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
          (GetKeyState(static_cast<int>(msg.wParam)) & 0x8000))
        TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return code;
}

}  // namespace corvix::sim
