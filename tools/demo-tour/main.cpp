// CorvixTour: the scripted tour of scripts/demo when nobody is at the
// keyboard. It starts the simulated client and Corvix Idle, drives Corvix as
// a user would (answers the welcome box, starts the idler, brings on one
// tick, stops it, opens the link poster and sends a link), places the
// windows so none covers another's caption or controls, takes a screenshot,
// switches IMs off and on, closes Corvix and writes the chat transcript.
// With --interactive it starts only Corvix Idle beside a running simulated
// client, keeps the Corvix windows above the client's while a person drives
// them, takes the screenshot once they show (--screenshot) and writes the
// transcript when Corvix Idle ends.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/form1.h"
#include "cli/command_line.h"
#include "platform/gdi.h"
#include "platform/platform.h"
#include "sim/client.h"

namespace {

using corvix::sim::json;
namespace platform = corvix::platform;

using corvix::app::Form1;

void Say(const std::string& s) {
  std::printf("tour: %s\n", s.c_str());
  std::fflush(stdout);
}

size_t Lines(corvix::sim::Client& sim) { return sim.Transcript().size(); }

bool WaitLines(corvix::sim::Client& sim, size_t n, double limit = 10.0) {
  return platform::WaitUntil([&] { return Lines(sim) >= n; }, limit, false);
}

HWND WaitWindow(const char* cls, const char* caption, double limit = 10.0) {
  HWND h = nullptr;
  platform::WaitUntil([&] { return (h = FindWindowA(cls, caption)) != nullptr && IsWindowVisible(h); }, limit, false);
  return h;
}

// The whole screen as a 24-bit BMP.
bool Screenshot(const std::string& path) {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const platform::WindowDC screen(nullptr);
  const platform::OwnedMemoryDC mem(CreateCompatibleDC(screen.get()));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  const platform::OwnedBitmap bmp(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  const platform::Selection copyingInto(mem.get(), bmp.get());
  BitBlt(mem.get(), 0, 0, w, h, screen.get(), 0, 0, SRCCOPY);
  GdiFlush();
  DWORD stride = ((w * 3) + 3) & ~3u, size = stride * h;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + size;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&fh), sizeof fh);
  out.write(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
  out.write(static_cast<const char*>(bits), size);
  return static_cast<bool>(out);
}

// Starts CorvixIdle.exe (beside this program unless given).
bool StartIdle(const std::string& given, PROCESS_INFORMATION& pi) {
  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  dir.resize(dir.find_last_of(L"\\/") + 1);
  std::wstring exe = given.empty() ? dir + L"CorvixIdle.exe" : std::wstring(given.begin(), given.end());
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  return true;
}

void Place(HWND h, int x, int y, int w = 0, int hgt = 0) {
  if (h)
    SetWindowPos(h, nullptr, x, y, w, hgt, SWP_NOZORDER | SWP_NOACTIVATE | ((w && hgt) ? 0 : SWP_NOSIZE));
}

RECT RectOf(HWND h) {
  RECT r{};
  if (h) GetWindowRect(h, &r);
  return r;
}

// The picture's layout. Corvix Idle keeps its own place; the link poster
// goes to its right, or to its left where the screen is too narrow (at a
// high DPI); the client's welcome window to the left of both (narrowed so
// it ends before they begin), and the chat room below all three, so every
// caption, the people list and the input line stay in sight.
void Arrange(HWND form, HWND linker, const char* room) {
  RECT f = RectOf(form);
  int left = f.left;
  if (linker) {
    RECT l = RectOf(linker);
    const int width = l.right - l.left;
    const bool fitsRight = f.right + 8 + width <= GetSystemMetrics(SM_CXSCREEN);
    const int x = fitsRight ? f.right + 8 : std::max(0L, f.left - 8 - width);
    Place(linker, x, f.top);
    left = std::min(left, x);
  }
  HWND frame = FindWindowA("AOL Frame25", nullptr);
  HWND mdi = frame ? FindWindowExA(frame, nullptr, "MDIClient", nullptr) : nullptr;
  if (!mdi) return;
  POINT origin{0, 0};
  ClientToScreen(mdi, &origin);
  int below = std::max(f.bottom, RectOf(linker).bottom);
  for (HWND c = FindWindowExA(mdi, nullptr, "AOL Child", nullptr); c; c = FindWindowExA(mdi, c, "AOL Child", nullptr)) {
    char caption[128] = {};
    GetWindowTextA(c, caption, sizeof caption);
    if (std::strncmp(caption, "Welcome", 7) == 0) {
      RECT r = RectOf(c);
      int w = std::min<int>(r.right - r.left, left - 6 - origin.x);
      Place(c, 0, 0, w, r.bottom - r.top);
      below = std::max<int>(below, origin.y + (r.bottom - r.top));
    }
  }
  if (HWND r = FindWindowExA(mdi, nullptr, "AOL Child", room)) Place(r, 0, below + 8 - origin.y);
}

// The Corvix windows are whole on the screen and neither covers the other.
bool WholeOnScreen(HWND form, HWND linker) {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT f = RectOf(form), l = RectOf(linker), both;
  auto inside = [&](const RECT& r) {
    return r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom;
  };
  return form && linker && inside(f) && inside(l) && !IntersectRect(&both, &f, &l);
}

// Both windows placed and drawn, then the screenshot.
bool ShowAndShoot(HWND form, HWND linker, const char* room, const std::string& path) {
  Arrange(form, linker, room);
  for (HWND h : {linker, form}) {
    if (!h) continue;
    SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  Sleep(500);
  return Screenshot(path);
}

// Keeps the Corvix windows above the client's: without a window manager
// the client's windows are raised over everything whenever they change.
void KeepAbove(DWORD corvixPid) {
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != corvixPid || !IsWindowVisible(h)) continue;
    // Anything visible above it that is not Corvix's own?
    for (HWND a = GetWindow(h, GW_HWNDPREV); a; a = GetWindow(a, GW_HWNDPREV)) {
      DWORD p = 0;
      GetWindowThreadProcessId(a, &p);
      if (p != corvixPid && IsWindowVisible(a)) {
        SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
      }
    }
  }
}

