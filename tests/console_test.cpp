// The console programs as a user starts them: "/?" gives what "--help"
// gives, "--version" says the program and the version, a bad option ends
// with status 2; CorvixSim in a console of its own says what it is.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/helpers.h"

namespace {

using corvix::testing::BinFolder;

struct Ran {
  long status = -1;  // -1: did not end within the bound
  std::string out;   // standard output and standard error, carriage returns left out
};

// Runs `exe` with `args`, its standard input empty and its output read
// here, within a bound.
Ran RunExe(const std::wstring& exe, const std::wstring& args) {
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
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  const bool started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(write);
  CloseHandle(nul);
  if (!started) {
    CloseHandle(read);
    return r;
  }
  // Read as it comes until the program has ended and its output is drained:
  // not to the pipe's end, which a console host started for the program
  // may hold open after it.
  const DWORD startedAt = GetTickCount();
  for (bool ended = false;;) {
    DWORD avail = 0;
    if (PeekNamedPipe(read, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
      std::string buf(avail, '\0');
      DWORD n = 0;
      if (!ReadFile(read, buf.data(), avail, &n, nullptr)) break;
      for (DWORD i = 0; i < n; ++i)
        if (buf[i] != '\r') r.out += buf[i];
      continue;
    }
    if (ended) break;
    ended = WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0;  // then one more look at the pipe
    if (!ended && GetTickCount() - startedAt > 20000) {
      TerminateProcess(pi.hProcess, 1);
      break;
    }
  }
  DWORD code = 0;
  if (GetExitCodeProcess(pi.hProcess, &code) && code != STILL_ACTIVE) r.status = static_cast<long>(code);
  CloseHandle(read);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return r;
}

// The program of that name beside this test.
Ran RunProgram(const std::wstring& program, const std::wstring& args) {
  return RunExe(BinFolder() + program + L".exe", args);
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

// What a console shows, read through the console itself: its first rows.
std::wstring ConsoleText(DWORD pid) {
  std::wstring shown;
  FreeConsole();
  if (!AttachConsole(pid)) return shown;
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * 4;
    std::wstring text(cells, L' ');
    DWORD got = 0;
    if (ReadConsoleOutputCharacterW(out, text.data(), cells, COORD{0, 0}, &got)) shown = text.substr(0, got);
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  FreeConsole();
  return shown;
}

// Started as a double click starts it (the shell's "start": a console of
// its own), CorvixSim says there what it is and how to end it.
TEST(ConsolePrograms, CorvixSimInAConsoleOfItsOwnSaysWhatItIsAndHowToEndIt) {
  RunProgram(L"CorvixSimCtl", L"quit");  // none left running to answer in its place
  const std::wstring exe = BinFolder() + L"CorvixSim.exe";
  ASSERT_TRUE(corvix::testing::StartAsDoubleClick(exe, L"--idle"));
  const Ran ping = RunProgram(L"CorvixSimCtl", L"ping --wait 10 --compact");
  ASSERT_EQ(ping.status, 0) << ping.out;
  const std::size_t at = ping.out.find("\"pid\":");
  ASSERT_NE(at, std::string::npos) << ping.out;
  const DWORD pid = static_cast<DWORD>(std::stoul(ping.out.substr(at + 6)));
  std::wstring shown;
  for (int i = 0; i < 50 && shown.find(L"Ctrl+C") == std::wstring::npos; ++i, Sleep(100)) shown = ConsoleText(pid);
  EXPECT_EQ(RunProgram(L"CorvixSimCtl", L"quit").status, 0);
  EXPECT_NE(shown.find(L"CorvixSim: the simulated AOL client"), std::wstring::npos)
      << std::string(shown.begin(), shown.end());
  EXPECT_NE(shown.find(L"close this window or press Ctrl+C"), std::wstring::npos);
}

}  // namespace
