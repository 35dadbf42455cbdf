// user32 implementation of platform/hidden_list.h.
#include <windows.h>

#include "platform/hidden_list.h"
#include "platform/handles.h"
#include "platform/own_text.h"

namespace corvix::platform {

HiddenListBox::HiddenListBox()
    : list_(WindowOf(CreateWindowExW(0, L"LISTBOX", nullptr, WS_CHILD, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr))) {}

HiddenListBox::~HiddenListBox() {
  if (list_ != 0) DestroyWindow(HwndOf(list_));
}

std::vector<std::u16string> HiddenListBox::Items() const {
  std::vector<std::u16string> items;
  const LRESULT n = list_ != 0 ? SendMessageW(HwndOf(list_), LB_GETCOUNT, 0, 0) : 0;
  for (LRESULT k = 0; k < n; ++k)
    items.push_back(ReadOwnListItem(list_, static_cast<WParam>(k), LB_GETTEXTLEN, LB_GETTEXT));
  return items;
}

}  // namespace corvix::platform
