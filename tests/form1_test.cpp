// Corvix Idle end to end: CorvixIdle.exe and the simulated client each in a
// process of their own, driven from here as a user would drive them. The
// idle counters are label captions, so the tests set them directly instead
// of waiting for minutes of ticks; a tick is brought on by its timer message.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "app/form88.h"

#include "platform/platform.h"
#include "sim/client.h"
#include "tests/expected_fades.h"
#include "tests/helpers.h"
#include "tests/idle_app.h"

namespace {

using corvix::sim::json;
using corvix::sim::Sim;
namespace platform = corvix::platform;
namespace expected = corvix::testing::expected;
using corvix::testing::Faded;
using corvix::app::Form1;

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

using corvix::testing::U8;

std::u16string IdleLine(int days, int hours, int mins) {
  auto d = [](int v) { std::string s = std::to_string(v); return std::u16string(s.begin(), s.end()); };
  return u" \u00B7\u2022Idle for: " + d(days) + u" day(s) - " + d(hours) + u" hour(s) - " + d(mins) + u" min(s)";
}

using corvix::testing::Idle;
using corvix::testing::Lines;
using corvix::testing::PressUntilGone;
using corvix::testing::TextOf;
using corvix::testing::WaitLines;
using corvix::testing::WaitShown;

json SignedOn() { return json{{"user", "Zarmo"}, {"room", {{"name", "Lobby"}}}}; }

TEST(Form1, StartsWithTheWelcomeBoxThenThreeBannersAndShowsTheWindow) {
  Sim sim(SignedOn());
  Idle idle(sim);
  EXPECT_EQ(U8(idle.welcomeText_), U8(kWelcome));
  EXPECT_EQ(idle.buttons_, 1);
  EXPECT_EQ(U8(idle.okText_), "OK");
  EXPECT_EQ(idle.banners_, (std::vector<std::string>{U8(Faded(kLoad1, expected::kRedBlackRed)),
                                                     U8(Faded(kLoad2, expected::kBlackGreenBlack)),
                                                     U8(Faded(kLoad3, expected::kBlueBlackBlue))}));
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
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kText1))), "reason idle?");
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kCommand1))), "Start Idler");
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kCommand2))), "Stop Idler");
  for (int id : {Form1::kLabel1, Form1::kLabel2, Form1::kLabel3}) {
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

  idle.Click(Form1::kCommand1);
  expectNext({Faded(kOn, expected::kBlackYellowBlack)});
  idle.Tick();
  expectNext({Faded(kReason + u"reason idle?", expected::kBlackBlueBlack), IdleLine(0, 0, 1)});

  // The reason is read at each tick.
  idle.Set(Form1::kText1, "brb, pizza");
  idle.Tick();
  expectNext({Faded(kReason + u"brb, pizza", expected::kBlackBlueBlack), IdleLine(0, 0, 2)});

  // Stop, then Start: the count goes on from where it was.
  idle.Click(Form1::kCommand2);
  expectNext({Faded(kOff, expected::kYellowBlackYellow)});
  idle.Click(Form1::kCommand1);
  expectNext({Faded(kOn, expected::kBlackYellowBlack)});
  idle.Set(Form1::kText1, "");
  idle.Tick();
  expectNext({Faded(kReason, expected::kBlackBlueBlack), IdleLine(0, 0, 3)});

  // The 60th tick: minutes roll over into the hours.
  idle.Set(Form1::kLabel1, "59");
  idle.Tick();
  expectNext({Faded(kReason, expected::kBlackBlueBlack), IdleLine(0, 1, 0)});
  // The 1440th: hours roll over into the days.
  idle.Set(Form1::kLabel1, "59");
  idle.Set(Form1::kLabel2, "23");
  idle.Tick();
  expectNext({Faded(kReason, expected::kBlackBlueBlack), IdleLine(1, 0, 0)});
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kLabel1))), "0");
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kLabel2))), "0");
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kLabel3))), "1");
}

TEST(Form1, StopDuringATicksPausePostsItsBannerBetweenTheTwoLines) {
  Sim sim(SignedOn());
  Idle idle(sim);
  idle.Click(Form1::kCommand1);
  WaitLines(sim, 4);
  idle.Tick();
  idle.Click(Form1::kCommand2);  // handled inside the tick's first pause
  auto lines = WaitLines(sim, 7);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], U8(Faded(kReason + u"reason idle?", expected::kBlackBlueBlack)));
  EXPECT_EQ(lines[5], U8(Faded(kOff, expected::kYellowBlackYellow)));
  EXPECT_EQ(lines[6], U8(IdleLine(0, 0, 1)));
}

