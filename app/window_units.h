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
// tab stop the first time, its text selected as dialog navigation selects
// an edit's, so that typing replaces it); Enter clicks the focused button,
// else the form's default button if it has one, which the dialog manager
// asks for (DM_GETDEFID). The default button is drawn as such while the
// focus is on no other button.
class FormFocus {
 public:
  // `defaultButton`: the control Enter clicks where the focus is on no
  // button (0: none).
  explicit FormFocus(int defaultButton = 0) : default_(defaultButton) {}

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
    HWND to = (last_ && IsChild(form, last_) && IsWindowVisible(last_) && IsWindowEnabled(last_)) ? last_ : nullptr;
    if (!to && (to = GetNextDlgTabItem(form, nullptr, FALSE)) != nullptr &&
        (SendMessageW(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
      SendMessageW(to, EM_SETSEL, 0, -1);
    if (to) SetFocus(to);
  }
  // The focus messages every form answers alike (WM_ACTIVATE, WM_SETFOCUS,
  // DM_GETDEFID): true when `msg` was one of them, with its *result. A
  // control's focus notification (WM_COMMAND) is looked at and left to the
  // form (false).
  bool Handle(HWND form, UINT msg, WPARAM wp, LRESULT* result) {
    switch (msg) {
      case WM_ACTIVATE: Activate(form, wp); *result = 0; return true;
      case WM_SETFOCUS: Restore(form); *result = 0; return true;
      case DM_GETDEFID: *result = DefaultButton(form); return true;
      // After the focus moved: the dialog manager sets the buttons' styles
      // itself once the focus is set, as for a dialog with no default.
      case WM_COMMAND:
        if (default_ && (HIWORD(wp) == EN_SETFOCUS || HIWORD(wp) == BN_SETFOCUS)) PostMessageW(form, kShowDefault, 0, 0);
        return false;
      case kShowDefault: ShowDefault(form); *result = 0; return true;
      default: return false;
    }
  }

 private:
  static bool IsPushButton(HWND h) {
    return h && (SendMessageW(h, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
  }
  // The focused push button, else the default button.
  HWND Default(HWND form) const {
    HWND f = GetFocus();
    if (f && GetParent(f) == form && IsPushButton(f)) return f;
    return default_ ? GetDlgItem(form, default_) : nullptr;
  }
  // DM_GETDEFID: the button Enter clicks, or none.
  LRESULT DefaultButton(HWND form) const {
    HWND d = Default(form);
    return d ? MAKELRESULT(GetDlgCtrlID(d), DC_HASDEFID) : 0;
  }
  // The thick border on the button Enter clicks, off the others.
  void ShowDefault(HWND form) const {
    if (!default_) return;
    HWND d = Default(form);
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!IsPushButton(c)) continue;
      const bool isDefault = (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
      if (isDefault == (c == d)) continue;
      const LONG kept = GetWindowLongW(c, GWL_STYLE) & 0xFFFF & ~BS_TYPEMASK;  // BS_NOTIFY and the like
      SendMessageW(c, BM_SETSTYLE, kept | (c == d ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), TRUE);
    }
  }

  static constexpr UINT kShowDefault = WM_APP + 0x100;  // posted to the form: draw the default button

  int default_;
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
