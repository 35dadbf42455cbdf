// What the Windows tests share beside the simulated client's log: UTF-8 and
// UTF-16 for comparing texts, a pump of this thread's events for windows
// hosted in the test, a guard of the wait bounds a test changes, and a
// program started as a double click starts it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/utf.h"

namespace corvix::testing {

inline std::string U8(std::u16string_view s) { return text::ToUtf8(s); }
inline std::u16string U16(const std::string& s) { return text::FromUtf8Lossy(s); }

// Runs this thread's pending events for `seconds` (at least one turn):
// what a window hosted in the test posted to itself gets handled.
inline void Pump(double seconds = 0.05) {
  const double end = platform::Monotonic() + seconds;
  do {
    platform::DoEvents();
    platform::WaitForEvents(0.005);
  } while (platform::Monotonic() < end);
}

// The wait bounds as they were when the guard was made come back when it
// goes: a fixture that holds one may change Bounds() freely in its tests.
class BoundsGuard {
 public:
  BoundsGuard() : saved_(platform::Bounds()) {}
  BoundsGuard(const BoundsGuard&) = delete;
  BoundsGuard& operator=(const BoundsGuard&) = delete;
  ~BoundsGuard() { platform::Bounds() = saved_; }

 private:
  const platform::WaitBounds saved_;
};

// The folder of this test program (the programs are built beside it), with
// its trailing backslash.
inline std::wstring BinFolder() {
  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// The program `exe` (a full path) with `args`, started as a double click
// starts it: by the shell's start, through cmd, so it gets a console of its
// own and nothing of this program's (a pipe held open by it would never
// close). True once cmd has handed it on (within a bound).
inline bool StartAsDoubleClick(const std::wstring& exe, const std::wstring& args) {
  wchar_t system[MAX_PATH];
  const std::wstring cmd = std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)) + L"\\cmd.exe";
  std::wstring line = L"cmd /c start \"\" \"" + exe + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  const bool handedOn = WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return handedOn;
}

}  // namespace corvix::testing
