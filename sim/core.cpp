// The sim's windows: classes, the common window procedure (recording and
// default behaviour), painting, the chat room, the message box, timers.
#include "sim/impl.h"
#include "sim/live.h"

#include <algorithm>

#include "text/chat_html.h"
#include "text/utf.h"

namespace corvix::sim {
namespace {

// The one live Core, not owned here: the constructor sets it and the destructor clears it. Window
// and hook callbacks have no other way to the sim's state, so they must cope with null before and
// after a Core's life.
Core* g_core = nullptr;

struct ClassInfo {
  const wchar_t* name;
  Type type;
  const wchar_t* super;  // system class it extends, or nullptr
  // Fill colour that Paint looks up by class name. The rows that extend a system class hold 0,
  // because their base procedure paints them and the value is not read.
  COLORREF bg;
};
// Every class the sim registers. Top-level and MDI classes get their own
// registration below; these are the controls and containers.
const ClassInfo kClasses[] = {
    {L"AOL Toolbar", Type::Plain, nullptr, RGB(212, 208, 200)},
    {L"_AOL_Toolbar", Type::Plain, nullptr, RGB(212, 208, 200)},
    {L"_AOL_Combobox", Type::Plain, nullptr, RGB(255, 255, 255)},
    {L"_AOL_FontCombo", Type::Plain, nullptr, RGB(255, 255, 255)},
    {L"_AOL_TabControl", Type::Plain, nullptr, RGB(230, 230, 230)},
    {L"_AOL_TabPage", Type::Plain, nullptr, RGB(240, 240, 240)},
    {L"_AOL_Icon", Type::Icon, nullptr, RGB(190, 205, 235)},
    {L"_AOL_Static", Type::Static, nullptr, RGB(236, 233, 216)},
    {L"_AOL_Glyph", Type::Static, nullptr, RGB(236, 233, 216)},
    {L"_AOL_View", Type::View, nullptr, RGB(255, 255, 255)},
    {L"_AOL_Checkbox", Type::Checkbox, nullptr, RGB(236, 233, 216)},
    {L"RICHCNTL", Type::Rich, nullptr, RGB(255, 255, 255)},
    {L"_AOL_Listbox", Type::List, L"LISTBOX", 0},
    {L"_AOL_Tree", Type::List, L"LISTBOX", 0},
    {L"_AOL_Edit", Type::Edit, L"EDIT", 0},
};

struct Registered {
  Type type;
  // The system control's own procedure, which Base calls through CallWindowProcW. It is nullptr
  // for classes with no super, and those end in DefWindowProcW.
  WNDPROC base;
  COLORREF bg;
};
// Outlives any single Core and nothing removes entries, just as the window classes themselves stay
// registered with the process. Look up with Lower(name), or a class spelt in another case is
// missed.
std::map<std::u16string, Registered>& Registry() {  // key: lower-case class name
  static std::map<std::u16string, Registered> r;
  return r;
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Gives a class SimProc as its procedure and notes what Rec, Base and Paint need to know about it.
// The first registration of a name wins; a later one, even in other letter case, returns without
// changing type or colour.
void RegisterOne(const wchar_t* name, Type type, const wchar_t* super, COLORREF bg, UINT style = 0) {
  auto key = Lower(reinterpret_cast<const char16_t*>(name));
  if (Registry().count(key)) return;
  WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
  WNDPROC base = nullptr;
  if (super) {
    // Copies the whole system class, including the extra window bytes its procedure relies on.
    // Building a fresh WNDCLASSEXW for a list or an edit would leave that procedure without its
    // storage.
    GetClassInfoExW(nullptr, super, &wc);
    // Must be saved before lpfnWndProc is replaced below, as this is the route by which the system
    // control still gets its messages.
    base = wc.lpfnWndProc;
    wc.cbSize = sizeof wc;
    wc.hInstance = Instance();
  } else {
    // Without CS_DBLCLKS the platform would send a second plain button-down instead of
    // WM_LBUTTONDBLCLK, which IconMessage handles.
    wc.style = CS_DBLCLKS | style;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // No class brush: the background comes from the bg colour, which Paint fills in.
    wc.hbrBackground = nullptr;
    wc.hInstance = Instance();
  }
  wc.lpszClassName = name;
  wc.lpfnWndProc = SimProc;
  // The copied system class carries CS_GLOBALCLASS; clearing it makes the new class local to this
  // module instance.
  wc.style &= ~CS_GLOBALCLASS;
  RegisterClassExW(&wc);
  Registry()[key] = {type, base, bg};
}

// Layout of children without a place: a size per class.
SIZE DefaultSize(std::u16string_view cls) {
  // AddChild uses these where a spec's width or height is 0 or less, each dimension on its own: an
  // _AOL_Icon given w = 60 and h = 0 becomes 60 by 30.
  struct { std::u16string_view cls; int w, h; } sizes[] = {
      {u"_AOL_Icon", 44, 30},    {u"_AOL_Static", 120, 20}, {u"_AOL_Glyph", 24, 24},
      {u"_AOL_View", 380, 90},   {u"_AOL_Checkbox", 180, 20}, {u"RICHCNTL", 380, 60},
      {u"_AOL_Listbox", 180, 90}, {u"_AOL_Tree", 380, 90},  {u"_AOL_Edit", 240, 22},
      {u"_AOL_Combobox", 160, 22}, {u"_AOL_FontCombo", 120, 22}, {u"_AOL_TabControl", 390, 120},
      {u"_AOL_TabPage", 120, 22},
  };
  for (auto& s : sizes)
    if (SameClass(s.cls, cls)) return {s.w, s.h};
  // Any class without a row, including one registered on the fly by AddChild, gets this size.
  return {120, 22};
}


}  // namespace

// Which messages carry a pointer in lParam: text handed in, or a buffer.
int LParamKindOf(UINT m) {
  // The enum is local, so callers see plain integers: 0 for a number, 1 for text handed in, 2 for
  // another pointer. Keep the order if a kind is added, since the values are the function's
  // contract.
  enum { Number, TextIn, Pointer };
  switch (m) {
    case WM_SETTEXT: case LB_ADDSTRING: case LB_INSERTSTRING: case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: case LB_SELECTSTRING: case LB_DIR: case CB_ADDSTRING:
    case CB_INSERTSTRING: case CB_FINDSTRING: case CB_FINDSTRINGEXACT: case CB_SELECTSTRING:
    case CB_DIR: case EM_REPLACESEL:
      return TextIn;
    case WM_GETTEXT: case LB_GETTEXT: case CB_GETLBTEXT: case EM_GETLINE: case LB_GETITEMRECT:
    case LB_GETSELITEMS: case LB_SETTABSTOPS: case EM_GETSEL: case EM_GETRECT: case EM_SETRECT:
    case EM_SETRECTNP: case CB_GETEDITSEL: case CB_GETDROPPEDCONTROLRECT: case WM_COPYDATA:
    case WM_NOTIFY: case WM_CREATE: case WM_NCCREATE: case WM_MDICREATE: case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: case WM_GETMINMAXINFO: case WM_NCCALCSIZE: case WM_STYLECHANGING:
    case WM_STYLECHANGED: case WM_SETTINGCHANGE: case WM_HELP: case WM_DRAWITEM:
    case WM_MEASUREITEM: case WM_COMPAREITEM: case WM_DELETEITEM: case WM_GETDLGCODE:
      return Pointer;
    // An unlisted message counts as a plain number, so its lParam is not taken for an address. A
    // new message with a pointer has to be added above to be treated as one.
    default:
      return Number;
  }
}

// Reads at most max UTF-16 units and stops early at a terminator. The bound is tested before p[n],
// so text with no terminator is cut at max and the unit after it is not touched. The address must
// be readable in this process; 0 gives an empty string.
std::u16string WideAt(LPARAM l, std::size_t max) {
  if (!l) return {};
  const auto* p = reinterpret_cast<const char16_t*>(l);
  std::size_t n = 0;
  while (n < max && p[n]) ++n;
  return std::u16string(p, n);
}

// GA_PARENT gives the real parent, whereas GetParent would give the owner for a top-level window.
// The desktop is mapped to null, so loops that climb with this function end at the top-level
// window.
HWND ParentOf(HWND h) {
  HWND p = GetAncestor(h, GA_PARENT);
  return p == GetDesktopWindow() ? nullptr : p;
}

// Climbs from h, which may itself be the answer, to the nearest AOL Child or else the top-level
// window. An icon inside a tab page inside an AOL Child yields that AOL Child, not the frame
// around it. Null comes back as null.
HWND OwnerOf(HWND h) {
  for (HWND c = h; c; c = ParentOf(c))
    if (SameClass(ClassOf(c), u"AOL Child") || !ParentOf(c)) return c;
  return h;
}

namespace {

LRESULT CALLBACK HookProc(int code, WPARAM w, LPARAM l) {
  // Posted messages to windows of the sim's thread that are not its own
  // (the pop-up menu #32768 while a kind tracks it) are recorded here.
  auto* I = CurrentImpl();
  // PM_REMOVE limits this to messages really taken off the queue; one that is merely peeked at
  // would otherwise be recorded again when it is removed.
  if (I && code == HC_ACTION && w == PM_REMOVE) {
    const MSG* msg = reinterpret_cast<const MSG*>(l);
    // Windows with a record go through SimProc, which records for itself, so they are left out to
    // avoid double entries.
    if (msg->hwnd && !I->wins.count(msg->hwnd) && msg->hwnd != I->core.Control() && !IsNoise(msg->message) &&
        I->depth == 0) {
      // RecordMsg reads classes and captions, which can send messages. The raised depth keeps
      // SimProc from recording those as if they came from outside.
      ++I->depth;
      I->RecordMsg(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
      --I->depth;
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

INT_PTR CALLBACK BoxProc(HWND d, UINT m, WPARAM w, LPARAM) {
  auto* I = CurrentImpl();
  if (!I) return FALSE;
  // ShowBox stores the entry after the dialog has been created, so messages sent during creation
  // find nothing and get the default answer. WM_INITDIALOG is answered before that test, and TRUE
  // lets the dialog manager set the focus.
  auto it = I->boxes.find(d);
  if (m == WM_INITDIALOG) return TRUE;
  if (it == I->boxes.end()) return FALSE;
  int id = 0;
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDYES || LOWORD(w) == IDNO || LOWORD(w) == IDCANCEL))
    id = LOWORD(w);
  else if (m == WM_CLOSE)
    id = IDCANCEL;
  else
    return FALSE;
  BoxState& b = it->second;
  // Like the platform's message box: Cancel (Esc, close) counts as OK on a
  // box with one OK button and is refused on a Yes/No box.
  if (id == IDCANCEL) {
    if (b.request.yesNo) return TRUE;
    id = IDOK;
  }
  // The two sides are equal in just the wrong cases: IDOK on a Yes/No box (true == true), or IDYES
  // and IDNO on an OK box (false == false).
  if ((id == IDOK) == b.request.yesNo) return TRUE;  // a button the box does not have
  std::u16string answer = id == IDOK ? u"OK" : id == IDYES ? u"Yes" : u"No";
  ++b.pressed;
  I->core.Event("box.press", {{"answer", U8(answer)}, {"press", b.pressed}, {"of", b.request.presses}});
  // The box stays up until it has been pressed often enough. With presses = 2 the first press
  // records 1 of 2 and returns; the second records 2 of 2 and goes on to close it. The answer
  // reported is that of the last press.
  if (b.pressed < b.request.presses) return TRUE;
  // Moved out because erase destroys the entry b refers to. From here on b must not be used.
  BoxSpec request = std::move(b.request);
  I->boxes.erase(it);
  I->core.Event("box", {{"text", U8(request.text)}, {"answer", U8(answer)}});
  DestroyWindow(d);
  // Runs last, with the entry erased and the window destroyed, so the callback can open another
  // box without meeting this one.
  if (request.onAnswer) request.onAnswer(answer);
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------- helpers

std::u16string U16(std::string_view utf8) { return text::FromUtf8Lossy(utf8); }
// Null, numbers and other non-strings give an empty string rather than an exception.
// ChildSpecsFrom relies on this for missing keys, whose default is a null json.
std::u16string U16(const json& j) { return j.is_string() ? U16(j.get_ref<const std::string&>()) : std::u16string{}; }
std::string U8(std::u16string_view t) { return text::ToUtf8(t); }

// Asks for the length, then the text. The length may be an overestimate, so the second count
// decides the final size: "Send" gives 4, a buffer of 5 for the terminator, then a resize to 4. On
// the sim's own windows both calls arrive in SimProc as messages.
std::u16string TextOf(HWND w) {
  int n = GetWindowTextLengthW(w);
  std::u16string s(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  n = GetWindowTextW(w, reinterpret_cast<wchar_t*>(s.data()), static_cast<int>(s.size()));
  s.resize(static_cast<std::size_t>(std::max(n, 0)));
  return s;
}

// Folds A to Z and leaves other letters as they are. The length does not change, so an offset
// found in the lowered text is valid in the original; RunKeyword depends on that.
std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// Strips spaces at both ends, not tabs or line breaks. Text of spaces alone gives an empty string.
std::u16string Trim(std::u16string_view text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

// Window class names are case-insensitive on the platform, so comparisons of them go through here.
bool SameClass(std::u16string_view a, std::u16string_view b) { return Lower(a) == Lower(b); }

// A failed call returns 0, which becomes an empty name; that matches no registered class.
std::u16string ClassOf(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return std::u16string(reinterpret_cast<char16_t*>(buf), static_cast<std::size_t>(std::max(n, 0)));
}

Core::Impl* CurrentImpl() { return g_core ? &g_core->impl() : nullptr; }

// An entry may be a bare string, which is a class name, or an object. Entries of another kind are
// skipped, and anything but an array gives no children.
std::vector<ChildSpec> ChildSpecsFrom(const json& children) {
  std::vector<ChildSpec> out;
  if (!children.is_array()) return out;
  for (const auto& c : children) {
    if (c.is_string()) {
      out.emplace_back(U16(c));
    } else if (c.is_object()) {
      ChildSpec s(U16(c.value("class", json())), U16(c.value("text", json())));
      // A negative x or y asks AddChild for flow layout, and both must be given for a fixed place:
      // x = 10 alone still flows. A width or height of 0 asks for the class's default size.
      s.x = c.value("x", -1);
      s.y = c.value("y", -1);
      s.w = c.value("w", 0);
      s.h = c.value("h", 0);
      out.push_back(std::move(s));
    }
  }
  return out;
}

// Runs once per process rather than once per Core, because the classes stay registered when a Core
// goes. It has to come before any window is created.
void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const auto& c : kClasses) RegisterOne(c.name, c.type, c.super, c.bg);
  RegisterOne(L"AOL Frame25", Type::Frame, nullptr, RGB(128, 128, 128));
  RegisterOne(L"AOL Child", Type::Child, nullptr, RGB(236, 233, 216));
  RegisterOne(L"_AOL_Modal", Type::Top, nullptr, RGB(236, 233, 216));
}

// ---------------------------------------------------------------- Core

Core& Core::Get() { return *g_core; }

Core::Core() : impl_(std::make_unique<Impl>(*this)) {
  // Set before the hook is installed, since HookProc finds the state through it.
  g_core = this;
  RegisterClasses();
  // The hook covers the thread that constructs the Core, so this must be the thread that creates
  // the windows and pumps their messages.
  impl_->hook.reset(SetWindowsHookExW(WH_GETMESSAGE, HookProc, nullptr, GetCurrentThreadId()));
  NONCLIENTMETRICSW ncm = {};
  ncm.cbSize = sizeof ncm;
  LOGFONTW lf{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) lf = ncm.lfMessageFont;
  else { lf.lfHeight = -12; wcscpy(lf.lfFaceName, L"Arial"); }
  // Height and face are set whichever branch ran above, so the system's message font contributes
  // just the remaining fields.
  lf.lfHeight = -13;
  wcscpy(lf.lfFaceName, L"Arial");
  impl_->font.reset(CreateFontIndirectW(&lf));
  // The fonts come from one LOGFONTW changed step by step, so the order counts: bold, then bold
  // with underline, then back to normal weight with the underline still on for plain links.
  lf.lfWeight = FW_BOLD;
  impl_->bold.reset(CreateFontIndirectW(&lf));
  lf.lfUnderline = TRUE;
  impl_->boldLink.reset(CreateFontIndirectW(&lf));
  lf.lfWeight = FW_NORMAL;
  impl_->link.reset(CreateFontIndirectW(&lf));
}

Core::~Core() {
  impl_.reset();  // its hook and fonts go with it
  g_core = nullptr;
}

HWND Core::ToolbarIcon(int k) const { return NthChild(toolbar_, u"_AOL_Icon", k); }

// Finds the k-th direct child of a class, counting from 1 in z-order, so a number can point to
// another window after the order changes. The null check matters: FindWindowExW takes a null
// parent as the desktop and would search top-level windows.
HWND Core::NthChild(HWND parent, std::u16string_view cls, int k) {
  if (!parent || k < 1) return nullptr;
  std::u16string c(cls);
  HWND h = nullptr;
  for (int i = 0; i < k; ++i) {
    h = FindWindowExW(parent, h, W(c), nullptr);
    if (!h) return nullptr;
  }
  return h;
}

// The inverse of NthChild: the 1-based place of w among siblings of its class, or 0 if it is not
// found. A top-level window is counted among the desktop's windows of that class.
int Core::IndexOf(HWND w) {
  HWND parent = GetAncestor(w, GA_PARENT);
  if (parent == GetDesktopWindow()) parent = nullptr;
  std::u16string c = ClassOf(w);
  int k = 1;
  for (HWND h = FindWindowExW(parent, nullptr, W(c), nullptr); h; h = FindWindowExW(parent, h, W(c), nullptr), ++k)
    if (h == w) return k;
  return 0;
}

// Creates the window's record if there is none yet, so behaviour can be attached before its first
// message is seen. The reference belongs to that record and must not be kept past the window's
// life.
Behavior& Core::On(HWND w) { return impl_->Rec(w)->beh; }

bool Core::Checked(HWND box) const {
  // Uses find rather than Rec, so asking about an unknown window answers false and leaves no
  // record behind.
  auto it = impl_->wins.find(box);
  return it != impl_->wins.end() && it->second->checked;
}

// Changes state and repaints without calling Click, so no "click" event is made and no onClick
// runs.
void Core::SetChecked(HWND box, bool on) {
  impl_->Rec(box)->checked = on;
  InvalidateRect(box, nullptr, TRUE);
}

// Goes straight to destruction: WM_CLOSE is not sent, so onClose cannot refuse and no "close"
// event is recorded. An AOL Child has to go through the MDI client, which keeps its own account of
// its children.
void Core::Close(HWND w) {
  if (!IsWindow(w)) return;
  if (SameClass(ClassOf(w), u"AOL Child"))
    SendMessageW(mdi_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
  else
    DestroyWindow(w);
}

// Files the callback under a fresh id and arms a timer with the same id on the control window.
// control_ must exist by then: with a null window SetTimer ignores the id it is given, and the
// callback could not be matched.
void Core::After(int ms, std::function<void()> f) {
  UINT_PTR id = impl_->nextTimer++;
  impl_->timers[id] = std::move(f);
  // A negative delay is raised to 0, because the cast to UINT would turn it into a very long one.
  SetTimer(control_, id, static_cast<UINT>(std::max(ms, 0)), nullptr);
}

void Core::Event(const std::string& name, json fields) {
  json e = {{"type", "event"}, {"event", name}};
  // Fields are copied over the base object, so one named "type" or "event" would replace the
  // entry's own.
  for (auto& [k, v] : fields.items()) e[k] = v;
  impl_->Push(std::move(e));
  // Runs before Event returns and after the entry is pushed, so callers should expect the sim's
  // state to change across any call to Event.
  live::OnEvent(*this, name);  // the user acting on what the client just did
}

// Messages sent while the scope lives are recorded as if they came from outside, because SimProc
// records at depth 0. The old depth is saved in the object, so scopes may be nested if they end in
// reverse order.
Core::ExternalScope::ExternalScope() : saved(Get().impl().depth) { Get().impl().depth = 0; }
Core::ExternalScope::~ExternalScope() { Get().impl().depth = saved; }

// Finds or creates the menu, then appends the item. Returns the new command id, or 0 when there is
// no menu bar or when an empty item text asked for a separator, in which case run is dropped.
UINT Core::AddMenuItem(const std::u16string& menu, const std::u16string& item, std::function<void()> run) {
  auto& I = *impl_;
  if (!I.bar) return 0;
  HMENU sub = nullptr;
  int n = GetMenuItemCount(I.bar);
  for (int i = 0; i < n && !sub; ++i) {
    wchar_t buf[128];
    GetMenuStringW(I.bar, i, buf, 128, MF_BYPOSITION);
    std::u16string t(reinterpret_cast<char16_t*>(buf));
    // Mnemonic marks are removed from both sides and case is ignored, so "file" finds a menu
    // titled "&File" instead of adding a second one.
    t.erase(std::remove(t.begin(), t.end(), u'&'), t.end());
    std::u16string want = menu;
    want.erase(std::remove(want.begin(), want.end(), u'&'), want.end());
    if (Lower(t) == Lower(want)) sub = GetSubMenu(I.bar, i);
  }
  if (!sub) {
    sub = CreatePopupMenu();
    AppendMenuW(I.bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), W(menu));
  }
  if (item.empty()) {
    AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
    return 0;
  }
  UINT id = I.nextMenuId++;
  AppendMenuW(sub, MF_STRING, id, W(item));
  // FrameMessage looks the command up here by id when WM_COMMAND arrives.
  I.menuItems[id] = {menu, item, std::move(run)};
  // A change to a menu bar does not show until the bar is redrawn.
  if (frame_) DrawMenuBar(frame_);
  return id;
}

// ---------------------------------------------------------------- windows

HWND Core::AddChild(HWND parent, const ChildSpec& child) {
  std::u16string cls = child.cls;
  auto key = Lower(cls);
  // System classes are created under their own names, so they do not start with SimProc and need
  // the Adopt call further down.
  bool system = key == u"edit" || key == u"button" || key == u"static" || key == u"listbox" || key == u"combobox";
  // An unknown class is registered as Plain on first use, since CreateWindowExW fails for a class
  // nobody registered. Scenarios can therefore name any class.
  if (!system && !Registry().count(key)) RegisterOne(W(cls), Type::Plain, nullptr, RGB(236, 233, 216));
  WinRec* pr = impl_->Rec(parent);
  SIZE sz = DefaultSize(cls);
  int w = child.w > 0 ? child.w : sz.cx, h = child.h > 0 ? child.h : sz.cy;
  int x = child.x, y = child.y;
  if (x < 0 || y < 0) {  // flow layout: left to right, then the next row
    RECT rc;
    GetClientRect(parent, &rc);
    // The flowX > 4 test keeps a child wider than the parent from wrapping forever: at the start
    // of a row it is placed even if it sticks out. In a client area 420 wide, with flowX = 374 and
    // w = 120, 494 exceeds 416, so x returns to 4 and y moves down by the row's height plus 4.
    if (pr->flowX > 4 && pr->flowX + w > rc.right - 4) {
      pr->flowX = 4;
      pr->flowY += pr->flowRow + 4;
      pr->flowRow = 0;
    }
    x = pr->flowX;
    y = pr->flowY;
    pr->flowX += w + 4;
    // The tallest child sets the row's height. Children with a fixed place skip this block and do
    // not move the flow.
    pr->flowRow = std::max(pr->flowRow, h);
  }
  DWORD style = WS_CHILD | WS_VISIBLE | child.style;
  if (Registry().count(key) && Registry()[key].type == Type::List)
    style |= LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT;
  if (Registry().count(key) && Registry()[key].type == Type::Edit) style |= WS_BORDER | ES_AUTOHSCROLL;
  HWND c = CreateWindowExW(0, W(cls), W(child.text), style, x, y, w, h, parent, nullptr, Instance(), nullptr);
  // The swap of procedures comes after creation, so the control's creation messages went to its
  // own procedure. An edit gets Type::Edit so that Enter reaches EditMessage.
  if (c && system) impl_->Adopt(c, key == u"edit" ? Type::Edit : Type::Adopted);
  if (c) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(impl_->font.get()), FALSE);
  return c;
}

// The cascade repeats after ten windows: n = 3 gives x = 452 and y = 80, and the eleventh window
// is back at 380, 8.
HWND Core::CreateChild(const std::u16string& caption, const std::vector<ChildSpec>& children, int w, int h) {
  // Each new window a little below and right of the last, as the client cascades them.
  int n = impl_->cascade++ % 10;
  HWND c = CreateMDIWindowW(L"AOL Child", W(caption), WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            380 + 24 * n, 8 + 24 * n, w, h, mdi_, Instance(), 0);
  if (!c) return nullptr;
  FaultAtWindow(c);  // faults.cpp: a hang while the window is being made
  for (const auto& s : children) AddChild(c, s);
  return c;
}

HWND Core::CreateTop(const std::u16string& cls, const std::u16string& caption,
                     const std::vector<ChildSpec>& children, int w, int h) {
  // Registering as Type::Top is what makes WM_CLOSE destroy the window. A name already registered
  // keeps its earlier type.
  if (!Registry().count(Lower(cls))) RegisterOne(W(cls), Type::Top, nullptr, RGB(236, 233, 216));
  HWND t = CreateWindowExW(0, W(cls), W(caption), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN,
                           300, 200, w, h, frame_, nullptr, Instance(), nullptr);
  if (!t) return nullptr;
  FaultAtWindow(t);
  for (const auto& s : children) AddChild(t, s);
  return t;
}

// Three routes: "top" gives a top-level window owned by the frame, AOL Child an MDI window, and
// any other class a plain child of the MDI client. Only the last has to add its own children, as
// the other two creators do it themselves. Returns null if creation failed.
HWND Core::CreateFromScenario(const json& e) {
  std::u16string cls = e.contains("class") ? U16(e["class"]) : u"AOL Child";
  std::u16string caption = U16(e.value("caption", json()));
  auto children = ChildSpecsFrom(e.value("children", json::array()));
  int w = e.value("w", 420), h = e.value("h", 300);
  HWND made;
  if (e.value("top", false)) made = CreateTop(cls, caption, children, w, h);
  else if (SameClass(cls, u"AOL Child")) made = CreateChild(caption, children, w, h);
  else {  // another class inside the MDIClient
    ChildSpec s(cls, caption);
    s.w = w;
    s.h = h;
    made = AddChild(mdi_, s);
    if (made) for (const auto& c : children) AddChild(made, c);
  }
  return made;
}

// ---------------------------------------------------------------- chat room

HWND Core::OpenRoom(const std::u16string& name, const std::vector<std::u16string>& people) {
  // A room that is still open is reused, so its window and control handles stay the same and just
  // the name, lines and people change.
  if (room_.window && IsWindow(room_.window)) {
    SwitchRoom(name, &people);
    return room_.window;
  }
  // Drops handles and lines left from an earlier room before new ones are filled in.
  room_ = Room{};
  room_.name = name;
  HWND r = CreateMDIWindowW(L"AOL Child", W(name), WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 30, 560,
                            340, mdi_, Instance(), 0);
  room_.window = r;
  ChildSpec transcript(u"RICHCNTL"), input(u"RICHCNTL"), list(u"_AOL_Listbox"), icon(u"_AOL_Icon", u"Send"),
      stat(u"_AOL_Static", u"People Here");
  transcript.x = 6, transcript.y = 6, transcript.w = 380, transcript.h = 210;
  input.x = 6, input.y = 222, input.w = 320, input.h = 44;
  list.x = 394, list.y = 26, list.w = 142, list.h = 190;
  icon.x = 332, icon.y = 222, icon.w = 54, icon.h = 44;
  stat.x = 394, stat.y = 6, stat.w = 142, stat.h = 18;
  room_.transcript = AddChild(r, transcript);
  room_.input = AddChild(r, input);
  room_.people = AddChild(r, list);
  AddChild(r, icon);
  AddChild(r, stat);
  // The room's Send icon posts the input line, as Enter does.
  On(NthChild(r, u"_AOL_Icon", 1)).onClick = [this](HWND) { impl_->Enter(room_.input); };
  // Called once the controls exist, since it writes to the transcript and the people list. It also
  // raises the "room" event, so a new room and a reused one report alike.
  SwitchRoom(name, &people);
  return r;
}

// Clears the conversation and renames the window. A null people leaves the list as it is, while an
// empty vector empties it. Without a room window it does nothing, not even an event.
void Core::SwitchRoom(const std::u16string& name, const std::vector<std::u16string>* people) {
  if (!room_.window) return;
  room_.name = name;
  room_.lines.clear();
  SetWindowTextW(room_.window, W(name));
  impl_->SyncTranscript();
  if (people) {
    SendMessageW(room_.people, LB_RESETCONTENT, 0, 0);
    for (const auto& p : *people) SendMessageW(room_.people, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(p)));
  }
  Event("room", {{"name", U8(name)}});
  // Listeners run last, when the name, transcript and people are already those of the new room.
  for (auto& f : roomListeners_) f();
}

void Core::PostChat(const std::u16string& user, const std::u16string& html) {
  // With no room open the post is dropped: no line is kept and no "chat" event is made.
  if (!room_.window) return;
  room_.lines.push_back({user, html});
  Event("chat", {{"room", U8(room_.name)}, {"user", U8(user)}, {"html", U8(html)}});
  impl_->SyncTranscript();
}

void Core::Impl::SyncTranscript() {
  Room& r = core.room_;
  if (!r.transcript) return;
  // The transcript's text, as the chat control gives it to WM_GETTEXT:
  // one line per post, "name:<tab>text", without the tags.
  std::u16string all;
  for (const auto& l : r.lines) {
    if (!all.empty()) all += u"\r\n";
    all += l.user + u":\t" + text::ChatToPlain(l.html);
  }
  // Calls the default procedure directly, so the update does not pass through SimProc: it is
  // neither recorded nor offered to a window's onMessage. What is stored this way is what a later
  // WM_GETTEXT returns.
  DefWindowProcW(r.transcript, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(W(all)));
  InvalidateRect(r.transcript, nullptr, TRUE);
}

// ---------------------------------------------------------------- message box

HWND Core::ShowBox(BoxSpec request) {
  // A dialog template in memory, laid out like the platform's message box:
  // icon static (1088), text static (0xFFFF), then the buttons.
  std::vector<WORD> t;
  // The template is a run of 16-bit words, so a 32-bit value goes in low word first.
  auto dword = [&](DWORD v) { t.push_back(LOWORD(v)); t.push_back(HIWORD(v)); };
  // The loop tests after pushing, so the terminating zero is copied too and an empty string still
  // takes one word.
  auto str = [&](const wchar_t* s) { do t.push_back(*s); while (*s++); };
  // Each item of a dialog template must start on a 4-byte boundary, which is an even number of
  // words. An odd count gets one word of padding.
  auto align = [&] { if (t.size() % 2) t.push_back(0); };
  struct Item { DWORD style; short x, y, cx, cy; WORD id; WORD atom; const wchar_t* text; };
  // 0x0082 and 0x0080 are the template's codes for the static and button classes. The text item
  // starts empty and is filled through its id 0xFFFF once the dialog exists.
  std::vector<Item> items = {{SS_ICON, 8, 8, 21, 20, 1088, 0x0082, L""},
                             {SS_LEFT | SS_NOPREFIX, 38, 10, 170, 26, 0xFFFF, 0x0082, L""}};
  if (request.yesNo) {
    items.push_back({BS_DEFPUSHBUTTON | WS_TABSTOP, 62, 44, 50, 14, IDYES, 0x0080, L"&Yes"});
    items.push_back({BS_PUSHBUTTON | WS_TABSTOP, 118, 44, 50, 14, IDNO, 0x0080, L"&No"});
  } else {
    items.push_back({BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 44, 50, 14, IDOK, 0x0080, L"OK"});
  }
  dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  dword(0);
  // The number of items must agree with what the loop below writes, hence items.size() rather than
  // a constant.
  t.push_back(static_cast<WORD>(items.size()));
  for (short v : {short(0), short(0), short(220), short(66)}) t.push_back(static_cast<WORD>(v));
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  str(L"America Online");
  // Point size and face name are present because the style has DS_SETFONT. If that flag went,
  // these words would be read as the first item.
  t.push_back(8);
  str(L"MS Shell Dlg");
  for (const auto& it : items) {
    align();
    dword(WS_CHILD | WS_VISIBLE | it.style);
    dword(0);
    for (short v : {it.x, it.y, it.cx, it.cy}) t.push_back(static_cast<WORD>(v));
    t.push_back(it.id);
    // 0xFFFF announces that the class follows as a code and not as a string.
    t.push_back(0xFFFF);
    t.push_back(it.atom);
    str(it.text);
    // Length of the item's creation data: none. The word has to be there even so.
    t.push_back(0);
  }
  // The dialog is modeless, so ShowBox returns while the box is still open. The answer arrives
  // later through onAnswer, called from BoxProc.
  HWND d = CreateDialogIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), frame_, BoxProc, 0);
  if (!d) return nullptr;
  SendDlgItemMessageW(d, 1088, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_INFORMATION))), 0);
  impl_->Adopt(d);
  // The buttons and statics are adopted one by one, so messages sent straight to them are recorded
  // as well as those to the dialog.
  for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) impl_->Adopt(c);
  if (request.presses < 1) request.presses = 1;
  // Text and delay are copied out because the request is moved into the map two lines below.
  std::u16string text = request.text;
  int delay = request.fillDelayMs;
  impl_->boxes[d] = {std::move(request), 0};
  Event("box.shown", {{"text", U8(text)}});
  // Holds its own copy of the text and checks the handle, since the box may have been answered
  // before a delayed fill runs.
  auto fill = [d, text] { if (IsWindow(d)) SetDlgItemTextW(d, 0xFFFF, W(text)); };
  if (delay > 0) After(delay, fill);
  else fill();
  return d;
}

