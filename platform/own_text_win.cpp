// user32 implementation of platform/own_text.h.
#include <windows.h>

#include "platform/own_text.h"
#include "platform/handles.h"

#include <algorithm>

namespace corvix::platform {
namespace {

bool Ours(Window w) { return WindowProcessId(w) == GetCurrentProcessId(); }

// Sends `msg` with a wide buffer of `len` characters and a zero; keeps what
// came back up to the first zero.
std::u16string ReadInto(Window w, unsigned msg, WPARAM wp, LRESULT len) {
  std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
  LRESULT got = SendMessageW(HwndOf(w), msg, wp, reinterpret_cast<LPARAM>(buf.data()));
  if (got <= 0) return {};
  size_t n = std::min(static_cast<size_t>(got), static_cast<size_t>(len));
  n = std::min(n, buf.find(L'\0'));
  return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), n);
}

}  // namespace

std::u16string ReadOwnText(Window w) {
  if (w == 0) return {};
  if (!Ours(w)) return ReadText(w);
  LRESULT n = SendMessageW(HwndOf(w), WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return {};
  return ReadInto(w, WM_GETTEXT, static_cast<WPARAM>(n) + 1, n);
}

std::u16string ReadOwnListItem(Window list, WParam index, unsigned lenMsg, unsigned textMsg) {
  if (list == 0) return {};
  if (!Ours(list)) return ReadListItem(list, index, lenMsg, textMsg);
  LRESULT n = SendMessageW(HwndOf(list), lenMsg, index, 0);
  if (n <= 0) return {};
  return ReadInto(list, textMsg, index, n);
}

}  // namespace corvix::platform
