#include "spy/tree.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "aol/model.h"
#include "text/utf.h"

namespace corvix::spy {

namespace {

HWND H(Window w) { return reinterpret_cast<HWND>(w); }
Window Wnd(HWND h) { return reinterpret_cast<Window>(h); }

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

std::u16string ClassName(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(std::max(n, 0)));
}

// The list classes whose entries the automation reads with list box messages.
using platform::LResult;

bool IsListClass(std::u16string_view c) {
  return SameClass(c, aol::cls::Listbox) || SameClass(c, aol::cls::Tree) || SameClass(c, u"ListBox");
}

// Parts of the names of classes that keep their own text and answer
// WM_GETTEXT from it, not from the caption the platform keeps: edit and rich
// edit controls (the client's chat and IM text, its edit boxes), the
// client's views, combo boxes (their edit's text) and the common controls
// that answer it themselves. Parts, so that superclasses (RichEdit20W,
// _AOL_Edit, _AOL_FontCombo, a text box) count too; a class taken for one
// wrongly costs only a message.
constexpr std::u16string_view kOwnTextParts[] = {u"edit",      u"rich",     u"combo",     u"view",        u"text",
                                                 u"statusbar", u"tooltips", u"ipaddress", u"datetimepick"};

bool KeepsOwnText(std::u16string_view cls) {
  const std::u16string lower = Lower(cls);
  return std::any_of(std::begin(kOwnTextParts), std::end(kOwnTextParts),
                     [&](std::u16string_view part) { return lower.find(part) != std::u16string::npos; });
}

struct Walk {
  std::size_t windows = 0;
  std::size_t notAnswering = 0;
  std::size_t leftOut = 0;
  std::set<DWORD> silent;  // threads that did not answer within the bound
  std::map<std::uint16_t, std::u16string> classNames;  // by class atom: the name asked once a class

  std::u16string ClassOf(HWND h) {
    const std::uint16_t atom = platform::ClassAtom(Wnd(h));
    if (atom == 0) return ClassName(h);
    auto known = classNames.find(atom);
    if (known == classNames.end()) known = classNames.emplace(atom, ClassName(h)).first;
    return known->second;
  }

  // Reads one window's text and, for a list, its entries, unless its thread
  // has already not answered; false when it does not answer now. A top-level
  // window (there are few) is asked for its text, which also tells whether
  // its thread answers, and so is a window of a class that keeps its own
  // text; every other child's text is the caption the platform keeps, the
  // same as its WM_GETTEXT answer but without a message (one message per
  // child made 10,000 children take tens of seconds under Wine).
  bool ReadMessages(Node& n, HWND h, LONG_PTR style, bool top) {
    if (!silent.empty() && silent.count(GetWindowThreadProcessId(h, nullptr))) return false;
    const platform::HangWatch watch;
    // One character beyond the limit tells a text that goes on from one
    // that ends there.
    if (top || KeepsOwnText(n.cls)) n.caption = platform::TryReadText(n.hwnd, kMaxTextChars + 1).value_or(std::u16string());
    else n.caption = platform::KeptText(n.hwnd, kMaxTextChars + 1);
    n.textCut = Cut(n.caption, kMaxTextChars);
    if (!watch.hit() && n.list) {
      LResult count = 0;
      platform::TrySend(n.hwnd, LB_GETCOUNT, 0, 0, &count);
      n.count = count > 0 ? static_cast<int>(std::min<LResult>(count, 1 << 30)) : 0;
      // An owner-drawn list without strings answers LB_GETTEXT with its item
      // data: its entries are only counted.
      n.strings = (style & LBS_HASSTRINGS) != 0;
      std::size_t read = 0;  // characters that came back, before the cut
      for (int i = 0; n.strings && i < std::min(n.count, kMaxItems) && read < kMaxListChars && !watch.hit(); ++i) {
        std::u16string item = platform::ReadListItem(n.hwnd, static_cast<platform::WParam>(i), LB_GETTEXTLEN, LB_GETTEXT);
        read += item.size() + 1;
        if (Cut(item, kMaxItemChars)) n.itemsCut = true;
        n.items.push_back(std::move(item));
      }
    }
    if (!watch.hit()) return true;
    silent.insert(GetWindowThreadProcessId(h, nullptr));
    n.caption.clear();
    n.items.clear();
    n.textCut = n.itemsCut = false;
    return false;
  }

  // Cuts `text` to `most` characters (a surrogate pair kept whole); true
  // when it was longer.
  static bool Cut(std::u16string& text, std::size_t most) {
    if (text.size() <= most) return false;
    std::size_t keep = most;
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
    text.resize(keep);
    return true;
  }