// ---------------------------------------------------------------- window procedure

WinRec* Core::Impl::Rec(HWND h) {
  // Records are made on demand, on the first message or the first call to On. For a class outside
  // the registry the current procedure is noted but not replaced, so unlike Adopt this does not
  // bring the window's messages to SimProc.
  auto it = wins.find(h);
  if (it != wins.end()) return it->second.get();
  auto r = std::make_unique<WinRec>();
  auto reg = Registry().find(Lower(ClassOf(h)));
  if (reg != Registry().end()) {
    r->type = reg->second.type;
    r->base = reg->second.base;
  } else {
    r->type = Type::Adopted;
    r->base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC));
  }
  return (wins[h] = std::move(r)).get();
}

// Puts SimProc in front of an existing window's procedure and keeps the old one as base. It
// replaces any record the window had, so behaviour set through On beforehand is lost; adopt first,
// then attach. A second Adopt on the same window would make SimProc its own base.
WinRec& Core::Impl::Adopt(HWND h, Type t) {
  auto r = std::make_unique<WinRec>();
  r->type = t;
  r->base = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SimProc)));
  return *(wins[h] = std::move(r));
}

LRESULT Core::Impl::Base(HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l) {
  switch (r.type) {
    // The frame's default procedure needs the MDI client's handle to pass on window-menu commands
    // and activation, and MDI children need theirs for the same reason. DefWindowProcW would not
    // do that work.
    case Type::Frame: return DefFrameProcW(h, core.mdi_, m, w, l);
    case Type::Child: return DefMDIChildProcW(h, m, w, l);
    default: return r.base ? CallWindowProcW(r.base, h, m, w, l) : DefWindowProcW(h, m, w, l);
  }
}