// The user switches to another room right after the tick's first line: the
// tick's second line is not posted there (nor anywhere).
TEST(Form1, ATickWhoseRoomChangedAfterItsFirstLinePostsNoSecondLine) {
  json scenario = SignedOn();
  // The three banners, "Start Idler"'s, then the tick's reason line.
  scenario["live"] = {{"user", {{{"on", "chat"}, {"count", 5}, {"room", "Friends"}}}}};
  Sim sim(scenario);
  Idle idle(sim);
  idle.Click(Form1::kCommand1);
  WaitLines(sim, 4);
  idle.Tick();
  ASSERT_TRUE(platform::WaitUntil([&] { return !sim.Events({{"event", "live.user"}}).empty(); }, 5.0, false));
  // The tick's one-second pause and a little more: its second line would be there by now.
  platform::WaitUntil([] { return false; }, 2.0, false);
  const json chat = sim.Events({{"event", "chat"}});
  ASSERT_EQ(chat.size(), 5u) << chat.dump();
  EXPECT_EQ(chat[4]["room"], "Lobby");
  EXPECT_EQ(chat[4]["html"], U8(Faded(kReason + u"reason idle?", expected::kBlackBlueBlack)));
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
  idle.Click(Form1::kCommand1);
  WaitLines(sim, 4);
  idle.Tick();
  idle.Close();  // the closing sequence runs inside the tick's pause
  EXPECT_EQ(idle.WaitExit(), 0) << "the program must end cleanly";
  auto lines = Lines(sim);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[4], U8(Faded(kReason + u"reason idle?", expected::kBlackBlueBlack)));
  EXPECT_EQ(lines[5], U8(kClose1));
  EXPECT_EQ(lines[6], U8(kClose2 + u"Zarmo"));
  EXPECT_EQ(lines[7], LinkLine());
}

TEST(Form1, WithoutAChatRoomTheTicksStillCount) {
  Sim sim(json{{"user", "Zarmo"}, {"room", {{"open", false}}}});
  Idle idle(sim, 0, false);  // nothing can be posted: the banners are not waited for
  ASSERT_NE(idle.form(), nullptr);
  idle.Tick();
  platform::WaitUntil([&] { return TextOf(idle.Control(Form1::kLabel1)) == u"1"; }, 5.0, false);
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kLabel1))), "1");
  EXPECT_TRUE(Lines(sim).empty());
}

