// The client's window tree as the spy reads it: every window of the
// client's process, top-level windows in z-order (the order FindWindow
// walks), children in child order (the order FindWindowEx walks). Only
// reads: window enumeration, class names, styles and rectangles, and through
// the platform layer WM_GETTEXTLENGTH/WM_GETTEXT and, for list boxes,
// LB_GETCOUNT/LB_GETTEXTLEN/LB_GETTEXT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace corvix::spy {

using json = nlohmann::ordered_json;  // keys in the order written: class and caption first
using platform::Window;

struct Node {
  Window hwnd = 0;
  std::u16string cls;
  std::u16string caption;  // the window text, as WM_GETTEXT gives it
  int index = 0;           // position among the siblings of its class, from 1
  bool visible = false;    // IsWindowVisible
  long x = 0, y = 0, w = 0, h = 0;  // child: in the parent's client area; top-level: on the screen
  bool list = false;       // a list box class: count (and items, when it keeps strings) were read
  int count = 0;
  bool strings = false;    // LBS_HASSTRINGS: items hold the entries' texts
  std::vector<std::u16string> items;
  std::vector<Node> children;
};

// Class names compare without regard to letter case, as the platform's
// searches match them.
bool SameClass(std::u16string_view a, std::u16string_view b);

// The tree of the process that owns `frame`: its top-level windows, each
// with its descendants.
std::vector<Node> ReadTree(Window frame);

// JSON: {"class", "caption", "index", "visible", "x", "y", "w", "h",
// ["count", "items",] "children"}, with "hwnd" when `handles` is set (a
// scenario leaves the handles out: they mean nothing in another session).
json ToJson(const std::vector<Node>& tree, bool handles);

// The tree as a person reads it: one window a line, indented by depth.
std::string ToText(const std::vector<Node>& tree);

// A text for one line of the report: quoted, control characters escaped,
// long texts cut.
std::string Quote(std::u16string_view text, std::size_t max = 60);
std::string U8(std::u16string_view text);

}  // namespace corvix::spy
