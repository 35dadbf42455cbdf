// The console programs as a user starts them: "/?" gives what "--help"
// gives, "--version" says the program and the version, a bad option ends
// with status 2.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::wstring BinFolder() {
  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

struct Ran {
  long status = -1;  // -1: did not end within the bound
  std::string out;   // standard output and standard error, carriage returns left out
};

// Runs `program` (beside this test) with `args`, its standard input empty
// and its output read here, within a bound.
Ran RunProgram(const std::wstring& program, const std::wstring& args, DWORD flags = 0) {
  Ran r;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 0)) return r;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = si.hStdError = write;
  PROCESS_INFORMATION pi{};
  const std::wstring exe = BinFolder() + program + L".exe";
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  const bool started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi);
  CloseHandle(write);
  CloseHandle(nul);
  if (!started) {
    CloseHandle(read);
    return r;
  }
  std::thread reader([&] {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(read, buf, sizeof buf, &n, nullptr) && n > 0)
      for (DWORD i = 0; i < n; ++i)
        if (buf[i] != '\r') r.out += buf[i];
  });
  if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.status = static_cast<long>(code);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  reader.join();
  CloseHandle(read);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return r;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(ConsolePrograms, HelpTheWindowsWayVersionAndUsageErrors) {
  const char* programs[] = {"CorvixSpy", "CorvixSim", "CorvixSimCtl", "corvix-text", "chat-view", "CorvixTour"};
  for (const char* name : programs) {
    SCOPED_TRACE(name);
    const std::wstring program = Wide(name);
    const Ran help = RunProgram(program, L"--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(std::string("Usage: ") + name + " "), std::string::npos) << help.out;
    const Ran windowsHelp = RunProgram(program, L"/?");
    EXPECT_EQ(windowsHelp.status, 0);
    EXPECT_EQ(windowsHelp.out, help.out);
    const Ran version = RunProgram(program, L"--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(name) + " " CORVIX_VERSION "\n");
    const Ran bad = RunProgram(program, L"--no-such-option");
    EXPECT_EQ(bad.status, 2) << bad.out;
    EXPECT_NE(bad.out.find("--help"), std::string::npos) << "points to the help: " << bad.out;
  }
  // After "--" a "/?" is a text, not a request for help.
  const Ran text = RunProgram(L"corvix-text", L"style MirrorText -- /?");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out.find("Usage:"), std::string::npos) << text.out;
}

}  // namespace