LRESULT CALLBACK SimProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Core::Impl* I = CurrentImpl();
  if (!I) return DefWindowProcW(h, m, w, l);
  WinRec* r = I->Rec(h);
  // SIZE_MAX marks a message that is not recorded, and the steps after handling test for it.
  std::size_t at = SIZE_MAX;
  long long seqAt = 0;
  // Depth is above 0 while the sim is already handling a message, so what its own code sends in
  // the course of that is left out and the log holds what arrived from outside.
  bool record = I->depth == 0 && !IsNoise(m);
  ++I->depth;  // reading class and captions for the record sends messages too
  if (record) {
    // InSendMessage is true for a message sent from another thread, so anything else that arrives
    // at depth 0 is logged as posted.
    at = I->RecordMsg(h, m, w, l, !InSendMessage());
    seqAt = I->seq;
  }
  LRESULT res = 0;
  try {  // nothing may unwind through the platform's frames
    const std::optional<LRESULT> fault = record ? FaultAnswer(h, m) : std::nullopt;  // faults.cpp
    if (at != SIZE_MAX) FaultAtMessage(I->log[at], false);
    // A fault answer replaces the handling altogether: no callback, type handler or base procedure
    // sees the message.
    res = fault ? *fault : I->Handle(h, *r, m, w, l);
  } catch (const std::exception& e) {
    I->core.Event("error", {{"what", e.what()}, {"msg", MessageName(m)}, {"class", U8(ClassOf(h))}});
  }
  --I->depth;
  if (at != SIZE_MAX) I->FinishMsg(at, seqAt, m, w, l, res);
  // The log may be shorter by now than when the entry was made, so the index is checked again.
  if (at != SIZE_MAX && at < I->log.size()) FaultAtMessage(I->log[at], true);
  // WM_NCDESTROY is the last message a window gets, so its record can be retired. It moves to the
  // graveyard instead of being freed, because calls further up the stack may still hold a WinRec
  // pointer or reference to it.
  if (m == WM_NCDESTROY) {
    auto it = I->wins.find(h);
    if (it != I->wins.end()) {
      it->second->dead = true;
      I->graveyard.push_back(std::move(it->second));
      I->wins.erase(it);
    }
  }
  if (I->depth == 0) I->graveyard.clear();
  return res;
}