// "Ims Off" waits for a slow client's instant message window, and each tick
// comes while the one before is in its last pause (its idle line is out):
// the tick run inside the command's wait ends, the command finishes, and the
// ticks held back run after it, every one counted.
TEST(Form1, TicksKeptComingWhileAMenuCommandWaitsLetItFinishAndAllCount) {
  json scenario = SignedOn();
  scenario["im"] = {{"live", {{"delayMs", 2500}}}};  // the window comes this late
  Sim sim(scenario);
  Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  idle.Menu(Form1::kImsOff);
  ASSERT_TRUE(platform::WaitUntil([&] { return !sim.Events({{"event", "keyword"}}).empty(); }, 5.0, false));
  auto switched = [&] { return !sim.Events({{"event", "im.switch"}}).empty(); };
  constexpr int kMost = 4;  // a command held by the ticks would wait for all of them
  int ticks = 0;
  while (ticks < kMost && !switched()) {
    idle.Tick();
    ++ticks;
    // This tick's idle line, or the command done with the tick held back.
    platform::WaitUntil([&] { return Lines(sim).size() >= 3 + 2u * ticks || switched(); }, 6.0, false);
  }
  EXPECT_TRUE(platform::WaitUntil(switched, 6.0, false)) << "Ims Off never finished";
  EXPECT_LT(ticks, kMost) << "the command waited for every tick";
  const std::vector<std::string> lines = WaitLines(sim, 3 + 2u * ticks, 10.0);
  ASSERT_EQ(lines.size(), 3 + 2u * ticks);
  for (int k = 1; k <= ticks; ++k) EXPECT_EQ(lines[2 + 2 * k], U8(IdleLine(0, 0, k))) << "tick " << k;
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kLabel1))), std::to_string(ticks));
}
// Hosted in this process, so that the timer itself can be looked at: a
// timer that exists is one KillTimer can kill. No minute is waited for.
TEST(Form1Timer, StartArmsTheOneMinuteTimerAndStopDisarmsIt) {
  auto host = corvix::sim::HostInThread(SignedOn());
  // The welcome box is modal: answered from another thread.
  // The box may be found before its button is made: pressed until it goes.
  std::thread answer([] {
    bool seen = false;
    for (int i = 0; i < 3000; ++i) {
      HWND box = FindWindowA("#32770", "Corvix Idler");
      if (!box && seen) return;
      if (box) {
        seen = true;
        if (HWND ok = FindWindowExA(box, nullptr, "Button", nullptr)) PostMessageW(ok, BM_CLICK, 0, 0);
      }
      Sleep(10);
    }
  });
  corvix::app::Form1 form;
  const bool opened = form.Open(GetModuleHandleW(nullptr));
  answer.join();
  ASSERT_TRUE(opened);
  HWND f = form.hwnd();
  EXPECT_EQ(Form1::kTimerInterval, 60000u);
  auto click = [&](int id) { SendMessageW(f, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  auto armed = [&] {
    // Killing it answers whether it was there; it is set again at once, so
    // the window's own state and the platform's stay in step.
    if (!KillTimer(f, Form1::kTimer1)) return false;
    SetTimer(f, Form1::kTimer1, Form1::kTimerInterval, nullptr);
    return true;
  };
  EXPECT_FALSE(armed()) << "disabled when the window opens";
  click(Form1::kCommand1);
  EXPECT_TRUE(form.timerEnabled());
  EXPECT_TRUE(armed());
  click(Form1::kCommand2);
  EXPECT_FALSE(form.timerEnabled());
  EXPECT_FALSE(armed());
  click(Form1::kCommand1);
  EXPECT_TRUE(armed());
  // No tick comes early: the timer's first message is a minute away.
  MSG m;
  const double end = platform::Monotonic() + 0.3;
  bool ticked = false;
  while (platform::Monotonic() < end) {
    if (PeekMessageW(&m, f, WM_TIMER, WM_TIMER, PM_REMOVE)) ticked = true;
    Sleep(10);
  }
  EXPECT_FALSE(ticked);
  click(Form1::kCommand2);
  EXPECT_FALSE(armed());
  // The window's lines reached the client in order: three banners, on, off, on, off.
  const auto lines = Lines(*host);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], U8(Faded(kOn, expected::kBlackYellowBlack)));
  EXPECT_EQ(lines[4], U8(Faded(kOff, expected::kYellowBlackYellow)));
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
  } cases[] = {{Form1::kCommand2, true}, {Form1::kCommand1, false}};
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

namespace {

// The About box, opened from the system menu of Corvix Idle's window `form`
// and shown: the box, its button and its text (nullptr where it did not come).
struct AboutBox {
  HWND box = nullptr, ok = nullptr, text = nullptr;
};
AboutBox OpenAbout(HWND form) {
  AboutBox a;
  PostMessageW(form, WM_SYSCOMMAND, 0x0010, 0);
  platform::WaitUntil([&] { return (a.box = FindWindowA("#32770", "About Corvix Idle")) != nullptr; }, 5.0, false);
  if (!a.box) return a;
  a.ok = WaitShown(a.box);
  HWND icon = FindWindowExA(a.box, nullptr, "Static", nullptr);
  HWND msg = FindWindowExA(a.box, icon, "Static", nullptr);
  a.text = msg ? msg : icon;
  return a;
}

}  // namespace

TEST(Form1, TheSystemMenusAboutEntryShowsTheVersion) {
  Sim sim(SignedOn());
  Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  const AboutBox about = OpenAbout(idle.form());
  ASSERT_NE(about.box, nullptr);
  // The version, then the copyright line as LICENSE has it.
  std::string copyright;
  if (std::FILE* f = std::fopen(CORVIX_SOURCE_DIR "/LICENSE", "rb")) {
    char line[256];
    while (copyright.empty() && std::fgets(line, sizeof line, f))
      if (std::string(line).rfind("Copyright ", 0) == 0) copyright = std::string(line, std::strcspn(line, "\r\n"));
    std::fclose(f);
  }
  ASSERT_FALSE(copyright.empty());
  EXPECT_EQ(U8(TextOf(about.text)), "Corvix Idle " CORVIX_VERSION "\n" + copyright);
  EXPECT_TRUE(PressUntilGone(about.box, about.ok));
  EXPECT_EQ(Lines(sim).size(), 3u) << "nothing is posted";
}

