// Menus of a window (GetMenu and friends), for code that does not include
// windows.h. Reading another process's menus works on Windows but not under
// Wine, where only GetMenu answers.
#pragma once

#include <cstdint>
#include <string>

#include <corvix/platform/platform.h>

namespace corvix::platform {

using Menu = std::uintptr_t;  // a menu handle; 0 means no menu

// The menu bar of `w` (GetMenu); 0 for window 0 or a window without one.
Menu WindowMenu(Window w);
// The submenu at position `pos` (from 0) of `menu` (GetSubMenu); 0 when there
// is none, for menu 0 and for a position outside the menu.
Menu SubMenu(Menu menu, int pos);
// The number of items (GetMenuItemCount); -1 for menu 0 or an unreadable menu.
int MenuItemCount(Menu menu);
// The command identifier of the item at `pos` (GetMenuItemID); 0xFFFFFFFF for
// a submenu, a position outside the menu, or menu 0.
std::uint32_t MenuItemId(Menu menu, int pos);
// GetMenuStringA into a buffer of `size` blanks, `item` and `flags` passed as
// given. The whole buffer comes back, converted from the code page: the
// item's text (at most size - 1 characters), its terminating zero, and the
// blanks behind it. Nothing is written for menu 0 or a size below 1.
std::u16string MenuStringBuffer(Menu menu, std::uint32_t item, int size, unsigned flags);

}  // namespace corvix::platform
