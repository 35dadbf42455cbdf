// Corvix Idle (CorvixIdle.exe) run as a process of its own beside the
// simulated client, driven from a test as a user drives it: its welcome box
// answered, its buttons, menu and timer brought on by messages, the chat
// transcript read back.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/platform.h"
#include "sim/client.h"

namespace corvix::testing {

using sim::json;
using sim::Sim;

inline std::vector<std::string> Lines(sim::Client& sim) {
  std::vector<std::string> out;
  for (const json& l : sim.Transcript()) out.push_back(l.value("html", ""));
  return out;
}

// Waits (sleeping) until the transcript has at least n lines.
inline std::vector<std::string> WaitLines(Sim& sim, size_t n, double limit = 8.0) {
  std::vector<std::string> lines;
  platform::WaitUntil([&] { return (lines = Lines(sim)).size() >= n; }, limit, false);
  return lines;
}

inline std::u16string TextOf(HWND h) {
  wchar_t buf[512] = {};
  SendMessageTimeoutW(h, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
  return reinterpret_cast<const char16_t*>(buf);
}

// A message box found as it is made is read and answered once it is shown:
// before that its buttons may not be laid out yet. Its first button, or
// nullptr when it did not come up within the bound.
inline HWND WaitShown(HWND box) {
  HWND button = nullptr;
  platform::WaitUntil([&] {
    return IsWindowVisible(box) && (button = FindWindowExA(box, nullptr, "Button", nullptr)) != nullptr;
  }, 5.0, false);
  return button;
}

// Clicks `button` until `box` goes, as a user clicks again: a click that
// comes while the box is still being activated can be lost (the focus moves
// away from the pressed button). True once the box is gone.
inline bool PressUntilGone(HWND box, HWND button) {
  for (int i = 0; i < 5 && IsWindow(box); ++i) {
    PostMessageW(button, BM_CLICK, 0, 0);
    platform::WaitUntil([&] { return !IsWindow(box); }, 1.0, false);
  }
  return !IsWindow(box);
}

// CorvixIdle.exe as a user runs it.
class Idle {
 public:
  // Starts the program, answers its welcome box and waits for the three
  // banners and the window. `welcome` sees the welcome box and its text's
  // static before the box is answered.
  explicit Idle(Sim& sim, size_t linesBefore = 0, bool banners = true,
                const std::function<void(HWND box, HWND text)>& welcome = nullptr) {
    wchar_t self[MAX_PATH];
    std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    dir.resize(dir.find_last_of(L"\\/") + 1);
    std::wstring exe = dir + L"CorvixIdle.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "cannot start CorvixIdle.exe";
      return;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;

    platform::WaitUntil([&] { return (box_ = FindWindowA("#32770", "Corvix Idler")) != nullptr; }, 10.0, false);
    EXPECT_NE(box_, nullptr) << "no welcome box";
    if (!box_) return;
    HWND ok = WaitShown(box_);
    HWND icon = FindWindowExA(box_, nullptr, "Static", nullptr);
    HWND msg = FindWindowExA(box_, icon, "Static", nullptr);
    welcomeText_ = TextOf(msg ? msg : icon);
    if (welcome) welcome(box_, msg ? msg : icon);
    buttons_ = 0;
    for (HWND b = ok; b; b = FindWindowExA(box_, b, "Button", nullptr)) ++buttons_;
    okText_ = TextOf(ok);
    // Nothing is posted before the box is answered.
    EXPECT_EQ(Lines(sim).size(), linesBefore);
    EXPECT_TRUE(PressUntilGone(box_, ok)) << "the welcome box does not take a click";

    if (banners) banners_ = WaitLines(sim, linesBefore + 3);
    platform::WaitUntil([&] {
      form_ = FindWindowW(app::Form1::kClassName, L"Corvix Idle");
      return form_ && IsWindowVisible(form_);
    }, 5.0, false);
    EXPECT_NE(form_, nullptr);
  }
  ~Idle() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    CloseHandle(process_);
  }

  HWND form() const { return form_; }
  HWND Control(int id) const { return GetDlgItem(form_, id); }
  void Click(int id) { PostMessageW(form_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id))); }
  void Tick() { PostMessageW(form_, WM_TIMER, app::Form1::kTimer1, 0); }
  void Menu(int id) { PostMessageW(form_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }  // an "Options" entry
  void Set(int id, const char* text) {
    SendMessageTimeoutA(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
  }
  void Close() { PostMessageW(form_, WM_CLOSE, 0, 0); }
  // Waits for the program to end; its exit code, or -1 when it did not.
  long WaitExit(DWORD ms = 8000) {
    if (WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  std::u16string welcomeText_, okText_;
  int buttons_ = 0;
  std::vector<std::string> banners_;

 private:
  HANDLE process_ = nullptr;
  HWND box_ = nullptr, form_ = nullptr;
};


}  // namespace corvix::testing