// The check behind the system menu's "Check the client...": the verdict
// first, then what it rests on, and nothing posted or sent.
TEST(Form1, TheSystemMenusCheckEntryShowsWhetherCorvixIdleCanPost) {
  struct Case {
    json scenario;
    const char* headline;
  };
  const Case cases[] = {
      {SignedOn(),
       "Corvix Idle can post here: into the chat room \"Lobby\" of the simulated client (CorvixSim counts as a "
       "client)."},
      {{{"user", "Zarmo"}, {"room", nullptr}},
       "Corvix Idle cannot post here: no chat room is open in the simulated client. Open a chat room."},
  };
  Sim sim(SignedOn());
  Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headline);
    sim.Setup(c.scenario);
    sim.ClearLog();
    const size_t lines = Lines(sim).size();
    PostMessageW(idle.form(), WM_SYSCOMMAND, 0x0020, 0);
    HWND box = nullptr;
    platform::WaitUntil([&] { return (box = FindWindowA("#32770", "Check the client")) != nullptr; }, 10.0, false);
    ASSERT_NE(box, nullptr);
    HWND ok = WaitShown(box);
    std::string said;
    for (HWND s = nullptr; (s = FindWindowExA(box, s, "Static", nullptr)) != nullptr;) {
      wchar_t buf[4096] = {};
      SendMessageTimeoutW(s, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
      said += U8(reinterpret_cast<const char16_t*>(buf));
    }
    EXPECT_EQ(said.rfind(std::string(c.headline) + "\r\n", 0), 0u) << said;
    EXPECT_NE(said.find("\r\nchat room: "), std::string::npos) << said;
    EXPECT_TRUE(PressUntilGone(box, ok));
    EXPECT_EQ(Lines(sim).size(), lines) << "nothing is posted";
    for (const json& m : sim.Messages())
      EXPECT_NE(m.value("msg", "").find("GET"), std::string::npos) << "only reads: " << m.dump();
  }
}

namespace {

// Keys as a user types them: through the input queue (SendInput) to the
// foreground window, so they pass through Corvix Idle's own message loop.
struct Key {
  WORD vk;
  bool shift = false;
};
const Key kTab{VK_TAB}, kBackTab{VK_TAB, true}, kSpace{VK_SPACE}, kEnter{VK_RETURN}, kF10{VK_F10}, kAlt{VK_MENU},
    kDown{VK_DOWN}, kUp{VK_UP};

void Type(const std::vector<Key>& keys) {
  std::vector<INPUT> in;
  auto add = [&](WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  for (const Key& k : keys) {
    if (k.shift) add(VK_SHIFT, false);
    add(k.vk, false);
    add(k.vk, true);
    if (k.shift) add(VK_SHIFT, true);
  }
  // One key at a time, as typed: a menu opened by one key reads the next.
  for (INPUT& i : in) {
    SendInput(1, &i, sizeof i);
    Sleep(15);
  }
}

// Brings `w` to the front as a click on it would, and waits until it is
// there. Under Wine the X server's own focus events follow a little later;
// with them Wine sets the modifier keys' state to the X keyboard's, which
// can undo an Alt or Shift typed meanwhile (a loaded run once lost the Alt
// that was to open the menu), so they are let pass first. F10 is no
// modifier: the menu after a switch of windows is opened by F10.
void BringForward(HWND w) {
  SetForegroundWindow(w);
  platform::WaitUntil([&] { return GetForegroundWindow() == w; }, 3.0, false);
  Sleep(300);
}

// The window and control of another thread that has the keyboard focus.
HWND FocusOf(HWND form) {
  GUITHREADINFO g{};
  g.cbSize = sizeof g;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &g)) return nullptr;
  return g.hwndFocus;
}

// Corvix Idle started beside a signed-on client and brought to the front.
class Form1Keys : public ::testing::Test {
 protected:
  Form1Keys() : sim_(SignedOn()), idle_(sim_) {}
  void SetUp() override {
    ASSERT_NE(idle_.form(), nullptr);
    BringForward(idle_.form());
  }
  Sim sim_;
  Idle idle_;
};

}  // namespace

