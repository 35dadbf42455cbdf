// CorvixTour: the scripted tour of scripts/demo when nobody is at the
// keyboard. It starts the simulated client and Corvix Idle, drives Corvix as
// a user would (answers the welcome box, starts the idler, brings on one
// tick, stops it, opens the link poster and sends a link), takes a
// screenshot of the windows, switches IMs off and on, closes Corvix and
// writes the chat transcript.
#include <windows.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "sim/client.h"

namespace {

using corvix::sim::json;
namespace platform = corvix::platform;

constexpr int kCommand1 = 1002, kCommand2 = 1003, kImsOff = 2001, kImsOn = 2002, kLinker = 2003;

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
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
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
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The scripted tour of Corvix Idle beside the simulated client"};
  std::string scenarioFile, transcriptFile = "transcript.tsv", shotFile = "screenshot.bmp";
  app.add_option("--scenario", scenarioFile, "scenario of the simulated client (JSON)");
  app.add_option("--transcript", transcriptFile, "where to write the chat transcript (screen name TAB html)");
  app.add_option("--screenshot", shotFile, "where to write the screenshot (BMP)");
  CLI11_PARSE(app, argc, argv);

  json scenario = json::object();
  if (!scenarioFile.empty()) scenario = json::parse(ReadFile(scenarioFile));
  corvix::sim::Sim sim(scenario);
  Say("simulated client started");

  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  dir.resize(dir.find_last_of(L"\\/") + 1);
  std::wstring exe = dir + L"CorvixIdle.exe", cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    Say("cannot start CorvixIdle.exe");
    return 1;
  }
  CloseHandle(pi.hThread);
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

  click(kCommand1);
  step(WaitLines(sim, ++n), "\"Start Idler\" pressed");
  PostMessageW(form, WM_TIMER, 1, 0);  // the minute's tick, brought on by its timer message
  n += 2;
  step(WaitLines(sim, n), "one tick: reason line and idle line");
  click(kCommand2);
  step(WaitLines(sim, ++n), "\"Stop Idler\" pressed");

  PostMessageW(form, WM_COMMAND, kLinker, 0);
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

  // The picture: both Corvix windows beside the client. Without a window
  // manager the client's newest windows are raised above everything else,
  // so bring the Corvix windows forward, as a user would by clicking them.
  for (HWND h : {linker, form}) {
    if (!h) continue;
    SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  Sleep(500);

  step(Screenshot(shotFile), "screenshot taken");

  PostMessageW(form, WM_COMMAND, kImsOff, 0);
  PostMessageW(form, WM_COMMAND, kImsOn, 0);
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

  std::ofstream out(transcriptFile, std::ios::binary);
  for (const json& l : sim.Transcript()) out << l.value("user", "") << '\t' << l.value("html", "") << '\n';
  return status;
}