// ---------------------------------------------------------------- window types

namespace {

// Who paints a window: its base procedure; the sim (WM_PAINT, and
// WM_ERASEBKGND, as the paint fills the whole client area); or the sim over
// the background its base procedure erases.
enum class Painter { Base, Sim, SimOverBaseBackground };
// What WM_CLOSE does before the base procedure sees it: nothing (a control);
// the window's onClose may keep it, else "close" is recorded; and then a
// top-level window of the sim destroys itself.
enum class Closing { Base, Recorded, RecordedThenDestroyed };

// A window type's own messages: a value takes the message (its result),
// nullopt leaves it to the base procedure.
using TypeHandler = std::optional<LRESULT> (*)(Core::Impl&, HWND, WinRec&, UINT, WPARAM, LPARAM);

std::optional<LRESULT> FrameMessage(Core::Impl& I, HWND h, WinRec&, UINT m, WPARAM w, LPARAM l) {
  // lParam is 0 for a menu command and holds the control's handle for a control's notification,
  // which is left to the base procedure. Ids not in menuItems also fall through, so the MDI frame
  // can handle its own.
  if (m == WM_COMMAND && l == 0) {  // a menu item (or its identifier sent by a program)
    auto it = I.menuItems.find(LOWORD(w));
    if (it != I.menuItems.end()) {
      auto item = it->second;  // the handler may change the menus
      I.core.Event("menu", {{"id", LOWORD(w)}, {"menu", U8(item.menu)}, {"item", U8(item.text)}});
      if (item.run) item.run();
      return 0;
    }
  }
  // A frame 800 by 600 inside gets a toolbar of 800 by 44 and an MDI client of 800 by 556 below
  // it. Returning 0 matters: the default frame procedure would stretch the MDI client over the
  // whole area, toolbar included.
  if (m == WM_SIZE) {
    int cw = LOWORD(l), ch = HIWORD(l);
    HWND outer = GetWindow(h, GW_CHILD);
    for (HWND c = outer; c; c = GetWindow(c, GW_HWNDNEXT))
      if (SameClass(ClassOf(c), u"AOL Toolbar")) MoveWindow(c, 0, 0, cw, 44, TRUE);
    if (I.core.Mdi()) MoveWindow(I.core.Mdi(), 0, 44, cw, std::max(ch - 44, 0), TRUE);
    return 0;
  }
  return std::nullopt;
}

// Button down, then up on the icon: a click. Released outside the icon (the
// point in lParam, client coordinates), the press is let go and nothing is
// clicked, as a button does.
std::optional<LRESULT> IconMessage(Core::Impl& I, HWND h, WinRec& r, UINT m, WPARAM, LPARAM l) {
  // In a fast pair of clicks the second press arrives as a double click. Treating it as a press
  // makes the pair count as two clicks.
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) {
    r.pressed = true;
    return 0;
  }
  if (m == WM_LBUTTONUP) {
    if (r.pressed) {
      // Cleared before Click, whose callbacks may destroy the window or send it more messages.
      r.pressed = false;
      RECT rc;
      GetClientRect(h, &rc);
      // The coordinates are signed 16-bit values: a low word of 0xFFFB is -5, left of the icon,
      // and would read as 65531 without the cast. On an icon 44 wide, x = 43 is inside and x = 44
      // is outside.
      const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
      // (A window of no size, as a captured tree may hold, takes any point
      // that is not left of or above it.)
      const bool outside = x < 0 || y < 0 || (rc.right > 0 && x >= rc.right) || (rc.bottom > 0 && y >= rc.bottom);
      if (!outside) I.Click(h);
      else
        I.core.Event("click.released",
                     {{"class", U8(ClassOf(h))}, {"index", Core::IndexOf(h)}, {"owner", U8(TextOf(OwnerOf(h)))}});
    }
    return 0;
  }
  return std::nullopt;
}