// Tab and Shift+Tab through both windows in creation order, the first
// control focused when each window is shown, Space and Enter on the focused
// button, the Options menu by F10 or Alt and the arrows.
TEST_F(Form1Keys, TabSpaceEnterAndTheMenuInBothWindows) {
  Sim& sim = sim_;
  Idle& idle = idle_;
  HWND f = idle.form();

  using corvix::app::Form88;
  const std::string on = U8(Faded(kOn, expected::kBlackYellowBlack));
  const std::string off = U8(Faded(kOff, expected::kYellowBlackYellow));
  const std::string loaded = U8(Faded(u"  .\u00B7\u00B4\u00AF`\u00B7.[Corvix Auto Linker [loaded]", expected::kBlackRedBlack));
  const std::string link = "< a href=a>";  // a link to "a", its description faded at random
  struct Case {
    const char* what;
    std::vector<Key> keys;
    const wchar_t* window;  // the window whose control has the focus after
    int focus;              // that control
    std::string posted;     // the line the keys posted ("" for none); a link line is compared by its start
    const wchar_t* text1 = nullptr;  // the link poster's two boxes after, where they matter
    const wchar_t* text2 = nullptr;
  } cases[] = {
      {"shown", {}, L"Corvix Idle", Form1::kText1, ""},
      {"Tab", {kTab}, L"Corvix Idle", Form1::kCommand1, ""},
      {"Tab", {kTab}, L"Corvix Idle", Form1::kCommand2, ""},
      {"Tab wraps", {kTab}, L"Corvix Idle", Form1::kText1, ""},
      {"Shift+Tab wraps back", {kBackTab}, L"Corvix Idle", Form1::kCommand2, ""},
      {"Space on Stop Idler", {kSpace}, L"Corvix Idle", Form1::kCommand2, off},
      {"Shift+Tab", {kBackTab}, L"Corvix Idle", Form1::kCommand1, ""},
      {"Enter on Start Idler", {kEnter}, L"Corvix Idle", Form1::kCommand1, on},
      {"Space on Start Idler", {kSpace}, L"Corvix Idle", Form1::kCommand1, on},
      {"Alt, Options, up to the last entry, Linker", {kAlt, kDown, kUp, kEnter}, L"Corvix Auto Linker...",
       Form88::kText1, loaded},
      {"typing, Tab, typing", {{'A'}, kTab, {'B'}}, L"Corvix Auto Linker...", Form88::kText2, "", L"a", L"b"},
      {"Tab to Exit", {kTab}, L"Corvix Auto Linker...", Form88::kCommand3, ""},
      {"Space on Exit", {kSpace}, L"Corvix Auto Linker...", Form88::kCommand3, ""},
      {"Tab to Send", {kTab}, L"Corvix Auto Linker...", Form88::kCommand2, ""},
      {"Enter on Send", {kEnter}, L"Corvix Auto Linker...", Form88::kCommand2, link},
      {"Space on Send", {kSpace}, L"Corvix Auto Linker...", Form88::kCommand2, link},
      {"Tab wraps", {kTab}, L"Corvix Auto Linker...", Form88::kText1, ""},
      {"Shift+Tab wraps back", {kBackTab}, L"Corvix Auto Linker...", Form88::kCommand2, ""},
      {"Shift+Tab", {kBackTab, kBackTab}, L"Corvix Auto Linker...", Form88::kText2, "", L"a", L"b"},
  };
  size_t lines = 3;
  HWND front = f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (GetForegroundWindow() != front) BringForward(front = GetForegroundWindow());  // the poster came up
    Type(c.keys);
    if (!c.posted.empty()) ++lines;
    HWND w = nullptr;
    platform::WaitUntil([&] {
      w = FindWindowW(nullptr, c.window);
      return w && FocusOf(f) == GetDlgItem(w, c.focus) && Lines(sim).size() >= lines;
    }, 3.0, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetDlgCtrlID(FocusOf(f)), c.focus);
    EXPECT_EQ(GetAncestor(FocusOf(f), GA_ROOT), w);
    const std::vector<std::string> got = Lines(sim);
    ASSERT_EQ(got.size(), lines);
    if (!c.posted.empty()) {
      EXPECT_EQ(got.back().substr(0, c.posted == link ? link.size() : std::string::npos), c.posted);
    }
    if (c.text1) {
      EXPECT_EQ(U8(TextOf(GetDlgItem(w, Form88::kText1))), U8(reinterpret_cast<const char16_t*>(c.text1)));
      EXPECT_EQ(U8(TextOf(GetDlgItem(w, Form88::kText2))), U8(reinterpret_cast<const char16_t*>(c.text2)));
    }
  }
  // F10, the arrows: back in Corvix Idle, "Linker" again brings the link
  // poster forward with its focus kept.
  BringForward(f);
  platform::WaitUntil([&] { return GetDlgCtrlID(FocusOf(f)) == Form1::kCommand1; }, 3.0, false);
  EXPECT_EQ(GetDlgCtrlID(FocusOf(f)), Form1::kCommand1) << "Corvix Idle's focus is where it was";
  Type({kF10, kDown, kDown, kDown, kEnter});
  HWND poster = FindWindowW(nullptr, L"Corvix Auto Linker...");
  platform::WaitUntil([&] { return FocusOf(f) == GetDlgItem(poster, Form88::kText2); }, 3.0, false);
  EXPECT_EQ(FocusOf(f), GetDlgItem(poster, Form88::kText2));
  EXPECT_EQ(Lines(sim).size(), lines) << "no second loaded banner";
}


