// Timed run under Wine: CorvixSpy.exe reading the tree of a window with
// 10,000 children in another process, as a user runs it (process start and
// output included). Children of a class that leaves its text to the platform
// (read from the kept caption) and edit controls (each asked by message).
// The goal: at most 5 s for 10,000 children.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/wine/common.h"
#include "platform/platform.h"

namespace {

constexpr int kChildren = 10000;
constexpr wchar_t kHostClass[] = L"CorvixBenchSpyHost";

std::wstring ReadyEvent(DWORD pid) { return L"CorvixBenchSpyReady" + std::to_wstring(pid); }

// The host process: one top-level window with `n` children of `cls`, each
// captioned by its number, until it is ended.
int Host(const std::wstring& cls, int n) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHostClass;
  RegisterClassExW(&wc);
  wc.lpszClassName = L"CorvixBenchSpyChild";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, kHostClass, L"Many Children", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             wc.hInstance, nullptr);
  for (int k = 1; k <= n; ++k)
    CreateWindowExW(0, cls.c_str(), std::to_wstring(k).c_str(), WS_CHILD, 0, 0, 10, 10, top, nullptr, wc.hInstance,
                    nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEvent(GetCurrentProcessId()).c_str());
  SetEvent(ready);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

std::wstring BinDir() {
  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// Runs `cmd`, its standard output into `out` (a file); the exit status, or
// -1 when it could not start.
long Run(std::wstring cmd, HANDLE out) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

std::string LoadAverage() {
  FILE* f = std::fopen("Z:\\proc\\loadavg", "r");
  char buf[64] = "?";
  if (f) {
    if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
    std::fclose(f);
  }
  std::string s(buf);
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));  // the 1, 5 and 15 minute figures
}

struct Case {
  const char* name;
  const wchar_t* childClass;
  const wchar_t* options;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--host") {
    const std::string cls = argv[2];
    return Host(std::wstring(cls.begin(), cls.end()), std::atoi(argv[3]));
  }
  const Case cases[] = {
      {"--tree, children with kept captions", L"CorvixBenchSpyChild", L"--tree"},
      {"--json, children with kept captions", L"CorvixBenchSpyChild", L"--json"},
      {"--tree, edit controls (a message each)", L"EDIT", L"--tree"},
  };
  const int runs = 3;
  std::printf("CorvixSpy over %d children, median of %d runs (load average before: %s)\n", kChildren, runs,
              LoadAverage().c_str());
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring outPath = std::wstring(tmp) + L"corvix_bench_spy_" + std::to_wstring(GetCurrentProcessId());
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  for (const Case& c : cases) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring hostCmd = L"\"" + std::wstring(self) + L"\" --host " + c.childClass + L" " + std::to_wstring(kChildren);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION host{};
    if (!CreateProcessW(nullptr, hostCmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &host)) {
      std::printf("cannot start the host\n");
      return 1;
    }
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEvent(host.dwProcessId).c_str());
    WaitForSingleObject(ready, 300000);
    CloseHandle(ready);
    std::vector<double> seconds;
    long code = 0;
    LARGE_INTEGER size{};
    for (int r = 0; r < runs; ++r) {
      HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
      const double start = corvix::platform::Monotonic();
      code = Run(L"\"" + BinDir() + L"CorvixSpy.exe\" --class " + kHostClass + L" " + c.options, out);
      seconds.push_back(corvix::platform::Monotonic() - start);
      GetFileSizeEx(out, &size);
      CloseHandle(out);
    }
    DeleteFileW(outPath.c_str());
    TerminateProcess(host.hProcess, 0);
    WaitForSingleObject(host.hProcess, 60000);
    CloseHandle(host.hThread);
    CloseHandle(host.hProcess);
    const auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
    std::printf("  %-40s %6.2f s (%.2f to %.2f), exit %ld, %lld bytes out\n", c.name, corvix::bench::Median(seconds),
                *lo, *hi, code, static_cast<long long>(size.QuadPart));
  }
  std::printf("load average after: %s; goal: at most 5 s for the kept captions\n", LoadAverage().c_str());
  return 0;
}