std::optional<LRESULT> CheckboxMessage(Core::Impl& I, HWND h, WinRec& r, UINT m, WPARAM w, LPARAM) {
  switch (m) {
    case BM_GETCHECK: return r.checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      r.checked = w != BST_UNCHECKED;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_CLICK:
    case WM_LBUTTONUP:
      // BM_CLICK needs no press before it, but a button-up without one is swallowed, as when the
      // button went down elsewhere.
      if (m == WM_LBUTTONUP && !r.pressed) return 0;
      r.pressed = false;
      r.checked = !r.checked;
      InvalidateRect(h, nullptr, TRUE);
      // The state is flipped first, so an onClick handler that asks Checked gets the new value.
      I.Click(h);
      return 0;
    case WM_LBUTTONDOWN: r.pressed = true; return 0;
    default: return std::nullopt;
  }
}

// Characters are typed in at the caret, over the selection (backspace
// takes the selection, or the character before the caret, back); Enter is
// the control's onEnter. EM_GETSEL gives the selection as start and end in
// the result's low and high words (its pointers are left alone: another
// program's would not be the sim's); EM_SETSEL sets it (-1 as end: to the
// end of the text; -1 as start: no selection, the caret at the end).
std::optional<LRESULT> RichMessage(Core::Impl& I, HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l) {
  // The stored selection can be older than the text, for instance after Enter empties the room's
  // input line. This brings both ends within the text and keeps the end from falling before the
  // start.
  auto clamp = [&](std::u16string_view t) {
    const DWORD n = static_cast<DWORD>(t.size());
    r.selStart = std::min(r.selStart, n);
    r.selEnd = std::min(std::max(r.selEnd, r.selStart), n);
  };
  if (m == WM_CHAR) {
    if (w == 13) {
      I.Enter(h);
      return 0;
    }
    // Other control characters, Tab among them, are swallowed without being typed.
    if (w != 8 && w < 32) return 0;
    auto t = TextOf(h);
    clamp(t);
    DWORD at = r.selStart, end = r.selEnd;
    if (w == 8 && at == end) {
      if (at == 0) return 0;
      --at;
    }
    // With "abcd" and 1 to 3 selected, typing x erases "bc", inserts at 1 and gives "axd" with the
    // caret at 2. Backspace with the caret at 2 and no selection moves at to 1 and gives "acd".
    t.erase(at, end - at);
    if (w != 8) t.insert(t.begin() + at++, static_cast<char16_t>(w));
    // Goes to Base and not through a sent WM_SETTEXT, whose common handling would put the caret
    // back to 0 and leave the edit as a message of its own.
    I.Base(h, r, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(W(t)));
    r.selStart = r.selEnd = at;
    InvalidateRect(h, nullptr, TRUE);
    return 0;
  }
  if (m == EM_GETSEL) {
    clamp(TextOf(h));
    return MAKELRESULT(r.selStart, r.selEnd);
  }
  if (m == EM_SETSEL) {
    const DWORD n = static_cast<DWORD>(TextOf(h).size());
    // long has 32 bits on Windows, so -1 is recognised whether the sender passed 0xFFFFFFFF or a
    // full-width value.
    const long start = static_cast<long>(w), end = static_cast<long>(l);
    if (start < 0) r.selStart = r.selEnd = n;
    else {
      r.selStart = static_cast<DWORD>(start);
      r.selEnd = end < 0 ? n : static_cast<DWORD>(end);
      // A reversed range is accepted: 5 and 2 select from 2 to 5. The clamp that follows then cuts
      // it to the length of the text.
      if (r.selEnd < r.selStart) std::swap(r.selStart, r.selEnd);
    }
    clamp(TextOf(h));
    return 0;
  }
  // Tells a dialog's keyboard handling to leave keys such as Enter to this control; otherwise
  // WM_CHAR 13 might not get here.
  if (m == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
  return std::nullopt;
}

// Enter, or a double click (after the list has chosen the item), is the list's onEnter.
std::optional<LRESULT> ListMessage(Core::Impl& I, HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN && w == VK_RETURN) {
    I.Enter(h);
    return 0;
  }
  if (m == WM_LBUTTONDBLCLK) {
    LRESULT res = I.Base(h, r, m, w, l);
    I.Enter(h);
    return res;
  }
  return std::nullopt;
}