// The reason box gets the focus with its text selected when the window is
// first shown, as dialog navigation selects an edit's text, so typing
// replaces "reason idle?"; Tab away and Shift+Tab back selects it again.
TEST_F(Form1Keys, TypingReplacesTheReasonSelectedWhenTheWindowFirstFocusesIt) {
  Sim& sim = sim_;
  Idle& idle = idle_;
  EXPECT_EQ(U8(TextOf(idle.Control(Form1::kText1))), "reason idle?");
  struct Case {
    const char* what;
    std::vector<Key> keys;
    const char* reason;
  } cases[] = {
      {"typed over the selected text", {{'A'}, {'W'}, {'A'}, {'Y'}}, "away"},
      {"typed behind the caret", {{'S'}}, "aways"},
      {"Tab, Shift+Tab, typed over the selected text", {kTab, kBackTab, {'B'}}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Type(c.keys);
    platform::WaitUntil([&] { return U8(TextOf(idle.Control(Form1::kText1))) == c.reason; }, 3.0, false);
    EXPECT_EQ(U8(TextOf(idle.Control(Form1::kText1))), c.reason);
  }
  // The tick posts the typed reason.
  idle.Tick();
  const std::vector<std::string> lines = WaitLines(sim, 4);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], U8(Faded(kReason + u"b", expected::kBlackBlueBlack)));
}

// "Ims Off" and "Ims On" from the keyboard: the client's answer box comes
// and goes, and Corvix Idle is in front again afterwards, drawn above the
// client (its bare black background shows on the screen) and taking the
// keys: F10 then opens its own menu, not the client's.
TEST_F(Form1Keys, CorvixIdleKeepsTheFrontAfterTheImSwitches) {
  Sim& sim = sim_;
  Idle& idle = idle_;
  HWND f = idle.form();
  struct Case {
    const char* what;
    std::vector<Key> keys;
    bool on;
  } cases[] = {
      {"Ims Off", {kF10, kDown, kEnter}, false},
      {"Ims On", {kF10, kDown, kDown, kEnter}, true},
  };
  size_t switches = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Type(c.keys);
    ++switches;
    json sw;
    platform::WaitUntil([&] {
      sw = sim.Events({{"event", "im.switch"}});
      return sw.size() >= switches && sim.Events({{"event", "box"}}).size() >= switches;
    }, 5.0, false);
    ASSERT_EQ(sw.size(), switches);
    EXPECT_EQ(sw.back()["on"], c.on);
    // The box is answered and gone, and the front is Corvix Idle's again.
    platform::WaitUntil([&] { return GetForegroundWindow() == f && !FindWindowA("#32770", "America Online"); },
                        5.0, false);
    EXPECT_EQ(GetForegroundWindow(), f);
    Sleep(300);  // the screen catches up
    RECT client;
    GetClientRect(f, &client);
    POINT bare{client.right - client.right / 5, client.bottom / 2};  // right of the controls
    ClientToScreen(f, &bare);
    HDC screen = GetDC(nullptr);
    const COLORREF shown = GetPixel(screen, bare.x, bare.y);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(shown, RGB(0, 0, 0)) << "Corvix Idle's background is on the screen, not the client's window";
  }
  Type({kF10, kDown, kDown, kDown, kEnter});
  HWND poster = nullptr;
  platform::WaitUntil([&] { return (poster = FindWindowW(nullptr, L"Corvix Auto Linker...")) != nullptr; }, 3.0,
                      false);
  EXPECT_NE(poster, nullptr) << "F10 opened Corvix Idle's menu";
  EXPECT_EQ(WaitLines(sim, 4).size(), 4u) << "the link poster's banner";
}


