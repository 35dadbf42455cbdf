// Small helpers the system's windows share: twips to pixels at the screen's
// real DPI, handles for the platform layer, UTF-16 text for the wide window
// functions, and the keyboard focus of a form.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/gdi.h"
#include "platform/platform.h"

namespace corvix::app {

inline int ScreenDpi(int index) {
  const platform::WindowDC screen(nullptr);
  const int d = screen.get() ? GetDeviceCaps(screen.get(), index) : 96;
  return d > 0 ? d : 96;
}
// Twips (1440 an inch) to pixels, horizontally and vertically.
inline int TwipsX(int twips) { return MulDiv(twips, ScreenDpi(LOGPIXELSX), 1440); }
inline int TwipsY(int twips) { return MulDiv(twips, ScreenDpi(LOGPIXELSY), 1440); }

inline platform::Window WinOf(HWND h) { return reinterpret_cast<platform::Window>(h); }

// A text for the wide window functions, which read up to a terminating zero:
// W gives a terminated copy that lives to the end of the full expression
// (MessageBoxW(nullptr, W(text), ...)); Wz the copy itself.
inline std::wstring Wz(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
class TerminatedWide {
 public:
  explicit TerminatedWide(std::u16string_view s) : text_(Wz(s)) {}
  operator const wchar_t*() const { return text_.c_str(); }

 private:
  std::wstring text_;
};
inline TerminatedWide W(std::u16string_view s) { return TerminatedWide(s); }

// The keyboard focus of a form, kept as a dialog keeps it: when the window
// is activated the control that last had the focus gets it back (the first
// tab stop the first time); Enter clicks the focused button, which the
// dialog manager asks for as the default button (DM_GETDEFID).
class FormFocus {
 public:
  // WM_ACTIVATE: remembers the focus on the way out, gives it back on the
  // way in (not to a minimised window).
  void Activate(HWND form, WPARAM wp) {
    if (LOWORD(wp) == WA_INACTIVE) {
      HWND f = GetFocus();
      if (f && IsChild(form, f)) last_ = f;
    } else if (!HIWORD(wp)) {
      Restore(form);
    }
  }
  // WM_SETFOCUS of the form itself: the focus goes on to its control.
  void Restore(HWND form) {
    HWND to = (last_ && IsChild(form, last_) && IsWindowVisible(last_) && IsWindowEnabled(last_))
                  ? last_ : GetNextDlgTabItem(form, nullptr, FALSE);
    if (to) SetFocus(to);
  }
  // The focus messages every form answers alike (WM_ACTIVATE, WM_SETFOCUS,
  // DM_GETDEFID): true when `msg` was one of them, with its *result.
  bool Handle(HWND form, UINT msg, WPARAM wp, LRESULT* result) {
    switch (msg) {
      case WM_ACTIVATE: Activate(form, wp); *result = 0; return true;
      case WM_SETFOCUS: Restore(form); *result = 0; return true;
      case DM_GETDEFID: *result = DefaultButton(form); return true;
      default: return false;
    }
  }
  // DM_GETDEFID: the focused push button, or none.
  static LRESULT DefaultButton(HWND form) {
    HWND f = GetFocus();
    if (!f || GetParent(f) != form) return 0;
    if (!(SendMessageW(f, WM_GETDLGCODE, 0, 0) & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return 0;
    return MAKELRESULT(GetDlgCtrlID(f), DC_HASDEFID);
  }

 private:
  HWND last_ = nullptr;
};

// The window procedure of a form class T: the object comes with WM_NCCREATE
// (lpCreateParams), is kept in the window's user data, and T::Handle gets
// every message of the window it was created for.
template <typename T>
LRESULT CALLBACK FormProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  T* self;
  if (msg == WM_NCCREATE) {
    self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = h;
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<T*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  }
  if (!self || self->hwnd_ != h) return DefWindowProcW(h, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

}  // namespace corvix::app
