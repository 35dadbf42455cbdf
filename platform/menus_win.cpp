// user32 menus for the platform layer.
#include <windows.h>

#include "platform/menus.h"
#include "platform/handles.h"

#include <string>

namespace corvix::platform {
namespace {
// Menu is an integer as wide as a pointer, so both casts keep the value, and a null handle and 0
// stand for each other.
HMENU M(Menu m) { return reinterpret_cast<HMENU>(m); }
Menu FromHandle(HMENU h) { return reinterpret_cast<Menu>(h); }
}  // namespace

Menu WindowMenu(Window w) {
  if (w == 0) return 0;
  return FromHandle(GetMenu(HwndOf(w)));
}

Menu SubMenu(Menu menu, int pos) {
  if (menu == 0) return 0;
  return FromHandle(GetSubMenu(M(menu), pos));
}

int MenuItemCount(Menu menu) {
  if (menu == 0) return -1;
  return GetMenuItemCount(M(menu));
}

std::uint32_t MenuItemId(Menu menu, int pos) {
  if (menu == 0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(GetMenuItemID(M(menu), pos));
}

std::u16string MenuStringBuffer(Menu menu, std::uint32_t item, int size, unsigned flags) {
  if (size < 1) return {};
  std::string buf(static_cast<size_t>(size), ' ');
  // The size passed includes the zero: with size 8, "File" fills five places and leaves three
  // blanks. FromAnsi then converts all of the buffer, not just up to the zero.
  if (menu != 0) GetMenuStringA(M(menu), item, buf.data(), size, flags);
  return FromAnsi(buf);
}

}  // namespace corvix::platform