// Enter runs the keyword box's text; in any other edit it is the control's onEnter.
std::optional<LRESULT> EditMessage(Core::Impl& I, HWND h, WinRec&, UINT m, WPARAM w, LPARAM) {
  // Enter is consumed and not passed on; a single-line edit control would answer it with a beep.
  if (m == WM_CHAR && w == 13) {
    if (h == I.core.KeywordBox()) I.RunKeyword(h);
    else I.Enter(h);
    return 0;
  }
  return std::nullopt;
}

struct TypeRules {
  Type type;
  Painter painter;
  Closing closing;
  bool redrawnOnText;  // WM_SETTEXT repaints it (an adopted system window repaints itself)
  TypeHandler own;     // its own messages, after the common ones (nullptr: none)
};

// One row per window type, in the order of Type.
constexpr TypeRules kTypeRules[] = {
    {Type::Plain, Painter::Sim, Closing::Base, true, nullptr},
    {Type::Frame, Painter::Base, Closing::Recorded, true, FrameMessage},
    {Type::Child, Painter::SimOverBaseBackground, Closing::Recorded, true, nullptr},
    {Type::Top, Painter::Sim, Closing::RecordedThenDestroyed, true, nullptr},
    {Type::Icon, Painter::Sim, Closing::Base, true, IconMessage},
    {Type::Static, Painter::Sim, Closing::Base, true, nullptr},
    {Type::View, Painter::Sim, Closing::Base, true, nullptr},
    {Type::Checkbox, Painter::Sim, Closing::Base, true, CheckboxMessage},
    {Type::Rich, Painter::Sim, Closing::Base, true, RichMessage},
    {Type::List, Painter::Base, Closing::Base, true, ListMessage},
    {Type::Edit, Painter::Base, Closing::Base, true, EditMessage},
    {Type::Adopted, Painter::Base, Closing::Base, false, nullptr},
};