  // The window `h` and everything below it, counted without a message.
  // Counting stops once kMaxWindows have been counted in the whole walk
  // (only child lists that loop or keep growing get there): then the count
  // is the least there are, and `countStopped` says so.
  std::size_t counted = 0;
  bool countStopped = false;
  std::size_t CountBelowAndSelf(HWND h) {
    std::size_t n = 0;
    std::vector<HWND> todo{h};
    while (!todo.empty()) {
      if (counted >= kMaxWindows) {
        countStopped = true;
        break;
      }
      HWND w = todo.back();
      todo.pop_back();
      ++n;
      ++counted;
      for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (todo.size() >= kMaxWindows) {
          countStopped = true;
          break;
        }
        todo.push_back(c);
      }
    }
    return n;
  }

  // Where a window's children are placed from: its client area's origin on
  // the screen (asked once for all of them).
  struct Parent {
    HWND h = nullptr;
    bool visible = true;
    POINT origin{0, 0};
    bool mirrored = false;  // right-to-left: placed by the platform's mapping
  };

  Node Read(HWND h, const Parent& parent, int depth) {
    ++windows;
    Node n;
    n.hwnd = Wnd(h);
    n.cls = ClassOf(h);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    // Shown when it and all its ancestors are (as IsWindowVisible has it).
    n.visible = parent.visible && (style & WS_VISIBLE) != 0;
    n.list = IsListClass(n.cls);
    RECT r{};
    GetWindowRect(h, &r);
    n.w = r.right - r.left;
    n.h = r.bottom - r.top;
    if (parent.mirrored) MapWindowPoints(nullptr, parent.h, reinterpret_cast<POINT*>(&r), 1);
    else r.left -= parent.origin.x, r.top -= parent.origin.y;
    n.x = r.left;
    n.y = r.top;
    n.answering = ReadMessages(n, h, style, depth == 0);
    if (!n.answering) ++notAnswering;
    HWND c = GetWindow(h, GW_CHILD);
    Parent self{h, n.visible, {0, 0}, false};
    if (c) {
      ClientToScreen(h, &self.origin);
      self.mirrored = (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    }
    std::size_t skipped = 0, own = 0;  // children left out, and they with what lies below them
    for (; c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (depth < kMaxDepth && windows < kMaxWindows) {
        n.children.push_back(Read(c, self, depth + 1));
        n.leftOut += n.children.back().leftOut;
      } else {
        own += CountBelowAndSelf(c);
        if (++skipped > kMaxWindows) break;  // a child list that loops
      }
    }
    n.leftOut += own;
    leftOut += own;
    Number(n.children);
    return n;
  }

  // Each window's position among the siblings of its class.
  static void Number(std::vector<Node>& siblings) {
    std::map<std::u16string, int> seen;  // class, lower case -> windows so far
    for (Node& n : siblings) n.index = ++seen[Lower(n.cls)];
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
  if (pid == t->pid) t->found.push_back(h);
  return t->found.size() <= kMaxWindows;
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
  if (handles && !n.answering) j["answering"] = false;
  if (handles && n.leftOut) j["leftOut"] = n.leftOut;
  if (handles && (n.textCut || n.itemsCut)) j["cut"] = true;
  if (n.list && n.answering) {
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
  out += U8(n.cls) + " #" + std::to_string(n.index) + " " + (n.answering ? Quote(n.caption) : "(not answering)");
  if (!n.visible) out += " hidden";
  if (n.list && n.answering) {
    out += " [" + std::to_string(n.count) + (n.count == 1 ? " entry" : " entries");
    if (n.strings)
      for (std::size_t i = 0; i < n.items.size(); ++i) out += (i ? ", " : ": ") + Quote(n.items[i], 40);
    if (n.strings && n.items.size() < static_cast<std::size_t>(n.count))
      out += ", " + std::to_string(n.count - n.items.size()) + " more not read";
    out += "]";
  }
  if (n.textCut) out += " (text cut at " + std::to_string(kMaxTextChars) + " characters)";
  if (n.itemsCut) out += " (entries cut at " + std::to_string(kMaxItemChars) + " characters)";
  if (n.leftOut) out += " (" + std::to_string(n.leftOut) + " windows below left out)";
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

Tree ReadTree(Window window) {
  Tree tree;
  if (window == 0) return tree;
  TopLevel t{0, {}};
  GetWindowThreadProcessId(H(window), &t.pid);
  if (t.pid == 0) return tree;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&t));
  Walk walk;
  for (HWND h : t.found) {
    if (!IsWindow(h)) continue;
    if (walk.windows < kMaxWindows) tree.nodes.push_back(walk.Read(h, Walk::Parent{}, 0));
    else walk.leftOut += walk.CountBelowAndSelf(h);
  }
  Walk::Number(tree.nodes);
  tree.notAnswering = walk.notAnswering;
  tree.leftOut = walk.leftOut;
  tree.leftOutAtLeast = walk.countStopped;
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
