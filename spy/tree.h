// The client's window tree as the spy reads it: every window of the
// client's process, top-level windows in z-order (the order FindWindow
// walks), children in child order (the order FindWindowEx walks). Only
// reads: window enumeration, class names, styles, rectangles and the
// captions the platform keeps, and through the platform layer WM_GETTEXT
// (to top-level windows and to the classes that keep their own text) and,
// for list boxes, LB_GETCOUNT/LB_GETTEXTLEN/LB_GETTEXT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/platform.h"
#include "sim/request.h"

namespace corvix::spy {

using json = nlohmann::ordered_json;  // keys in the order written: class and caption first
using platform::Window;

struct Node {
  Window hwnd = 0;
  std::u16string cls;
  std::u16string caption;  // the window text, as WM_GETTEXT gives it (for most children: the kept caption)
  int index = 0;           // position among the siblings of its class, from 1
  bool visible = false;    // IsWindowVisible
  long x = 0, y = 0, w = 0, h = 0;  // child: in the parent's client area; top-level: on the screen
  bool list = false;       // a list box class: count (and items, when it keeps strings) were read
  int count = 0;
  bool strings = false;    // LBS_HASSTRINGS: items hold the entries' texts
  std::vector<std::u16string> items;
  bool answering = true;   // its thread answered within the send bound (else caption and items are unknown)
  bool textCut = false;    // its text was longer than the spy reads (kMaxTextChars)
  bool itemsCut = false;   // an entry's text was (kMaxItemChars)
  std::size_t leftOut = 0; // windows below it not read: beyond the depth or the number of windows read
  std::vector<Node> children;
};

// A process's windows as read: the tree, and what of it could not be read.
struct Tree {
  std::vector<Node> nodes;
  std::size_t notAnswering = 0;  // windows whose thread did not answer
  std::size_t leftOut = 0;       // windows not read at all (the bounds below)
  bool leftOutAtLeast = false;   // counting them stopped at its bound: at least leftOut
};
// Bounds of the walk: a client whose windows change while they are read (or
// a child list that loops) cannot keep the spy reading for ever. What they
// leave out is counted, never dropped silently.
// The deepest level read below a top-level window (0), so that every tree
// the spy writes as a scenario loads in the simulated client: a window at
// level d nests 4 + 2 * d levels in a scenario (its object and its
// children's array a level each, inside the scenario's object and "tree"),
// and one more in the setup request that carries it. What lies deeper is
// left out and counted.
inline constexpr int kMaxDepth = (sim::kMaxNesting - 5) / 2;
static_assert(5 + 2 * kMaxDepth <= sim::kMaxNesting);
inline constexpr std::size_t kMaxWindows = 200000;
inline constexpr int kMaxItems = 100000;
// What one window can make the spy read, whatever it claims: its text up to
// kMaxTextChars characters, each list entry's up to kMaxItemChars, and a
// list's entries until kMaxListChars characters have come back (the rest
// are counted, not read). Longer texts are cut and the window marked so.
inline constexpr std::size_t kMaxTextChars = 4096;
inline constexpr std::size_t kMaxItemChars = 256;
inline constexpr std::size_t kMaxListChars = std::size_t{1} << 20;

// Class names compare without regard to letter case, as the platform's
// searches match them.
bool SameClass(std::u16string_view a, std::u16string_view b);

// The tree of the process that owns `window`: its top-level windows, each
// with its descendants. Every message is a bounded send; once a thread has
// not answered, its further windows are read without messages (class,
// place, visibility) and marked as not answering.
Tree ReadTree(Window window);

// JSON: {"class", "caption", "index", "visible", "x", "y", "w", "h",
// ["count", "items",] "children"}, with "hwnd" when `handles` is set (a
// scenario leaves the handles out: they mean nothing in another session),
// and then also "answering": false and "leftOut": N where they apply;
// "cut": true for a window whose text or entries were cut.
json ToJson(const std::vector<Node>& tree, bool handles);

// The tree as a person reads it: one window a line, indented by depth.
std::string ToText(const std::vector<Node>& tree);

// A text for one line of the report: quoted, control characters escaped,
// long texts cut.
std::string Quote(std::u16string_view text, std::size_t max = 60);
std::string U8(std::u16string_view text);

}  // namespace corvix::spy
