// Client commands from the menu bar of the client's main window and from the
// pop-up menus that some toolbar icons open.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <corvix/aol/model.h>

namespace corvix::aol {

// Sends the main window the WM_COMMAND of item `item` of menu `menu` of its
// menu bar (positions from 0). Positions outside the menu bar send nothing.
void RunMenuByIndex(std::int32_t menu, std::int32_t item);

// Runs the first menu bar item, in menu order and then item order, whose
// 100-character text buffer (the text, its zero and the blanks behind it)
// holds `text` in any letter case. The empty text runs the first item read.
void RunMenuByText(std::u16string_view text);

// Clicks toolbar icon k (from 1) with the cursor parked at the screen's
// bottom-right corner, waits (without dispatching events) for the pop-up
// menu, posts the keys and Enter to it, and puts the cursor back. Gives false
// when no pop-up menu came within Bounds().popupMenu (no key is posted to a
// menu then: the menu the click opens later, should it come, is pressed
// Escape as it shows, see aol::DismissWhenItComes), when there is no such
// icon (nothing is clicked), and when the client does not answer or an
// earlier pick's late menu is still awaited (nothing is clicked either).
bool ToolbarMenuPick(int k, const std::vector<unsigned>& keys);

// The toolbar pop-up menu picks, one row each of one table.
enum class ToolbarMenu {
  Menu3Down5,
  Menu3Down4,
  Menu3UpRight,
  Menu3Down2,
  MemberProfile,    // icon 10, Up twice: "Get a Member's Profile"
  MailPreferences,  // icon 6, Down three times: "Preferences"
};
struct ToolbarMenuEntry {
  ToolbarMenu which;
  int icon;
  std::vector<unsigned> keys;  // before Enter
};
const ToolbarMenuEntry& ToolbarMenuInstance(ToolbarMenu which);
bool ToolbarMenuRun(ToolbarMenu which);

void ToolbarMenu3Down5();
void ToolbarMenu3Down4();
void ToolbarMenu3UpRight();
void ToolbarMenu3Down2();

}  // namespace corvix::aol
