// Owners of GDI objects, icons, menus and device contexts, for window code:
// each frees what it holds when it goes, so that no path out of a function
// (or a window's life) forgets one. Unlike the platform's other headers this
// one includes windows.h: only window code and the platform itself use it.
#pragma once

#include <windows.h>

#include <utility>

namespace corvix::platform {

// A handle that `Free{}(handle)` releases when the owner goes or is given
// another.
template <typename Handle, typename Free>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle h) : h_(h) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  ~Owned() { reset(); }

  Handle get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Frees the handle held (unless it is `h` itself) and holds `h`.
  void reset(Handle h = nullptr) {
    if (h_ != nullptr && h_ != h) Free{}(h_);
    h_ = h;
  }
  // Hands the handle on to a new owner (a window that frees it itself).
  Handle release() { return std::exchange(h_, nullptr); }

 private:
  Handle h_ = nullptr;
};

struct DeleteGdiObject {
  void operator()(HGDIOBJ h) const { DeleteObject(h); }
};
struct DestroyIconHandle {
  void operator()(HICON h) const { DestroyIcon(h); }
};
struct DestroyMenuHandle {
  void operator()(HMENU h) const { DestroyMenu(h); }
};
struct DeleteMemoryDC {
  void operator()(HDC h) const { DeleteDC(h); }
};

using OwnedBrush = Owned<HBRUSH, DeleteGdiObject>;
using OwnedFont = Owned<HFONT, DeleteGdiObject>;
using OwnedBitmap = Owned<HBITMAP, DeleteGdiObject>;
using OwnedIcon = Owned<HICON, DestroyIconHandle>;    // an icon loaded with LoadImage (not shared)
using OwnedMenu = Owned<HMENU, DestroyMenuHandle>;    // with its pop-up menus
using OwnedMemoryDC = Owned<HDC, DeleteMemoryDC>;     // made with CreateCompatibleDC

// A window's device context (GetDC; of no window, the screen's), given back
// with ReleaseDC.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// `object` selected into `dc` while the selection lives; the object it
// replaced is selected back when it goes.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), replaced_(SelectObject(dc, object)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (replaced_ != nullptr) SelectObject(dc_, replaced_);
  }

 private:
  HDC dc_;
  HGDIOBJ replaced_;
};

}  // namespace corvix::platform