// Checked while compiling because RulesOf indexes the table by the enum's value. The row count is
// derived from Type::Adopted, so that must stay the last enumerator: a type added after it would
// pass this check and be looked up past the table's end.
constexpr bool RowsInTypeOrder() {
  for (std::size_t i = 0; i < std::size(kTypeRules); ++i)
    if (kTypeRules[i].type != static_cast<Type>(i)) return false;
  return std::size(kTypeRules) == static_cast<std::size_t>(Type::Adopted) + 1;
}
static_assert(RowsInTypeOrder(), "kTypeRules holds one row per Type, in its order");

const TypeRules& RulesOf(Type t) { return kTypeRules[static_cast<std::size_t>(t)]; }

}  // namespace

// The order is the contract: the window's onMessage first, then the rules common to all types,
// then the type's own handler, then the base procedure. The first to return a value ends the
// search, so onMessage can override anything, painting and closing included.
LRESULT Core::Impl::Handle(HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l) {
  if (r.beh.onMessage)
    if (auto v = r.beh.onMessage(h, m, w, l)) return *v;
  if (auto v = CommonMessage(h, r, m, w, l)) return *v;
  if (const TypeHandler own = RulesOf(r.type).own)
    if (auto v = own(*this, h, r, m, w, l)) return *v;
  return Base(h, r, m, w, l);
}