void WriteTranscript(corvix::sim::Client& sim, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const json& l : sim.Transcript()) out << l.value("user", "") << '\t' << l.value("html", "") << '\n';
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  // Lines end in a line feed alone, as the scripts that show them (and a
  // console) take them: no carriage return in a log read on Linux.
  _setmode(_fileno(stdout), _O_BINARY);
  corvix::cli::CommandLine commandLine{"The scripted tour of Corvix Idle beside the simulated client"};
  std::string scenarioFile, transcriptFile = "transcript.tsv", shotFile, idleExe;
  bool interactive = false;
  commandLine.Value("--scenario", scenarioFile, "scenario of the simulated client (JSON)");
  commandLine.Value("--idle", idleExe, "the CorvixIdle.exe to start (default: the one beside this program)");
  commandLine.Flag("--interactive", interactive,
                   "start Corvix Idle beside the running simulated client and keep it reachable until it ends");
  commandLine.Value("--transcript", transcriptFile, "where to write the chat transcript (screen name TAB html)");
  commandLine.Value("--screenshot", shotFile,
                    "where to write the screenshot (BMP; default screenshot.bmp, none with --interactive)");
  if (const auto status = commandLine.Parse(argc, argv)) return *status == 0 ? 0 : 2;

  PROCESS_INFORMATION pi{};
  if (interactive) {
    corvix::sim::Client sim;
    if (!sim.Attach()) {
      Say("no simulated client is running");
      return 1;
    }
    if (!StartIdle(idleExe, pi)) {
      Say("cannot start CorvixIdle.exe");
      return 1;
    }
    // Each Corvix window is placed apart from the others once, when it
    // first shows; from then on the person moves them. The screenshot is
    // taken when Corvix Idle first shows (after its welcome box) and again
    // once the link poster shows beside it.
    HWND placedForm = nullptr, placedLinker = nullptr;
    while (WaitForSingleObject(pi.hProcess, 300) == WAIT_TIMEOUT) {
      HWND form = FindWindowA(nullptr, "Corvix Idle"), linker = FindWindowA(nullptr, "Corvix Auto Linker...");
      if (linker && !IsWindowVisible(linker)) linker = nullptr;
      if (form && IsWindowVisible(form) && (form != placedForm || (linker && linker != placedLinker))) {
        if (shotFile.empty()) Arrange(form, linker, "Lobby");
        else ShowAndShoot(form, linker, "Lobby", shotFile);
        placedForm = form;
        if (linker) placedLinker = linker;
      }
      KeepAbove(pi.dwProcessId);
    }
    CloseHandle(pi.hProcess);
    WriteTranscript(sim, transcriptFile);
    return 0;
  }

  if (shotFile.empty()) shotFile = "screenshot.bmp";
  json scenario = json::object();
  if (!scenarioFile.empty()) scenario = json::parse(ReadFile(scenarioFile));
  corvix::sim::Sim sim(scenario);
  Say("simulated client started");

  if (!StartIdle(idleExe, pi)) {
    Say("cannot start CorvixIdle.exe");
    return 1;
  }
  int status = 0;
  auto step = [&](bool ok, const std::string& what) {
    Say((ok ? "" : "FAILED: ") + what);
    if (!ok) status = 1;
    return ok;
  };

  HWND box = WaitWindow("#32770", "Corvix Idler");
  if (step(box != nullptr, "welcome box shown; answering it")) {
    PostMessageW(FindWindowExA(box, nullptr, "Button", nullptr), BM_CLICK, 0, 0);
  }
  size_t n = 3;
  step(WaitLines(sim, n), "three banners posted");
  HWND form = WaitWindow(nullptr, "Corvix Idle");
  step(form != nullptr, "Corvix Idle shown");
  auto click = [&](int id) { PostMessageW(form, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(form, id))); };

  click(Form1::kCommand1);
  step(WaitLines(sim, ++n), "\"Start Idler\" pressed");
  PostMessageW(form, WM_TIMER, Form1::kTimer1, 0);  // the minute's tick, brought on by its timer message
  n += 2;
  step(WaitLines(sim, n), "one tick: reason line and idle line");
  click(Form1::kCommand2);
  step(WaitLines(sim, ++n), "\"Stop Idler\" pressed");

  PostMessageW(form, WM_COMMAND, Form1::kLinker, 0);
  HWND linker = WaitWindow(nullptr, "Corvix Auto Linker...");
  if (step(linker != nullptr && WaitLines(sim, ++n), "link poster opened")) {
    HWND url = FindWindowExA(linker, nullptr, "Edit", nullptr);
    HWND desc = FindWindowExA(linker, url, "Edit", nullptr);
    SendMessageA(url, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("https://corvix.example.org/"));
    SendMessageA(desc, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Corvix home page"));
    HWND send = FindWindowExA(linker, nullptr, "Button", "Send");
    PostMessageW(send, BM_CLICK, 0, 0);
    step(WaitLines(sim, ++n), "a link sent");
  }

  // The picture: both Corvix windows beside the client, placed apart as a
  // user would drag them. Without a window manager the client's newest
  // windows are raised above everything else, so bring the Corvix windows
  // forward, as a user would by clicking them.
  std::string room = scenario.contains("room") && scenario["room"].is_object()
                         ? scenario["room"].value("name", "Lobby") : "Lobby";
  step(ShowAndShoot(form, linker, room.c_str(), shotFile), "screenshot taken");
  step(WholeOnScreen(form, linker), "both windows whole on the screen, apart");

  PostMessageW(form, WM_COMMAND, Form1::kImsOff, 0);
  PostMessageW(form, WM_COMMAND, Form1::kImsOn, 0);
  platform::WaitUntil([&] {
    int ims = 0;
    for (const json& e : sim.Events()) ims += e.value("event", "") == "im.switch";
    return ims >= 2;
  }, 15.0, false);
  Say("instant messages switched off and on");

  PostMessageW(form, WM_CLOSE, 0, 0);
  n += 3;
  step(WaitLines(sim, n), "Corvix closed: three closing lines");
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    step(false, "Corvix Idle ended");
  }
  CloseHandle(pi.hProcess);

  WriteTranscript(sim, transcriptFile);
  return status;
}
