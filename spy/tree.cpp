#include "spy/tree.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "aol/model.h"
#include "text/utf.h"

namespace corvix::spy {

namespace {

// Bounds of the walk: a client whose windows change while they are read (or
// a child list that loops) cannot keep the spy reading for ever.
constexpr int kMaxDepth = 64;
constexpr int kMaxChildren = 4096;
constexpr std::size_t kMaxWindows = 100000;
constexpr int kMaxItems = 10000;

HWND H(Window w) { return reinterpret_cast<HWND>(w); }
Window Wnd(HWND h) { return reinterpret_cast<Window>(h); }

std::u16string ClassName(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(std::max(n, 0)));
}

// The list classes whose entries the automation reads with list box messages.
bool IsListClass(std::u16string_view c) {
  return SameClass(c, aol::cls::Listbox) || SameClass(c, aol::cls::Tree) || SameClass(c, u"ListBox");
}

struct Walk {
  std::size_t windows = 0;

  Node Read(HWND h, HWND parent, int depth) {
    ++windows;
    Node n;
    n.hwnd = Wnd(h);
    n.cls = ClassName(h);
    n.caption = platform::ReadText(n.hwnd);
    n.visible = IsWindowVisible(h) != 0;
    RECT r{};
    GetWindowRect(h, &r);
    n.w = r.right - r.left;
    n.h = r.bottom - r.top;
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 1);
    n.x = r.left;
    n.y = r.top;
    if (IsListClass(n.cls)) {
      n.list = true;
      const platform::LResult count = platform::Send(n.hwnd, LB_GETCOUNT, 0, 0);
      n.count = count > 0 ? static_cast<int>(std::min<platform::LResult>(count, 1 << 30)) : 0;
      // An owner-drawn list without strings answers LB_GETTEXT with its item
      // data: its entries are only counted.
      n.strings = (GetWindowLongPtrW(h, GWL_STYLE) & LBS_HASSTRINGS) != 0;
      if (n.strings)
        for (int i = 0; i < std::min(n.count, kMaxItems); ++i)
          n.items.push_back(platform::ReadListItem(n.hwnd, static_cast<platform::WParam>(i), LB_GETTEXTLEN, LB_GETTEXT));
    }
    if (depth < kMaxDepth) {
      int k = 0;
      for (HWND c = GetWindow(h, GW_CHILD); c && k < kMaxChildren && windows < kMaxWindows;
           c = GetWindow(c, GW_HWNDNEXT), ++k)
        n.children.push_back(Read(c, h, depth + 1));
    }
    Number(n.children);
    return n;
  }

  // Each window's position among the siblings of its class.
  static void Number(std::vector<Node>& siblings) {
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      int k = 1;
      for (std::size_t j = 0; j < i; ++j)
        if (SameClass(siblings[j].cls, siblings[i].cls)) ++k;
      siblings[i].index = k;
    }
  }
};

struct TopLevel {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND h, LPARAM p) {
  auto* t = reinterpret_cast<TopLevel*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == t->pid && t->found.size() < static_cast<std::size_t>(kMaxChildren)) t->found.push_back(h);
  return TRUE;
}

json NodeJson(const Node& n, bool handles) {
  json j;
  j["class"] = U8(n.cls);
  j["caption"] = U8(n.caption);
  if (handles) j["hwnd"] = static_cast<unsigned long long>(n.hwnd);
  j["index"] = n.index;
  j["visible"] = n.visible;
  j["x"] = n.x;
  j["y"] = n.y;
  j["w"] = n.w;
  j["h"] = n.h;
  if (n.list) {
    j["count"] = n.count;
    if (n.strings) {
      json items = json::array();
      for (const auto& i : n.items) items.push_back(U8(i));
      j["items"] = items;
    }
  }
  j["children"] = ToJson(n.children, handles);
  return j;
}

void NodeText(const Node& n, int depth, std::string& out) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += U8(n.cls) + " #" + std::to_string(n.index) + " " + Quote(n.caption);
  if (!n.visible) out += " hidden";
  if (n.list) {
    out += " [" + std::to_string(n.count) + (n.count == 1 ? " entry" : " entries");
    if (n.strings)
      for (std::size_t i = 0; i < n.items.size(); ++i) out += (i ? ", " : ": ") + Quote(n.items[i], 40);
    out += "]";
  }
  out += "\n";
  for (const auto& c : n.children) NodeText(c, depth + 1, out);
}

}  // namespace

bool SameClass(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::vector<Node> ReadTree(Window frame) {
  std::vector<Node> tree;
  if (frame == 0) return tree;
  TopLevel t{0, {}};
  GetWindowThreadProcessId(H(frame), &t.pid);
  if (t.pid == 0) return tree;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&t));
  Walk walk;
  for (HWND h : t.found)
    if (IsWindow(h) && walk.windows < kMaxWindows) tree.push_back(walk.Read(h, nullptr, 0));
  Walk::Number(tree);
  return tree;
}

json ToJson(const std::vector<Node>& tree, bool handles) {
  json a = json::array();
  for (const auto& n : tree) a.push_back(NodeJson(n, handles));
  return a;
}

std::string ToText(const std::vector<Node>& tree) {
  std::string out;
  for (const auto& n : tree) NodeText(n, 0, out);
  return out;
}

std::string U8(std::u16string_view text) { return text::ToUtf8(text); }

std::string Quote(std::u16string_view text, std::size_t max) {
  std::size_t cut = std::min(text.size(), max);
  if (cut < text.size() && cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] < 0xDC00) --cut;  // a whole pair
  std::u16string out = u"\"";
  for (char16_t c : text.substr(0, cut)) {
    if (c == u'"') out += u"\\\"";
    else if (c == u'\\') out += u"\\\\";
    else if (c == u'\r') out += u"\\r";
    else if (c == u'\n') out += u"\\n";
    else if (c == u'\t') out += u"\\t";
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out.append(buf, buf + 4);
    } else {
      out += c;
    }
  }
  out += u"\"";
  if (cut < text.size()) out += u"...";
  return U8(out);
}

}  // namespace corvix::spy
