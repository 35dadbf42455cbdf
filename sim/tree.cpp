// A captured window tree as a scenario: {"tree": [...]} rebuilds the windows
// a client showed (CorvixSpy --scenario writes it), with their classes,
// captions, places, visibility, child order and list entries, so that the
// automation's lookups find on the copy what they found on the client.
// Nodes: {"class", "caption", "visible", "x", "y", "w", "h", "items" or
// "count", "children"}; top-level nodes in z-order, topmost first.
#include "sim/impl.h"

#include <algorithm>

namespace corvix::sim {
namespace {

// Bounds on what a scenario file can ask for.
constexpr int kMaxDepth = 64;
constexpr int kMaxTreeEntries = 100000;

// Top-level windows that every process of the sim has by itself (the
// platform's input window, the control channel) or that a control makes for
// itself (a combo box's drop-down list): their copies are not made.
bool MadeByItself(std::u16string_view cls) {
  return SameClass(cls, u"IME") || SameClass(cls, u"MSCTFIME UI") || SameClass(cls, u"ComboLBox") ||
         SameClass(cls, reinterpret_cast<const char16_t*>(kControlClass));
}

// Classes named by a platform atom ("#32768", an open pop-up menu) cannot be
// made by a program; the dialog class "#32770" can.
bool CannotMake(std::u16string_view cls) {
  return cls.empty() || (cls[0] == u'#' && !SameClass(cls, u"#32770"));
}

struct Place {
  int x, y, w, h;
};
Place PlaceOf(const json& n) { return {n.value("x", 0), n.value("y", 0), n.value("w", 120), n.value("h", 22)}; }

// Puts the made siblings into the captured order: the first on top (the
// first that FindWindowEx gives), each next one behind the one before.
void Order(const std::vector<HWND>& made) {
  HWND after = HWND_TOP;
  for (HWND c : made) {
    SetWindowPos(c, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    after = c;
  }
}

}  // namespace

HWND Core::Impl::BuildNode(HWND parent, const json& n, bool parentVisible, int depth) {
  if (!n.is_object()) return nullptr;
  const std::u16string cls = U16(n.value("class", json()));
  const std::u16string caption = U16(n.value("caption", json()));
  const bool visible = n.value("visible", true);
  // A window read as hidden under a shown parent was hidden itself; under a
  // hidden parent it reads hidden whatever its own state, and is made shown.
  const bool shown = visible || !parentVisible;
  const Place p = PlaceOf(n);
  if (CannotMake(cls) || (!parent && MadeByItself(cls))) return nullptr;
  HWND h = nullptr;
  const bool inMdi = parent && SameClass(ClassOf(parent), u"MDIClient");
  if (SameClass(cls, u"MDIClient")) {
    // A real MDI client area, whatever its parent (a plain class of that
    // name would hide the platform's for the rest of the process).
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    const DWORD style = WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW);
    h = CreateWindowExW(0, L"MDIClient", W(caption), style, p.x, p.y, p.w, p.h, parent, nullptr, GetModuleHandleW(nullptr), &ccs);
    if (h) Adopt(h);
  } else if (inMdi && SameClass(cls, u"AOL Child")) {
    h = CreateMDIWindowW(L"AOL Child", W(caption), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, p.x, p.y, p.w, p.h, parent,
                         GetModuleHandleW(nullptr), 0);
  } else if (!parent && SameClass(cls, u"AOL Frame25")) {
    h = CreateWindowExW(0, L"AOL Frame25", W(caption), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, p.x, p.y, p.w, p.h,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  } else if (!parent && SameClass(cls, u"#32770")) {
    h = CreateWindowExW(WS_EX_DLGMODALFRAME, L"#32770", W(caption), WS_POPUP | WS_CAPTION | WS_SYSMENU, p.x, p.y, p.w,
                        p.h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (h) Adopt(h);
  } else if (!parent) {
    h = core.CreateTop(cls, caption, {}, p.w, p.h);
  } else {
    ChildSpec s(cls, caption);
    s.x = p.x, s.y = p.y, s.w = p.w, s.h = p.h;
    h = core.AddChild(parent, s);
  }
  if (!h) return nullptr;
  if (!shown) ShowWindow(h, SW_HIDE);  // MDI children show themselves when made
  // The captured place exactly (a place left of or above the parent too).
  SetWindowPos(h, nullptr, p.x, p.y, p.w, p.h, SWP_NOZORDER | SWP_NOACTIVATE);
  if (n.contains("items") || n.contains("count")) {
    // Entries whose texts were not read (a list without strings) are made empty.
    const json items = n.value("items", json::array());
    const int count = std::max(items.is_array() ? static_cast<int>(items.size()) : 0, n.value("count", 0));
    for (int i = 0; i < count && i < kMaxTreeEntries; ++i) {
      const std::u16string t = i < static_cast<int>(items.size()) ? U16(items[i]) : std::u16string();
      SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(t)));
    }
  }
  // Shown before its children are made, without taking the focus: the
  // frame lays out its toolbar when first shown, and the children keep the
  // captured places.
  if (shown && (!parent || inMdi || SameClass(cls, u"MDIClient"))) ShowWindow(h, SW_SHOWNOACTIVATE);
  if (depth < kMaxDepth) BuildChildren(h, n.value("children", json::array()), visible, depth + 1);
  return h;
}

void Core::Impl::BuildChildren(HWND parent, const json& children, bool parentVisible, int depth) {
  if (!children.is_array()) return;
  std::vector<HWND> made(children.size(), nullptr);
  // Made last first, as MDI children come to the top when they are made;
  // then every kind of child is put into the captured order.
  for (std::size_t i = children.size(); i-- > 0;) made[i] = BuildNode(parent, children[i], parentVisible, depth);
  made.erase(std::remove(made.begin(), made.end(), nullptr), made.end());
  Order(made);
}

void Core::Impl::BuildTree(const json& tree) {
  if (!tree.is_array()) return;
  // Top-level windows from the bottom up: each new one goes on top.
  std::vector<HWND> made(tree.size(), nullptr);
  for (std::size_t i = tree.size(); i-- > 0;) made[i] = BuildNode(nullptr, tree[i], true, 0);
  // The client's fixed windows, as the sim's own behaviour finds them.
  for (HWND h : made)
    if (h && SameClass(ClassOf(h), u"AOL Frame25")) {
      core.frame_ = h;
      break;
    }
  if (!core.frame_) return;
  core.mdi_ = FindWindowExW(core.frame_, nullptr, L"MDIClient", nullptr);
  core.toolbar_ = FindWindowExW(FindWindowExW(core.frame_, nullptr, L"AOL Toolbar", nullptr), nullptr, L"_AOL_Toolbar", nullptr);
  core.keywordBox_ =
      FindWindowExW(FindWindowExW(core.toolbar_, nullptr, L"_AOL_Combobox", nullptr), nullptr, L"Edit", nullptr);
  if (!core.mdi_) return;
  // The signed-on name from the welcome window, and the chat room: the
  // first AOL Child with a transcript and input line, people, an icon and a static.
  const std::u16string welcome = u"Welcome, ";
  for (HWND c = FindWindowExW(core.mdi_, nullptr, L"AOL Child", nullptr); c;
       c = FindWindowExW(core.mdi_, c, L"AOL Child", nullptr)) {
    const std::u16string caption = TextOf(c);
    if (core.user_.empty() && caption.compare(0, welcome.size(), welcome) == 0) {
      const std::u16string rest = caption.substr(welcome.size());
      core.user_ = rest.substr(0, rest.find(u'!'));
    }
    HWND icon = FindWindowExW(c, nullptr, L"_AOL_Icon", nullptr);
    HWND people = FindWindowExW(c, nullptr, L"_AOL_Listbox", nullptr);
    HWND transcript = FindWindowExW(c, nullptr, L"RICHCNTL", nullptr);
    if (core.room_.window || !icon || !people || !transcript || !FindWindowExW(c, nullptr, L"_AOL_Static", nullptr))
      continue;
    Room& r = core.room_;
    r.window = c;
    r.name = caption;
    r.transcript = transcript;
    r.input = FindWindowExW(c, transcript, L"RICHCNTL", nullptr);
    r.people = people;
    // The transcript's lines ("name:<tab>text", CR LF between), so that
    // posting into the copy keeps them.
    const std::u16string all = TextOf(transcript);
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find(u"\r\n", at);
      if (end == std::u16string::npos) end = all.size();
      const std::u16string line = all.substr(at, end - at);
      const std::size_t colon = line.find(u":\t");
      if (colon == std::u16string::npos) r.lines.push_back({u"", line});
      else r.lines.push_back({line.substr(0, colon), line.substr(colon + 2)});
      at = end + 2;
    }
    core.On(icon).onClick = [this](HWND) { Enter(core.room_.input); };
  }
  // The room's listeners, as after any room is opened: the people list's
  // entries get the records the client's memory holds for them.
  if (core.room_.window)
    for (auto& f : core.roomListeners_) f();
}

}  // namespace corvix::sim
