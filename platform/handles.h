// The platform's window handles as Win32's and back, for the platform's own
// sources (not installed: window code outside it holds HWNDs of its own).
#pragma once

#include <windows.h>

#include <corvix/platform/platform.h>

namespace corvix::platform {

inline HWND HwndOf(Window w) { return reinterpret_cast<HWND>(w); }
inline Window WindowOf(HWND h) { return reinterpret_cast<Window>(h); }

}  // namespace corvix::platform
