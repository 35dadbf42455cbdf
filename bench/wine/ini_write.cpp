// Timed run under Wine: what an INI write costs, what its lock adds to it,
// and how long writers in two processes take to make 1,000 writes of one file.
//
//   bench_ini_write [folder]          the timings (folder: where the files go;
//                                     the current folder by default)
//   bench_ini_write --writer FILE P N N writes of keys P0..P(N-1) (a writer
//                                     process of the run above)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/wine/common.h"
#include "local/ini.h"
#include "platform/platform.h"

namespace {

using corvix::platform::FromAnsi;

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

int Writes(const std::string& file, const std::string& prefix, int n) {
  int failed = 0;
  for (int i = 0; i < n; ++i)
    failed += !corvix::local::WriteIniValue(u"Bench", FromAnsi(prefix + std::to_string(i)), u"value", FromAnsi(file));
  return failed;
}

void Seed(const std::string& file) {
  // A settings file of a usual size: 40 settings in 4 sections.
  std::string text;
  for (int s = 0; s < 4; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 10; ++k) text += "KEY" + std::to_string(k) + "=some value " + std::to_string(k) + "\r\n";
  }
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD w = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &w, nullptr);
  CloseHandle(h);
}

// What the write's lock is: a named mutex made, taken, given back and
// closed, twice (the file's path and the file itself).
double LockSeconds(int runs) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const double start = Now();
    for (const wchar_t* name : {L"Local\\corvix-file-0123456789abcdef", L"Local\\corvix-file-00000001-0000000000001234"}) {
      HANDLE m = CreateMutexW(nullptr, FALSE, name);
      WaitForSingleObject(m, 2000);
      ReleaseMutex(m);
      CloseHandle(m);
    }
    times.push_back(Now() - start);
  }
  return corvix::bench::Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--writer") return Writes(argv[2], argv[3], std::atoi(argv[4])) ? 1 : 0;
  const std::string folder = argc > 1 ? argv[1] : ".";
  const std::string file = folder + "\\bench_ini_write.ini";

  // One process, no one else writing: the median of single writes (each a
  // new key, so the file grows a little, as settings files do).
  Seed(file);
  Writes(file, "WARM", 20);
  std::vector<double> writes;
  for (int i = 0; i < 300; ++i) {
    const double start = Now();
    Writes(file, "ONE" + std::to_string(i) + "_", 1);
    writes.push_back(Now() - start);
  }
  const double write = corvix::bench::Median(writes), lock = LockSeconds(300);
  std::printf("one write (lock included): %.3f ms\n", write * 1e3);
  std::printf("the lock alone:            %.3f ms\n", lock * 1e3);
  std::printf("with the lock / without:   %.3f\n", write / (write - lock));

  // Two processes at once, 500 writes each.
  Seed(file);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const double start = Now();
  std::vector<PROCESS_INFORMATION> children;
  for (const char* prefix : {"A", "B"}) {
    std::string line = std::string("\"") + self + "\" --writer \"" + file + "\" " + prefix + " 500";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
    children.push_back(pi);
  }
  int failed = 0;
  for (auto& pi : children) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    failed += code != 0;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  const double both = Now() - start;
  int missing = 0;
  for (const char* prefix : {"A", "B"})
    for (int i = 0; i < 500; ++i) {
      std::u16string key = FromAnsi(prefix + std::to_string(i));
      missing += corvix::local::ReadIniValue(u"Bench", key, FromAnsi(file)) != u"value";
    }
  std::printf("1,000 writes by two processes at once: %.2f s (%.2f ms a write; %d writers failed, %d values missing)\n",
              both, both, failed, missing);
  DeleteFileA(file.c_str());
  return missing || failed ? 1 : 0;
}