namespace {

// The screen's DPI as the programs started from now on read it (this test
// program keeps the one it started with); the setting before comes back.
class DpiSetting {
 public:
  explicit DpiSetting(DWORD dpi) {
    DWORD size = sizeof before_;
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &before_, &size) ==
           ERROR_SUCCESS;
    Set(dpi);
  }
  ~DpiSetting() {
    if (had_) Set(before_);
    else RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
  }

 private:
  static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
  static void Set(DWORD dpi) { RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi); }
  DWORD before_ = 96;
  bool had_ = false;
};

// The size `text` takes drawn in `font` (word-wrapped within `wrapWidth`
// when it is not 0), in pixels.
SIZE TextSize(const LOGFONTW& font, const std::wstring& text, int wrapWidth) {
  HDC dc = GetDC(nullptr);
  HFONT f = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, f);
  RECT r{0, 0, wrapWidth ? wrapWidth : 10000, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_NOPREFIX | (wrapWidth ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// A font of this program's system metrics at another DPI (the metrics of
// the programs started at that DPI).
LOGFONTW Scaled(LOGFONTW f, int dpi) {
  f.lfHeight = MulDiv(f.lfHeight, dpi, 96);
  return f;
}

std::wstring WindowText(HWND h) {
  wchar_t b[512] = {};
  SendMessageTimeoutW(h, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(b), SMTO_ABORTIFHUNG, 2000, nullptr);
  return b;
}

// Writes what the screen shows of `w` to build/.../look/NAME.bmp, to look at.
void SaveShot(HWND w, const std::string& name) {
  const Pixels p = Capture(w);
  if (p.w <= 0 || p.h <= 0) return;
  CreateDirectoryA("look", nullptr);
  std::FILE* f = std::fopen(("look/" + name + ".bmp").c_str(), "wb");
  if (!f) return;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = p.w;
  ih.biHeight = -p.h;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(p.rgb.size() * 4);
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&ih, sizeof ih, 1, f);
  for (COLORREF c : p.rgb) {
    const unsigned char px[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    std::fwrite(px, 4, 1, f);
  }
  std::fclose(f);
}

}  // namespace

// A message box whole at `dpi`: its text within its text's static, in the
// message font, and its caption in the title bar beside the close box.
void ExpectBoxWhole(HWND box, HWND text, int dpi, const std::string& shot) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
  RECT r;
  GetClientRect(text, &r);
  const SIZE need = TextSize(Scaled(m.lfMessageFont, dpi), WindowText(text), r.right);
  EXPECT_LE(need.cy, r.bottom) << shot << ": the text is whole";
  RECT w;
  GetWindowRect(box, &w);
  const int closeBox = MulDiv(GetSystemMetrics(SM_CXSIZE), dpi, 96);
  const int frame = MulDiv(GetSystemMetrics(SM_CXDLGFRAME) + 2, dpi, 96);
  const SIZE caption = TextSize(Scaled(m.lfCaptionFont, dpi), WindowText(box), 0);
  EXPECT_LE(caption.cx, (w.right - w.left) - closeBox - 2 * frame) << shot << ": the caption is whole";
  Sleep(200);
  SaveShot(box, shot);
}

// A control's text and the font it is drawn in; a label's text wraps
// within its width.
struct TextFit {
  HWND window;
  int id;
  const LOGFONTW& font;
  bool wraps;
};
// Each control's text within the control (a button's or a box's beside its
// edges) at `dpi`.
void ExpectTextsFit(std::initializer_list<TextFit> controls, int dpi) {
  const int edge = MulDiv(3, dpi, 96);
  for (const TextFit& c : controls) {
    HWND h = GetDlgItem(c.window, c.id);
    const std::wstring text = WindowText(h);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    RECT r;
    GetClientRect(h, &r);
    const SIZE need = TextSize(c.font, text, c.wraps ? r.right : 0);
    EXPECT_LE(need.cx, r.right - (c.wraps ? 0 : 2 * edge));
    EXPECT_LE(need.cy, r.bottom);
  }
}

