// Small owners of what the sim takes from the platform: each gives its
// resource back when it goes (GDI objects deleted, handles closed, hooks
// removed, a DC's selection put back, a paint ended).
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace corvix::sim {

struct GdiDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct HookRemover {
  void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};

template <class GdiHandle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<GdiHandle>, GdiDeleter>;
using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;
using KernelHandle = std::unique_ptr<void, HandleCloser>;  // a process, thread, event or mutex
using Hook = std::unique_ptr<std::remove_pointer_t<HHOOK>, HookRemover>;

// An object selected into a DC; the one it replaced is selected again when
// this goes.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), replaced_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, replaced_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ replaced_;
};

// WM_PAINT's drawing: BeginPaint now, EndPaint when this goes.
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &ps_)) {}
  ~PaintDc() { EndPaint(window_, &ps_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

}  // namespace corvix::sim
