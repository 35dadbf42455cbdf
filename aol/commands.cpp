#include "aol/commands.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "aol/core.h"
#include "platform/menus.h"
#include "platform/messages.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {

constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;  // GetMenuItemID: no such item, or a submenu
constexpr int kMenuTextBuffer = 100;
constexpr unsigned kMenuStringFlags = 1;  // by command: the by-position bit is clear

// Puts the cursor back where it was, whichever way the pick ends. The
// display may report the move beyond the screen only after the cursor was
// put back (under Wine a late pointer event did so), so the cursor is set
// again, a few turns at most, until it reads where it was.
class CursorKeeper {
 public:
  CursorKeeper() : saved_(CursorPos()) {}
  ~CursorKeeper() {
    for (int turn = 0; turn < kTurns; ++turn) {
      SetCursor(saved_);
      WaitForEvents(kSettle);
      const Point now = CursorPos();
      if (now.x == saved_.x && now.y == saved_.y) return;
    }
  }
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;

 private:
  static constexpr int kTurns = 4;
  static constexpr double kSettle = 0.005;  // seconds for the display to report a move
  Point saved_;
};

void PostKey(Window w, unsigned key) {
  Post(w, WM_KEYDOWN, key, 0);
  Post(w, WM_KEYUP, key, 0);
}

const std::array<ToolbarMenuEntry, 6>& Instances() {
  static const std::array<ToolbarMenuEntry, 6> table{{
      {ToolbarMenu::Menu3Down5, 3, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}},
      {ToolbarMenu::Menu3Down4, 3, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}},
      {ToolbarMenu::Menu3UpRight, 3, {VK_UP, VK_RIGHT}},
      {ToolbarMenu::Menu3Down2, 3, {VK_DOWN, VK_DOWN}},
      {ToolbarMenu::MemberProfile, 10, {VK_UP, VK_UP}},
      {ToolbarMenu::MailPreferences, 6, {VK_DOWN, VK_DOWN, VK_DOWN}},
  }};
  return table;
}

}  // namespace

void RunMenuByIndex(std::int32_t menu, std::int32_t item) {
  Window frame = FindFrame();
  Menu sub = SubMenu(WindowMenu(frame), menu);
  if (sub == 0) return;  // no such menu in the bar
  std::uint32_t id = MenuItemId(sub, item);
  if (id == kNoItem) return;  // no such item (or a submenu, which has no command)
  Send(frame, WM_COMMAND, id, 0);
}

void RunMenuByText(std::u16string_view text) {
  Window frame = FindFrame();
  Menu bar = WindowMenu(frame);
  const std::u16string wanted = text::LowerText(text);
  // The counts are the client's menus' word: bounded like its lists.
  const int menus = std::min(MenuItemCount(bar), Bounds().listItems);
  for (int m = 0; m < menus; ++m) {
    DoEvents();
    Menu sub = SubMenu(bar, m);
    const int items = std::min(MenuItemCount(sub), Bounds().listItems);
    for (int i = 0; i < items; ++i) {
      std::uint32_t id = MenuItemId(sub, i);
      // The whole buffer takes part, blanks behind the text included, so a
      // text of blanks or the empty text matches the first item read.
      std::u16string buffer = MenuStringBuffer(sub, id, kMenuTextBuffer, kMenuStringFlags);
      if (text::LowerText(buffer).find(wanted) != std::u16string::npos) {
        Send(frame, WM_COMMAND, id, 0);
        return;
      }
    }
  }
}

bool ToolbarMenuPick(int k, const std::vector<unsigned>& keys) {
  Window icon = ToolbarIcon(k);
  if (icon == 0) return false;  // no client or no such icon: no menu can come
  // A menu an earlier pick's click may still open is dismissed first: taken
  // for this pick's, it would get this pick's keys.
  if (!SettleLateWindows(cls::PopupMenu, Bounds().popupMenu)) return false;
  // A client that does not answer is not clicked: the menu would open
  // whenever it woke, with nobody there to pick from it.
  if (!TrySend(icon, WM_NULL)) return false;
  CursorKeeper keeper;
  // Beyond the screen: the cursor ends at its bottom-right corner, away from
  // any item of the menu about to open.
  SetCursor({std::lround(ScreenWidthTwips()), std::lround(ScreenHeightTwips())});
  // Only a menu of the client's own thread that was not showing before the
  // click is the one it opens.
  const NewWindow menus(PopupMenusOf(icon));
  Post(icon, WM_LBUTTONDOWN, 0, 0);
  Post(icon, WM_LBUTTONUP, 0, 0);
  Window menu = 0;
  const bool shown = WaitUntil([&] { return (menu = menus.Find()) != 0; }, Bounds().popupMenu,
                               /*dispatch=*/false);
  if (!shown) {
    // The click stays in the client's queue (a hung client) or was taken
    // too late: the menu it opens when the client gets to it would hold the
    // user's mouse and keys with nobody to pick from it. It is pressed
    // Escape as soon as it shows, within the menu's bound of the client
    // answering again.
    DismissWhenItComes(cls::PopupMenu, menus, PostEscape, Bounds().popupMenu);
    return false;
  }
  for (unsigned key : keys) PostKey(menu, key);
  PostKey(menu, VK_RETURN);
  return true;
}

const ToolbarMenuEntry& ToolbarMenuInstance(ToolbarMenu which) {
  for (const auto& e : Instances())
    if (e.which == which) return e;
  return Instances().front();  // every enumerator has a row
}

bool ToolbarMenuRun(ToolbarMenu which) {
  const ToolbarMenuEntry& e = ToolbarMenuInstance(which);
  return ToolbarMenuPick(e.icon, e.keys);
}

void ToolbarMenu3Down5() { ToolbarMenuRun(ToolbarMenu::Menu3Down5); }
void ToolbarMenu3Down4() { ToolbarMenuRun(ToolbarMenu::Menu3Down4); }
void ToolbarMenu3UpRight() { ToolbarMenuRun(ToolbarMenu::Menu3UpRight); }
void ToolbarMenu3Down2() { ToolbarMenuRun(ToolbarMenu::Menu3Down2); }

}  // namespace corvix::aol
