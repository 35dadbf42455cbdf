// Corvix Idle end to end: CorvixIdle.exe and the simulated client each in a
// process of their own, driven from here as a user would drive them. The
// idle counters are label captions, so the tests set them directly instead
// of waiting for minutes of ticks; a tick is brought on by its timer message.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/client.h"
#include "text/fade.h"
#include "text/utf.h"

namespace {

using corvix::sim::json;
using corvix::sim::Sim;
namespace text = corvix::text;
namespace platform = corvix::platform;

// The window's texts, as posted.
const std::u16string kWelcome =
    u"Thanks For downloading Corvix Idler.. This is the first Idler I have ever made and it has some good options -Perrick-";
const std::u16string kLoad1 = u"\u00B7\u00B7\u00B7\u2022(_.\u00B7\u00B4\u00AF)\u00B7\u00B7\u2022\u00A6 \u00C7\u00F4rv\u00EDx \u00CDdl\u00EAr\u2022\u00B7 ";
const std::u16string kLoad2 = u"\u00B7\u2022By \u00C7\u00F4rv\u00EEx\u2022\u00B7";
const std::u16string kLoad3 = u"\u00B7\u00B7\u00B7\u2022(_.\u00B7\u00B4\u00AF)\u00B7\u00B7\u2022\u00A6 \u00C1n \u00C2\u00F4l 6.0 \u2020\u00EBrr\u00F2r\u2022\u00B7";
const std::u16string kOn = u"\u2014\u00BB Corvix Idle [on]";
const std::u16string kOff = u" \u2014\u00BB Corvix Idle [off] ";
const std::u16string kReason = u"(_.\u00B7\u00B4\u00AF)Corvix Idle Reason:  ";
const std::u16string kClose1 = u" .\u00B7\u00B4 Hollow idle\u00B2\u00B7\u00B3 by zarmo";
const std::u16string kClose2 = u" `\u00B7. unloaded by ";

// Control identifiers of the main window.
constexpr int kText1 = 1001, kCommand1 = 1002, kCommand2 = 1003, kLabel1 = 1004, kLabel2 = 1005, kLabel3 = 1006;

std::string U8(std::u16string_view s) { return text::ToUtf8(s); }

std::u16string IdleLine(int days, int hours, int mins) {
  auto d = [](int v) { std::string s = std::to_string(v); return std::u16string(s.begin(), s.end()); };
  return u" \u00B7\u2022Idle for: " + d(days) + u" day(s) - " + d(hours) + u" hour(s) - " + d(mins) + u" min(s)";
}

std::vector<std::string> Lines(Sim& sim) {
  std::vector<std::string> out;
  for (const json& l : sim.Transcript()) out.push_back(l.value("html", ""));
  return out;
}

// Waits (sleeping) until the transcript has at least n lines.
std::vector<std::string> WaitLines(Sim& sim, size_t n, double limit = 8.0) {
  std::vector<std::string> lines;
  platform::WaitUntil([&] { return (lines = Lines(sim)).size() >= n; }, limit, false);
  return lines;
}

std::u16string TextOf(HWND h) {
  wchar_t buf[512] = {};
  SendMessageTimeoutW(h, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
  return reinterpret_cast<const char16_t*>(buf);
}

// CorvixIdle.exe as a user runs it.
class Idle {
 public:
  // Starts the program, answers its welcome box and waits for the three
  // banners and the window.
  explicit Idle(Sim& sim, size_t linesBefore = 0, bool banners = true) {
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
    HWND icon = FindWindowExA(box_, nullptr, "Static", nullptr);
    HWND msg = FindWindowExA(box_, icon, "Static", nullptr);
    welcomeText_ = TextOf(msg ? msg : icon);
    HWND ok = FindWindowExA(box_, nullptr, "Button", nullptr);
    buttons_ = 0;
    for (HWND b = ok; b; b = FindWindowExA(box_, b, "Button", nullptr)) ++buttons_;
    okText_ = TextOf(ok);
    // Nothing is posted before the box is answered.
    EXPECT_EQ(Lines(sim).size(), linesBefore);
    PostMessageW(ok, BM_CLICK, 0, 0);

    if (banners) banners_ = WaitLines(sim, linesBefore + 3);
    platform::WaitUntil([&] {
      form_ = FindWindowW(L"CorvixIdleMain", L"Corvix Idle");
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
  void Tick() { PostMessageW(form_, WM_TIMER, 1, 0); }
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

json SignedOn() { return json{{"user", "Zarmo"}, {"room", {{"name", "Lobby"}}}}; }

TEST(Form1, StartsWithTheWelcomeBoxThenThreeBannersAndShowsTheWindow) {
  Sim sim(SignedOn());
  Idle idle(sim);
  EXPECT_EQ(U8(idle.welcomeText_), U8(kWelcome));
  EXPECT_EQ(idle.buttons_, 1);
  EXPECT_EQ(U8(idle.okText_), "OK");
  EXPECT_EQ(idle.banners_, (std::vector<std::string>{U8(text::FadeRedBlackRed(kLoad1)),
                                                     U8(text::FadeBlackGreenBlack(kLoad2)),
                                                     U8(text::FadeBlueBlackBlue(kLoad3))}));
  HWND f = idle.form();
  ASSERT_NE(f, nullptr);
  LONG style = GetWindowLongW(f, GWL_STYLE), ex = GetWindowLongW(f, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_TRUE(style & WS_SYSMENU);
  // 2115 x 1125 twips of client area at 6120, 2880 twips.
  HDC dc = GetDC(nullptr);
  int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  RECT c, w;
  GetClientRect(f, &c);
  GetWindowRect(f, &w);
  EXPECT_EQ(c.right, MulDiv(2115, dpiX, 1440));
  EXPECT_EQ(c.bottom, MulDiv(1125, dpiY, 1440));
  EXPECT_EQ(w.left, MulDiv(6120, dpiX, 1440));
  EXPECT_EQ(w.top, MulDiv(2880, dpiY, 1440));
  EXPECT_EQ(U8(TextOf(idle.Control(kText1))), "reason idle?");
  EXPECT_EQ(U8(TextOf(idle.Control(kCommand1))), "Start Idler");
  EXPECT_EQ(U8(TextOf(idle.Control(kCommand2))), "Stop Idler");
  for (int id : {kLabel1, kLabel2, kLabel3}) {
    EXPECT_EQ(U8(TextOf(idle.Control(id))), "0");
    RECT r;
    GetWindowRect(idle.Control(id), &r);
    MapWindowPoints(nullptr, f, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_GE(r.top, c.bottom) << "the counters lie below the client area";
  }
  HMENU bar = GetMenu(f);
  EXPECT_NE(bar, nullptr);
}

TEST(Form1, TicksCountMinutesHoursAndDaysAcrossStopAndStart) {
  Sim sim(SignedOn());
  Idle idle(sim);
  size_t n = 3;
  auto expectNext = [&](const std::vector<std::u16string>& want) {
    auto lines = WaitLines(sim, n + want.size());
    ASSERT_GE(lines.size(), n + want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[n + i], U8(want[i])) << "line " << n + i;
    n += want.size();
  };

  idle.Click(kCommand1);
  expectNext({text::FadeBlackYellowBlack(kOn)});
  idle.Tick();
  expectNext({text::FadeBlackBlueBlack(kReason + u"reason idle?"), IdleLine(0, 0, 1)});

  // The reason is read at each tick.
  idle.Set(kText1, "brb, pizza");
  idle.Tick();
  expectNext({text::FadeBlackBlueBlack(kReason + u"brb, pizza"), IdleLine(0, 0, 2)});

  // Stop, then Start: the count goes on from where it was.
  idle.Click(kCommand2);
  expectNext({text::FadeYellowBlackYellow(kOff)});
  idle.Click(kCommand1);
  expectNext({text::FadeBlackYellowBlack(kOn)});
  idle.Set(kText1, "");
  idle.Tick();
  expectNext({text::FadeBlackBlueBlack(kReason), IdleLine(0, 0, 3)});

  // The 60th tick: minutes roll over into the hours.
  idle.Set(kLabel1, "59");
  idle.Tick();
  expectNext({text::FadeBlackBlueBlack(kReason), IdleLine(0, 1, 0)});
  // The 1440th: hours roll over into the days.
  idle.Set(kLabel1, "59");
  idle.Set(kLabel2, "23");
  idle.Tick();
  expectNext({text::FadeBlackBlueBlack(kReason), IdleLine(1, 0, 0)});
  EXPECT_EQ(U8(TextOf(idle.Control(kLabel1))), "0");
  EXPECT_EQ(U8(TextOf(idle.Control(kLabel2))), "0");
  EXPECT_EQ(U8(TextOf(idle.Control(kLabel3))), "1");
}

TEST(Form1, StopDuringATicksPausePostsItsBannerBetweenTheTwoLines) {
  Sim sim(SignedOn());
  Idle idle(sim);
  idle.Click(kCommand1);
  WaitLines(sim, 4);
  idle.Tick();
  idle.Click(kCommand2);  // handled inside the tick's first pause
  auto lines = WaitLines(sim, 7);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], U8(text::FadeBlackBlueBlack(kReason + u"reason idle?")));
  EXPECT_EQ(lines[5], U8(text::FadeYellowBlackYellow(kOff)));
  EXPECT_EQ(lines[6], U8(IdleLine(0, 0, 1)));
}

std::string LinkLine() {
  return U8(u" .\u00B7\u00B4 < a href=") + "https://corvix.example.org/download" + "></u>downloadable here</a>";
}

TEST(Form1, ClosingPostsThreeLinesNamingTheSignedOnUser) {
  struct Case {
    json scenario;
    std::u16string name;
  } cases[] = {{SignedOn(), u"Zarmo"},
               {json{{"user", "Zarmo"}, {"welcome", false}, {"room", {{"name", "Lobby"}}}}, u""}};
  for (const Case& c : cases) {
    Sim sim(c.scenario);
    Idle idle(sim);
    idle.Close();
    EXPECT_EQ(idle.WaitExit(), 0);
    auto lines = Lines(sim);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], U8(kClose1));
    EXPECT_EQ(lines[4], U8(kClose2 + c.name));
    EXPECT_EQ(lines[5], LinkLine());
  }
}

TEST(Form1, ClosingDuringATicksPauseEndsTheTickWithoutItsSecondLine) {
  Sim sim(SignedOn());
  Idle idle(sim);
  idle.Click(kCommand1);
  WaitLines(sim, 4);
  idle.Tick();
  idle.Close();  // the closing sequence runs inside the tick's pause
  EXPECT_EQ(idle.WaitExit(), 0) << "the program must end cleanly";
  auto lines = Lines(sim);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[4], U8(text::FadeBlackBlueBlack(kReason + u"reason idle?")));
  EXPECT_EQ(lines[5], U8(kClose1));
  EXPECT_EQ(lines[6], U8(kClose2 + u"Zarmo"));
  EXPECT_EQ(lines[7], LinkLine());
}

TEST(Form1, WithoutAChatRoomTheTicksStillCount) {
  Sim sim(json{{"user", "Zarmo"}, {"room", {{"open", false}}}});
  Idle idle(sim, 0, false);  // nothing can be posted: the banners are not waited for
  ASSERT_NE(idle.form(), nullptr);
  idle.Tick();
  platform::WaitUntil([&] { return TextOf(idle.Control(kLabel1)) == u"1"; }, 5.0, false);
  EXPECT_EQ(U8(TextOf(idle.Control(kLabel1))), "1");
  EXPECT_TRUE(Lines(sim).empty());
}

}  // namespace

namespace {

// A control's pixels as the screen shows them (32-bit, top row first).
struct Pixels {
  int w = 0, h = 0;
  std::vector<COLORREF> rgb;
  COLORREF At(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};
Pixels Capture(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  Pixels p;
  p.w = r.right - r.left;
  p.h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.w;
  bi.bmiHeader.biHeight = -p.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, p.w, p.h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const auto* px = static_cast<const unsigned char*>(bits);
  for (int i = 0; i < p.w * p.h; ++i) p.rgb.push_back(RGB(px[4 * i + 2], px[4 * i + 1], px[4 * i]));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return p;
}

}  // namespace

TEST(Form1, StopIdlerHasABlackFaceWithItsCaptionOnIt) {
  Sim sim(SignedOn());
  Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  // Above the client's windows, drawn afresh.
  SetWindowPos(idle.form(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(idle.form(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(100);

  struct Case {
    int id;
    bool black;
  } cases[] = {{kCommand2, true}, {kCommand1, false}};
  for (const Case& c : cases) {
    Pixels p = Capture(idle.Control(c.id));
    ASSERT_GT(p.w, 20);
    ASSERT_GT(p.h, 10);
    // The face beside the caption, inside the edge.
    int blackFace = 0, samples = 0;
    for (int x = 4; x < p.w / 8; ++x)
      for (int y = 4; y < p.h - 4; ++y, ++samples) blackFace += p.At(x, y) == RGB(0, 0, 0);
    if (c.black) {
      EXPECT_EQ(blackFace, samples) << "control " << c.id << ": the face is black";
      // The caption is drawn on it, in a light colour.
      int light = 0;
      for (int x = p.w / 4; x < 3 * p.w / 4; ++x)
        for (int y = 0; y < p.h; ++y) light += GetRValue(p.At(x, y)) > 160 && GetGValue(p.At(x, y)) > 160;
      EXPECT_GT(light, 10) << "the caption shows on the black face";
    } else {
      EXPECT_EQ(blackFace, 0) << "control " << c.id << ": a standard face";
    }
  }
}

TEST(Form1, TheSystemMenusAboutEntryShowsTheVersion) {
  Sim sim(SignedOn());
  Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  PostMessageW(idle.form(), WM_SYSCOMMAND, 0x0010, 0);
  HWND box = nullptr;
  platform::WaitUntil([&] { return (box = FindWindowA("#32770", "About Corvix Idle")) != nullptr; }, 5.0, false);
  ASSERT_NE(box, nullptr);
  HWND icon = FindWindowExA(box, nullptr, "Static", nullptr);
  HWND msg = FindWindowExA(box, icon, "Static", nullptr);
  EXPECT_EQ(U8(TextOf(msg ? msg : icon)), "Corvix Idle " CORVIX_VERSION);
  PostMessageW(FindWindowExA(box, nullptr, "Button", nullptr), BM_CLICK, 0, 0);
  EXPECT_TRUE(platform::WaitUntil([] { return FindWindowA("#32770", "About Corvix Idle") == nullptr; }, 5.0, false));
  EXPECT_EQ(Lines(sim).size(), 3u) << "nothing is posted";
}