// Every window whole at 96, 144 and 192 DPI: each control's text fits its
// control in the control's font, and the welcome box's and the About box's
// texts and captions fit; the same for CorvixSpy's window. The screenshots
// are kept in the test's folder (look/) to look at.
TEST(Form1Look, EveryWindowWholeAt96144And192Dpi) {
  using corvix::app::Form88;
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
  for (int dpi : {96, 144, 192}) {
    SCOPED_TRACE("DPI " + std::to_string(dpi));
    const DpiSetting setting(static_cast<DWORD>(dpi));
    Sim sim(SignedOn());
    // The welcome box, before it is answered.
    Idle idle(sim, 0, true, [&](HWND box, HWND text) { ExpectBoxWhole(box, text, dpi, "welcome-" + std::to_string(dpi)); });
    HWND f = idle.form();
    ASSERT_NE(f, nullptr);
    SetForegroundWindow(f);
    idle.Menu(Form1::kLinker);
    HWND poster = nullptr;
    platform::WaitUntil([&] { return (poster = FindWindowW(nullptr, L"Corvix Auto Linker...")) != nullptr; }, 5.0,
                        false);
    ASSERT_NE(poster, nullptr);
    LOGFONTW comic{};
    comic.lfHeight = -MulDiv(825, dpi, 7200);
    comic.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(comic.lfFaceName, L"Comic Sans MS", LF_FACESIZE);
    const LOGFONTW message = Scaled(m.lfMessageFont, dpi);
    ExpectTextsFit({{f, Form1::kText1, message, false}, {f, Form1::kCommand1, message, false},
                    {f, Form1::kCommand2, message, false},
                    {poster, Form88::kLabel1, comic, true}, {poster, Form88::kLabel2, comic, true},
                    {poster, Form88::kCommand3, comic, false}, {poster, Form88::kCommand2, comic, false}},
                   dpi);
    // For the screenshots, both whole on the screen and apart: at 192 DPI
    // their places lie partly beyond this screen's edge.
    RECT fr;
    GetWindowRect(f, &fr);
    SetWindowPos(f, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(poster, HWND_TOPMOST, 0, fr.bottom - fr.top + 10, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(300);
    SaveShot(f, "corvix-idle-" + std::to_string(dpi));
    SaveShot(poster, "link-poster-" + std::to_string(dpi));

    // The About box: its text whole in its static, its caption in the title
    // bar beside the close box.
    const AboutBox about = OpenAbout(f);
    ASSERT_NE(about.text, nullptr);
    ExpectBoxWhole(about.box, about.text, dpi, "about-" + std::to_string(dpi));
    EXPECT_TRUE(PressUntilGone(about.box, about.ok));

    // CorvixSpy's window (double-clicked, it shows its report in one): its
    // headline, in bold, and its buttons' captions whole.
    ASSERT_TRUE(corvix::testing::StartAsDoubleClick(corvix::testing::BinFolder() + L"CorvixSpy.exe", L""));
    HWND spy = nullptr;
    platform::WaitUntil([&] {
      spy = FindWindowW(L"#32770", L"CorvixSpy - can Corvix Idle post here?");
      return spy && IsWindowVisible(spy) && !WindowText(GetDlgItem(spy, 100)).empty();
    }, 10.0, false);
    ASSERT_NE(spy, nullptr);
    LOGFONTW dialog{};
    dialog.lfHeight = -MulDiv(8, dpi, 72);
    dialog.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(dialog.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
    LOGFONTW bold = dialog;
    bold.lfWeight = FW_BOLD;
    ExpectTextsFit({{spy, 100, bold, true}, {spy, 102, dialog, false}, {spy, 103, dialog, false},
                    {spy, IDCANCEL, dialog, false}},
                   dpi);
    SetWindowPos(spy, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(300);
    SaveShot(spy, "spy-" + std::to_string(dpi));
    PostMessageW(spy, WM_COMMAND, IDCANCEL, 0);
    platform::WaitUntil([&] { return !IsWindow(spy); }, 5.0, false);
  }
}