std::optional<LRESULT> Core::Impl::CommonMessage(HWND h, WinRec& r, UINT m, WPARAM w, LPARAM l) {
  const TypeRules& rules = RulesOf(r.type);
  switch (m) {
    case WM_PAINT:
      if (rules.painter == Painter::Base) return std::nullopt;
      Paint(h, r);
      return 0;
    case WM_ERASEBKGND:
      if (rules.painter == Painter::Sim) return 1;  // painted whole in WM_PAINT
      return std::nullopt;
    case WM_SETTEXT: {
      // Since this resets the caret, code that changes text but must keep the caret calls Base
      // instead, as typing in RichMessage does.
      r.selStart = r.selEnd = 0;  // a new text puts the caret at its start, as an edit control does
      LRESULT res = Base(h, r, m, w, l);
      if (rules.redrawnOnText) InvalidateRect(h, nullptr, TRUE);
      return res;
    }
    case WM_CLOSE:
      if (rules.closing == Closing::Base) return std::nullopt;
      // An onClose that returns false keeps the window and suppresses the "close" event. One that
      // returns true lets the closing go on.
      if (r.beh.onClose && !r.beh.onClose(h)) return 0;
      core.Event("close", {{"class", U8(ClassOf(h))}, {"caption", U8(TextOf(h))}});
      if (rules.closing == Closing::RecordedThenDestroyed) {
        DestroyWindow(h);
        return 0;
      }
      // For frames and MDI children the base procedure does the destroying.
      return std::nullopt;
    case WM_DESTROY:
      if (r.beh.onDestroy) r.beh.onDestroy(h);
      // Clearing the whole Room makes later calls to PostChat and SwitchRoom do nothing, as both
      // test the window first.
      if (h == core.room_.window) core.room_ = Room{};
      if (h == core.frame_) {
        // The children go with the frame, so their handles are dropped together and Close,
        // AddMenuItem and the rest do not use dead ones.
        core.frame_ = core.mdi_ = core.toolbar_ = core.keywordBox_ = nullptr;
        bar = nullptr;
        // A teardown begun by the sim itself must not post WM_QUIT, which would end the thread's
        // message loop.
        if (!tearingDown) PostQuitMessage(0);  // the user closed the client
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void Core::Impl::Click(HWND h) {
  HWND owner = OwnerOf(h);
  int k = Core::IndexOf(h);
  bool toolbar = GetParent(h) == core.toolbar_;
  // Recorded before any handler runs, so the log shows the click ahead of whatever it caused, and
  // the captions are read while the windows still exist.
  core.Event("click", {{"class", U8(ClassOf(h))}, {"index", k}, {"owner", U8(TextOf(owner))}, {"toolbar", toolbar}});
  // Toolbar icons are matched by their 1-based index. There is no early exit, so each kind that
  // names this icon runs.
  if (toolbar)
    for (auto& kind : Kinds())
      for (auto& [icon, f] : kind.icons)
        if (icon == k) f(core);
  // Bubbles from the clicked control upwards until a window has an onClick; that one runs and the
  // search ends. The handler is given h, the control clicked, not the window it was set on. The
  // owner is the last one tried.
  for (HWND c = h; c; c = ParentOf(c)) {
    auto it = wins.find(c);
    if (it != wins.end() && it->second->beh.onClick) {
      auto f = it->second->beh.onClick;  // may destroy the window
      f(h);
      return;
    }
    if (c == owner) break;
  }
}

void Core::Impl::Enter(HWND h) {
  // room_.input is null when no room is open, hence the second test. The line is emptied before
  // the post, as an event from PostChat may lead to new input; an empty line posts nothing.
  if (h == core.room_.input && h) {
    auto t = TextOf(h);
    DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    InvalidateRect(h, nullptr, TRUE);
    if (!t.empty()) core.PostChat(core.user_, t);
    return;
  }
  // Unlike Click, this climbs past the owning window to the top-level one, so an onEnter on the
  // frame also serves controls inside MDI children that have none nearer.
  for (HWND c = h; c; c = ParentOf(c)) {
    auto it = wins.find(c);
    if (it != wins.end() && it->second->beh.onEnter) {
      auto f = it->second->beh.onEnter;
      f(h);
      return;
    }
  }
}

void Core::Impl::RunKeyword(HWND box) {
  std::u16string text = Trim(TextOf(box));
  SetWindowTextW(box, L"");
  const Kind* best = nullptr;
  std::size_t bestLen = 0;
  std::size_t bestIndex = 0;
  auto lower = Lower(text);
  for (auto& kind : Kinds())
    for (std::size_t i = 0; i < kind.keywords.size(); ++i) {
      auto p = Lower(kind.keywords[i].first);
      // The longest matching prefix wins: with keywords of 4 and 9 characters that both begin the
      // text, the second is taken. On equal length the first found stays. An empty keyword matches
      // anything and serves as a fallback, since any longer match beats it.
      if (lower.compare(0, p.size(), p) == 0 && (!best || p.size() > bestLen)) {
        best = &kind;
        bestLen = p.size();
        bestIndex = i;
      }
    }
  core.Event("keyword", {{"text", U8(text)}, {"kind", best ? json(best->name) : json()}});
  if (best) {
    auto f = best->keywords[bestIndex].second;
    // The handler gets the rest of the text in its original case, including a space that follows
    // the keyword.
    f(core, text.substr(bestLen));
  }
}

// ---------------------------------------------------------------- painting

void Core::Impl::Paint(HWND h, WinRec& r) {
  const PaintDc paint(h);
  const HDC dc = paint.dc();
  RECT rc;
  GetClientRect(h, &rc);
  auto reg = Registry().find(Lower(ClassOf(h)));
  // Windows whose class is not in the registry are filled with the same colour as dialogs.
  COLORREF bg = reg != Registry().end() ? reg->second.bg : RGB(236, 233, 216);
  FillRect(dc, &rc, Brush(CreateSolidBrush(bg)).get());
  SetBkMode(dc, TRANSPARENT);
  const Selection keep(dc, font.get());  // the DC's own font comes back before the paint ends
  SetTextColor(dc, RGB(0, 0, 0));
  auto text = TextOf(h);
  RECT inner = rc;
  InflateRect(&inner, -3, -2);
  switch (r.type) {
    case Type::Icon: {
      DrawEdge(dc, &rc, r.pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      // An icon without a caption shows its index among its siblings, the number that ToolbarIcon
      // and the "click" event use.
      std::u16string label = text.empty() ? U16(std::to_string(Core::IndexOf(h))) : text;
      DrawTextW(dc, W(label), -1, &inner, DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS);
      break;
    }
    case Type::Checkbox: {
      // A box 13 by 13, centred vertically: in a checkbox 20 high it runs from 3 to 16. The label
      // starts at 20, clear of the box's right edge at 15.
      RECT box{2, (rc.bottom - 13) / 2, 15, (rc.bottom - 13) / 2 + 13};
      DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (r.checked ? DFCS_CHECKED : 0));
      inner.left = 20;
      DrawTextW(dc, W(text), -1, &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      break;
    }
    case Type::Rich:
      // The transcript is drawn from the room's posts, with names and colours; its window text
      // holds just the plain version.
      if (h == core.room_.transcript) {
        PaintTranscript(dc, rc);
        break;
      }
      [[fallthrough]];
    case Type::View:
      FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      DrawTextW(dc, W(text), -1, &inner, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
      break;
    // The text of these is their title-bar caption, so nothing is drawn over the background.
    case Type::Child:
    case Type::Top:
      break;
    default:
      DrawTextW(dc, W(text), -1, &inner, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
      break;
  }
}

void Core::Impl::PaintTranscript(HDC dc, const RECT& rc) {
  FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  const auto& lines = core.room_.lines;
  TEXTMETRICW tm;
  SelectObject(dc, font.get());
  GetTextMetricsW(dc, &tm);
  int lh = tm.tmHeight + 2;
  // With a client height of 210 and a line height of 18, 204 / 18 gives 11 lines; of 15 posts the
  // drawing then starts at index 4, so the newest stay in view. At least one line is drawn however
  // small the control is.
  int fit = std::max(1, static_cast<int>((rc.bottom - 6) / lh));
  std::size_t first = lines.size() > static_cast<std::size_t>(fit) ? lines.size() - fit : 0;
  int y = 3;
  for (std::size_t i = first; i < lines.size(); ++i, y += lh) {
    int x = 4;
    auto put = [&](const std::u16string& s, HFONT f, COLORREF c) {
      // The fonts selected in this function are not put back here; the Selection in Paint restores
      // the DC's own font.
      SelectObject(dc, f);
      SetTextColor(dc, c);
      SIZE sz{};
      GetTextExtentPoint32W(dc, W(s), static_cast<int>(s.size()), &sz);
      TextOutW(dc, x, y, W(s), static_cast<int>(s.size()));
      // Each piece moves x on by its measured width, so runs in different fonts follow one another
      // without gaps.
      x += sz.cx;
    };
    put(lines[i].user + u":", font.get(), RGB(0, 0, 0));
    // Text starts in a common column at 96 unless the name is too long for it: a name ending at 54
    // gives 96, one ending at 104 gives 112.
    x = std::max(x + 8, 96);
    for (const auto& run : text::ParseChat(lines[i].html)) {
      std::u16string s = run.text;
      // TextOutW does not break lines and each post takes one row, so line breaks are shown as
      // spaces. Text too long for the row is cut off and not wrapped.
      std::replace(s.begin(), s.end(), u'\n', u' ');
      std::replace(s.begin(), s.end(), u'\r', u' ');
      // The run's colour has red in the high byte, while a COLORREF has it in the low one, so the
      // bytes are taken apart and passed to RGB: 0xFF0000 becomes RGB(255, 0, 0). Links ignore the
      // run's colour.
      COLORREF c = run.link ? RGB(0, 0, 238)
                            : RGB((run.colour >> 16) & 0xFF, (run.colour >> 8) & 0xFF, run.colour & 0xFF);
      const Font& f = run.link ? (run.bold ? boldLink : link) : (run.bold ? bold : font);
      put(s, f.get(), c);
    }
  }
}

}  // namespace corvix::sim
