// The automation core against the simulated client in its own process: the
// messages each operation sends, in order, and what the client then shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aol/core.h"
#include "aol/im.h"
#include "aol/mailsend.h"
#include "aol/people.h"
#include "aol/rooms.h"
#include "platform/gdi.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "tests/helpers.h"
#include "tests/profiles.h"
#include "tests/sim_log.h"

namespace {

using corvix::sim::json;
using corvix::sim::Sim;
namespace aol = corvix::aol;
namespace platform = corvix::platform;

using corvix::testing::U8;

// The messages the sim received as "class#index MSG argument" lines.
std::vector<std::string> Sequence(Sim& sim, const json& filter = json::object()) {
  static const corvix::testing::LineFormat kFormat = [] {
    corvix::testing::LineFormat f;
    f.owner = false;
    f.posted = false;
    return f;
  }();
  return corvix::testing::MessageLines(sim, kFormat, filter);
}

json Decoy(const char* caption, std::vector<std::string> children) {
  return {{"caption", caption}, {"children", children}};
}

// The room, the chat and the keyword box with the client answering at once
// and with the user's own windows open (an instant message with its two
// text boxes, another member's window, a modal...): the same messages reach
// the same windows. They react at once in every profile, so the slow one
// adds nothing.
class RoomAndKeyword : public corvix::testing::Profiled {
 protected:
  void SetUp() override {
    Profiled::SetUp();
    if (SkipWhenOnlySlow()) GTEST_SKIP() << "the room, the chat and the keyword box react at once";
  }
  void TearDown() override {
    Profiled::TearDown();
    sim_.reset();
  }
  Sim& Start(const json& scenario) {
    sim_ = std::make_unique<Sim>();
    SetupLive(*sim_, scenario);
    return *sim_;
  }
  std::unique_ptr<Sim> sim_;
};

TEST_P(RoomAndKeyword, ChatSendPutsTheTextIntoTheInputLineOnlyAndTheRoomShowsIt) {
  Sim& sim = Start(json{{"user", "Zarmo"}, {"room", {{"name", "Lobby"}}}});
  aol::ChatSend(u"hello \u00E9t\u00E9");
  EXPECT_EQ(Sequence(sim, {{"class", "RICHCNTL"}, {"msg", {"WM_SETTEXT", "WM_CHAR"}}}),
            (std::vector<std::string>{"RICHCNTL#2 WM_SETTEXT hello \u00E9t\u00E9", "RICHCNTL#2 WM_CHAR 13"}));
  json lines = sim.Transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["user"], "Zarmo");
  EXPECT_EQ(lines[0]["html"], "hello \u00E9t\u00E9");
}

TEST_P(RoomAndKeyword, FindChatRoomPassesOverWindowsLackingAnyOfTheFourChildren) {
  // Created after the room, the decoys come first in the client's child order.
  Sim& sim = Start(json{{"room", {{"name", "Lobby"}}},
           {"windows",
            {"room", Decoy("No static", {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon"}),
             Decoy("No list", {"RICHCNTL", "RICHCNTL", "_AOL_Icon", "_AOL_Static"}),
             Decoy("No icon", {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Static"}),
             Decoy("No text", {"_AOL_Listbox", "_AOL_Icon", "_AOL_Static"})}}});
  platform::Window first = platform::FirstChild(aol::FindMdiClient(), aol::cls::Child);
  ASSERT_NE(aol::GetText(first), u"Lobby") << "the decoys must come before the room";
  platform::Window room = aol::FindChatRoom();
  EXPECT_EQ(aol::GetText(room), u"Lobby");

  sim.ClearLog();
  aol::ChatSend(u"only the room");
  for (const json& e : sim.Messages({{"msg", {"WM_SETTEXT", "WM_CHAR"}}})) EXPECT_EQ(e["owner"], "Lobby") << e.dump();
  EXPECT_EQ(sim.Transcript().size(), 1u);
}

TEST_P(RoomAndKeyword, FindChatRoomWithoutARoomGivesZeroAndChatSendPostsNothing) {
  Sim& sim = Start(json{{"room", {{"open", false}}}, {"windows", {Decoy("No static", {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon"})}}});
  EXPECT_EQ(aol::FindChatRoom(), 0u);
  sim.ClearLog();
  aol::ChatSend(u"nowhere");
  EXPECT_TRUE(Sequence(sim, {{"msg", {"WM_SETTEXT", "WM_CHAR"}}}).empty());
}

TEST_P(RoomAndKeyword, RunKeywordSendsTheTextThenABlankThenACarriageReturnToTheKeywordBox) {
  Sim& sim = Start(json{{"user", "Zarmo"}});
  aol::RunKeyword(u"aol://9293:$IM_OFF");
  EXPECT_EQ(corvix::testing::MessageLines(sim, {}, {{"class", "Edit"}, {"msg", {"WM_SETTEXT", "WM_CHAR"}}}),
            corvix::testing::KeywordRun("aol://9293:$IM_OFF"));
}

CORVIX_PROFILES(RoomAndKeyword);

// The user at the keyboard has typed into a box and not sent it yet. Every
// operation that types into that box sends Corvix's own text whole (never
// the user's, never the two mixed) and puts the user's text back with its
// selection; when the user types anew while Corvix's text is on its way,
// the new typing stays.
class UserTyping : public corvix::testing::Profiled {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    Profiled::SetUp();
    platform::Bounds().window = 2.0;
    platform::Bounds().text = 2.0;
  }
  static std::unique_ptr<Sim> sim_;
  corvix::testing::BoundsGuard bounds_;
};
std::unique_ptr<Sim> UserTyping::sim_;
CORVIX_PROFILES(UserTyping);

// The texts of the events `name`, field `field`, in order.
std::vector<std::string> EventTexts(Sim& sim, const std::string& name, const std::string& field) {
  std::vector<std::string> out;
  for (const json& e : sim.Events({{"event", name}})) out.push_back(e.value(field, ""));
  return out;
}

TEST_P(UserTyping, TheUsersUnsentTextComesBackWithItsSelection) {
  struct Operation {
    const char* name;
    const char* box;      // "input", "keyword" or "reply"
    json scenario;
    std::function<void()> run;
    const char* taken;    // the event by which the client has taken Corvix's text
    std::string event, field;  // what the client did with Corvix's text...
    std::vector<std::string> sent;  // ...in order
  };
  const Operation operations[] = {
      {"ChatSend", "input", json::object(), [] { aol::ChatSend(u"corvix line"); }, "chat", "chat", "html",
       {"corvix line"}},
      {"RunKeyword", "keyword", json::object(), [] { aol::RunKeyword(u"corvix keyword"); }, "keyword", "keyword",
       "text", {"corvix keyword"}},
      {"SendIM", "keyword", {{"im", {{"online", {"Bob"}}}}}, [] { aol::SendIM(u"Bob", u"hi bob"); }, "keyword", "im",
       "text", {"hi bob"}},
      {"IMsOff", "keyword", json::object(), [] { aol::IMsOff(); }, "keyword", "im.switch", "text", {"krabe!"}},
      {"IMRespond", "reply", {{"windows", {{{"kind", "im"}, {"from", "Bob"}}}}}, [] { aol::IMRespond(u"brb"); },
       "im.reply", "im.reply", "text", {"brb"}},
      {"ChatSendLines", "input", json::object(),
       [] { aol::ChatSendLines(u"line one\r\nline two", [](std::int32_t) {}); }, "chat", "chat", "html",
       {"line one", "line two"}},
  };
  struct UserAction {
    const char* name;
    bool typesAnew;  // types "changed" once the client has taken Corvix's text
  };
  const UserAction actions[] = {{"typed before", false}, {"types anew meanwhile", true}};
  for (const Operation& op : operations)
    for (const UserAction& act : actions) {
      SCOPED_TRACE(std::string(op.name) + ", " + act.name);
      json scenario = op.scenario;
      if (act.typesAnew)
        scenario["live"] = {{"user", {{{"on", op.taken}, {"type", op.box}, {"text", "changed"}, {"sel", {7, 7}}}}}};
      SetupLive(*sim_, scenario);
      sim_->Command("live.type", {{"box", op.box}, {"text", "half typed"}, {"sel", {2, 6}}});
      op.run();
      ASSERT_TRUE(corvix::testing::Eventually([&] { return EventTexts(*sim_, op.event, op.field).size() >= op.sent.size(); }));
      EXPECT_EQ(EventTexts(*sim_, op.event, op.field), op.sent);
      const json expected = act.typesAnew ? json{{"text", "changed"}, {"sel", {7, 7}}}
                                          : json{{"text", "half typed"}, {"sel", {2, 6}}};
      EXPECT_EQ(sim_->Command("live.boxes")[op.box], expected);
      for (const json& e : sim_->Events())
        EXPECT_EQ(e.dump().find("half typed"), std::string::npos) << "the user's text was sent: " << e.dump();
      EXPECT_TRUE(corvix::testing::Eventually([&] {
        return !corvix::testing::AnyWindow(*sim_, [](const json& w) {
          return w.value("caption", "") == "Send Instant Message" || w.value("class", "") == "#32770";
        });
      }));
    }
}

TEST(GetUser, ReadsTheNameFromTheWelcomeCaptionOnly) {
  struct Case {
    std::vector<json> windows;
    std::u16string user;
  } cases[] = {
      {{json{{"caption", "Welcome, Zarmo!"}, {"children", {"_AOL_Static"}}}}, u"Zarmo"},
      // "Welcome, " anywhere but at the start does not count.
      {{json{{"caption", "Hi, Welcome, Mallory!"}, {"children", {"_AOL_Static"}}}}, u""},
      // Exact comparison: letter case counts.
      {{json{{"caption", "welcome, Zarmo!"}, {"children", {"_AOL_Static"}}}}, u""},
      // The name ends at the first "!"; later windows are not needed.
      // The first welcome caption in child order (the client lists its
      // newest window first) is taken; its name ends at the first "!".
      {{json{{"caption", "Welcome, Other!"}, {"children", {"_AOL_Static"}}},
        json{{"caption", "Welcome, Ann Lee!!"}, {"children", {"_AOL_Static"}}}},
       u"Ann Lee"},
  };
  for (const Case& c : cases) {
    Sim sim(json{{"user", ""}, {"welcome", false}, {"room", {{"open", false}}}, {"windows", c.windows}});
    EXPECT_EQ(U8(aol::GetUser()), U8(c.user)) << json(c.windows).dump();
  }
}

TEST(GetText, OfAnEmptyWindowAsksItsLengthThenReadsWithRoomForTheZeroOnly) {
  Sim sim(json{{"room", {{"name", "Lobby"}}}});
  platform::Window input = platform::NthChild(aol::FindChatRoom(), aol::cls::RichCntl, 2);
  sim.ClearLog();
  EXPECT_EQ(aol::GetText(input), u"");
  // Wine answers an 8-bit length request to a wide window with a text
  // request of its own, so a WM_GETTEXT may stand between the two.
  std::vector<std::string> seq = Sequence(sim, {{"class", "RICHCNTL"}});
  ASSERT_GE(seq.size(), 2u);
  EXPECT_EQ(seq.front(), "RICHCNTL#2 WM_GETTEXTLENGTH 0");
  EXPECT_EQ(seq.back(), "RICHCNTL#2 WM_GETTEXT 1");
  EXPECT_LE(seq.size(), 3u);
  EXPECT_EQ(aol::GetText(0), u"");
}

TEST(CloseMailWindows, WithNothingToCloseClosesNothing) {
  Sim sim(json{{"user", "Zarmo"}, {"room", {{"name", "Lobby"}}}});
  sim.ClearLog();
  double t0 = platform::Monotonic();
  aol::CloseMailWindows();
  EXPECT_LT(platform::Monotonic() - t0, 1.0);
  EXPECT_TRUE(Sequence(sim, {{"msg", "WM_CLOSE"}}).empty());
  EXPECT_EQ(sim.Windows().dump().find("Lobby") != std::string::npos, true);
}

// DismissAOLBox presses only the client's box it is there for: a box the
// user left open before (checked as the user's window), and another
// program's box of the same caption, are never pressed.
namespace dismiss {

int g_ownPresses = 0;
WNDPROC g_buttonProc = nullptr;
LRESULT CALLBACK CountingButton(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN) ++g_ownPresses;
  return CallWindowProcW(g_buttonProc, h, m, w, l);
}

// A top-level "America Online" box of this process, with an "OK" button
// whose key presses are counted.
struct OtherProgramsBox {
  HWND box = nullptr;
  OtherProgramsBox() {
    g_ownPresses = 0;
    box = CreateWindowExA(0, "#32770", "America Online", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                          nullptr, nullptr);
    HWND ok = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, box, nullptr, nullptr, nullptr);
    g_buttonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(ok, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingButton)));
  }
  ~OtherProgramsBox() { DestroyWindow(box); }
};

}  // namespace dismiss

TEST(DismissAOLBox, PressesOnlyTheClientsBoxItIsThereForAndNeverAnOlderOrAnotherProgramsOne) {
  Sim sim(corvix::testing::Live(
      {{"user", "Zarmo"}, {"live", {{"own", {{{"kind", "box"}, {"text", "Your download is complete."}}}}}}}));
  corvix::testing::UserWindows user;
  user.Snap(sim);
  auto show = [&](const char* text) {
    return static_cast<platform::Window>(sim.Command("box", {{"text", text}}).value("hwnd", 0ull));
  };
  std::u16string text = u"Any Text";

  // A box that came after the user's: that one goes, the user's stays. The
  // form without a noted window presses the first box in the window order;
  // Wine may put a new window in front only a moment after it shows, and on
  // a loaded machine the order was seen to change once more after the new
  // box first came in front, so the test waits (bounded) until the new box
  // has stayed in front for a quarter of a second.
  platform::Window box = show("You have been idle.");
  double frontSince = -1;  // when the new box was last seen coming in front
  const bool inFront = platform::WaitUntil(
      [&] {
        platform::Window first = 0;
        aol::AolBoxes()([&](platform::Window w) { if (first == 0) first = w; });
        if (first != box) {
          frontSince = -1;
          return false;
        }
        const double now = platform::Monotonic();
        if (frontSince < 0) frontSince = now;
        return now - frontSince >= 0.25;
      },
      3.0);
  ASSERT_TRUE(inFront) << "the new box never came in front of the user's";
  aol::DismissAOLBox(text);
  EXPECT_FALSE(platform::IsWindow(box));
  EXPECT_EQ(text, u"anytext");

  // Following an action: only a box that came after it.
  const aol::NewWindow before(aol::AolBoxes());
  const double t0 = platform::Monotonic();
  aol::DismissAOLBox(text, before);  // none came
  EXPECT_LT(platform::Monotonic() - t0, 0.5);
  box = show("You are now ignoring Instant Messages.");
  aol::DismissAOLBox(text, before);
  EXPECT_FALSE(platform::IsWindow(box));

  // Another program's box of that caption, in front of the client's.
  box = show("Still here?");
  {
    dismiss::OtherProgramsBox other;
    aol::DismissAOLBox(text);
    EXPECT_FALSE(platform::IsWindow(box));
    EXPECT_EQ(dismiss::g_ownPresses, 0);
  }
  EXPECT_EQ(sim.Events({{"event", "box"}}).size(), 3u);  // the three shown here, not the user's
}

TEST(NoClient, EveryOperationReturnsAtOnceAndSendsNothing) {
  Sim sim(json{{"frame", false}});
  double t0 = platform::Monotonic();
  EXPECT_EQ(aol::FindChatRoom(), 0u);
  aol::ChatSend(u"hello");
  aol::RunKeyword(u"aol://9293:Nobody");
  EXPECT_EQ(aol::GetUser(), u"");
  EXPECT_EQ(aol::GetText(aol::FindKeywordBox()), u"");
  EXPECT_EQ(aol::GetListText(0), u"");
  aol::ClickIcon(aol::ToolbarIcon(3));
  aol::ClickButton(0);
  aol::SetText(0, u"x");
  aol::CloseMailWindows();
  EXPECT_LT(platform::Monotonic() - t0, 0.5);
  EXPECT_TRUE(sim.Messages().empty()) << sim.Messages().dump();
}

// ---- Pause

// A message-only window of this thread that notes the wParam of each WM_APP
// it gets, in order.
class AppMessages {
 public:
  AppMessages() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Note;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvixAppMessages";
    RegisterClassW(&wc);
    hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&got));
  }
  ~AppMessages() { DestroyWindow(hwnd); }
  AppMessages(const AppMessages&) = delete;
  AppMessages& operator=(const AppMessages&) = delete;
  HWND hwnd;
  std::vector<int> got;

 private:
  static LRESULT CALLBACK Note(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP) reinterpret_cast<std::vector<int>*>(GetWindowLongPtrW(h, GWLP_USERDATA))->push_back(static_cast<int>(w));
    return DefWindowProcW(h, m, w, l);
  }
};

TEST(Pause, LastsItsLengthWithinHalfASecondAndDispatchesEvents) {
  AppMessages own;
  PostMessageW(own.hwnd, WM_APP, 0, 0);
  double t0 = platform::Monotonic();
  aol::Pause(1);
  double took = platform::Monotonic() - t0;
  EXPECT_GE(took, 0.5);
  EXPECT_LE(took, 1.6);
  EXPECT_EQ(own.got.size(), 1u);

  t0 = platform::Monotonic();
  aol::Pause(0);
  EXPECT_LE(platform::Monotonic() - t0, 0.6);
}

// A timer's function runs from whatever message loop dispatches (a host
// program's own): one that throws ends its timer, and the throw goes no
// further than the dispatch; one that returns false ends it too.
TEST(Every, AFunctionThatThrowsOrSaysNoMoreRunsOnceAndNothingLeavesTheDispatch) {
  int threw = 0, declined = 0;
  ASSERT_TRUE(platform::Every(0.01, [&]() -> bool {
    ++threw;
    throw std::runtime_error("out of memory");
  }));
  ASSERT_TRUE(platform::Every(0.01, [&] {
    ++declined;
    return false;
  }));
  EXPECT_NO_THROW(corvix::testing::Pump(0.2));
  EXPECT_EQ(threw, 1);
  EXPECT_EQ(declined, 1);
}

TEST(Pause, EndsAfterItsLengthAcrossMidnight) {
  // A clock that starts just before midnight and wraps to 0.
  const double base = platform::Monotonic();
  platform::SetClockForTest([base] {
    double t = 86399.6 + (platform::Monotonic() - base);
    return t >= 86400.0 ? t - 86400.0 : t;
  });
  double t0 = platform::Monotonic();
  aol::Pause(1);
  double took = platform::Monotonic() - t0;
  platform::SetClockForTest(nullptr);
  // Start rounds to 86400 (= midnight); the pause ends one second later.
  EXPECT_GE(took, 1.0);
  EXPECT_LE(took, 1.6);
}

TEST(Pause, CountsAClockSetBackAsNoTimeAndEndsLongPauses) {
  const double base = platform::Monotonic();
  // Set back by an hour a quarter of a second into the pause.
  platform::SetClockForTest([base] {
    double t = 36000.0 + (platform::Monotonic() - base);
    return platform::Monotonic() - base > 0.25 ? t - 3600.0 : t;
  });
  double t0 = platform::Monotonic();
  aol::Pause(1);
  EXPECT_LE(platform::Monotonic() - t0, 1.6);
  // Fourteen hours on a clock that runs 200,000 times faster, over midnight.
  const double base2 = platform::Monotonic();
  platform::SetClockForTest([base2] { return std::fmod(50000.0 + (platform::Monotonic() - base2) * 200000.0, 86400.0); });
  t0 = platform::Monotonic();
  aol::Pause(50400);
  double took = platform::Monotonic() - t0;
  platform::SetClockForTest(nullptr);
  EXPECT_GE(took, 50399.0 / 200000.0);
  EXPECT_LE(took, 2.0);
}

// ---- Waits on the client's windows

// With the poll between turns a whole second, a window the client makes
// while the wait sleeps still ends the wait at once, and the user's window
// events that come meanwhile are dispatched, in order; what the client does
// not announce (a box's text filled in later) is still found by the poll.
TEST(WaitUntil, TheClientsNewWindowEndsTheSleepLongBeforeThePollWould) {
  const corvix::testing::BoundsGuard bounds;
  platform::Bounds().pollStep = 1.0;
  Sim sim({{"visible", false}, {"im", {{"online", {"Bob"}}, {"openDelayMs", 300}}}});

  AppMessages own;
  // The user's events arrive while the wait sleeps, before the window comes.
  std::thread user([h = own.hwnd] {
    Sleep(100);
    for (int k = 1; k <= 3; ++k) PostMessageW(h, WM_APP, k, 0);
  });

  aol::RunKeyword(u"aol://9293:Bob");
  const aol::Window mdi = aol::FindMdiClient();
  const double t0 = platform::Monotonic();
  const bool found = platform::WaitUntil(
      [&] { return platform::FindChildCaption(mdi, 0, u"AOL Child", u"Send Instant Message") != 0; }, 5.0);
  const double took = platform::Monotonic() - t0;
  user.join();
  EXPECT_TRUE(found);
  EXPECT_GE(took, 0.2);  // it came 300 ms after the link
  EXPECT_LT(took, 0.7);  // the poll alone would have looked after a second
  EXPECT_EQ(own.got, (std::vector<int>{1, 2, 3}));

  platform::Bounds().pollStep = 0.1;
  const aol::Window box = static_cast<aol::Window>(
      sim.Command("box", {{"text", "filled in later"}, {"delayMs", 200}}).value("hwnd", 0ull));
  const aol::Window text = platform::NthChild(box, u"Static", 2);
  EXPECT_TRUE(platform::WaitUntil([&] { return !aol::GetText(text).empty(); }, 3.0));
  EXPECT_EQ(aol::GetText(text), u"filled in later");
}

}  // namespace

namespace {

// ---- Window slides: 300-twip steps until the stop test, on our own window.

TEST(FormSlide, StepsThreeHundredTwipsUntilItsStopTest) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CorvixSlideTest";
  RegisterClassW(&wc);
  const double tx = platform::TwipsPerPixelX(), ty = platform::TwipsPerPixelY();
  const int left = 150, top = 60, width = 200;  // pixels
  const double leftT = left * tx, topT = top * ty, widthT = width * tx, screenT = platform::ScreenWidthTwips();
  // The first multiple of 300 twips past each bound.
  auto past = [](double from, double bound, int dir) {
    double c = from;
    do c = std::floor(c) + 300 * dir; while (dir > 0 ? !(c > bound) : !(c < bound));
    return c;
  };
  struct Case {
    const char* name;
    void (*slide)(platform::Window);
    bool vertical;
    double endTwips;
  } cases[] = {
      {"down", aol::FormSlideDown, true, past(topT, 7200, +1)},
      {"up", aol::FormSlideUp, true, past(topT, -widthT, -1)},
      {"left", aol::FormSlideLeft, false, past(leftT, -widthT, -1)},
      {"right", aol::FormSlideRight, false, past(leftT, screenT, +1)},
  };
  for (const Case& c : cases) {
    HWND w = CreateWindowW(L"CorvixSlideTest", L"slide", WS_POPUP | WS_VISIBLE, left, top, width, 80, nullptr,
                           nullptr, wc.hInstance, nullptr);
    c.slide(reinterpret_cast<platform::Window>(w));
    RECT r;
    GetWindowRect(w, &r);
    const long want = std::lround(c.endTwips / (c.vertical ? ty : tx));
    EXPECT_EQ(c.vertical ? r.top : r.left, want) << c.name;
    EXPECT_EQ(c.vertical ? r.left : r.top, c.vertical ? left : top) << c.name << ": the other coordinate stays";
    EXPECT_TRUE(IsWindowVisible(w)) << c.name << ": not hidden";
    DestroyWindow(w);
  }
}

}  // namespace

namespace {

// ---- Controls: the messages each helper sends, and what the client does.

TEST(Controls, ClickIconSetTextCloseWinClickButtonAndGetListText) {
  Sim sim(json{{"user", "Zarmo"}, {"room", {{"name", "Lobby"}, {"people", {"MiaTheCat", "Zarmo"}}}}});
  platform::Window room = aol::FindChatRoom();
  sim.ClearLog();
  aol::ClickIcon(aol::ToolbarIcon(3));
  aol::SetText(platform::NthChild(room, aol::cls::RichCntl, 2), u"typed");
  EXPECT_EQ(Sequence(sim, {{"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_SETTEXT"}}}),
            (std::vector<std::string>{"_AOL_Icon#3 WM_LBUTTONDOWN 0", "_AOL_Icon#3 WM_LBUTTONUP 0",
                                      "RICHCNTL#2 WM_SETTEXT typed"}));
  EXPECT_EQ(U8(aol::GetListText(platform::FirstChild(room, aol::cls::Listbox))), "MiaTheCat");

  platform::Window welcome = aol::FindChildWindow(u"Welcome, Zarmo!");
  ASSERT_NE(welcome, 0u);
  aol::CloseWin(welcome);
  EXPECT_TRUE(corvix::testing::Eventually([&] { return !platform::IsWindow(welcome); }));
  EXPECT_EQ(sim.Messages({{"msg", "WM_CLOSE"}}).at(0).value("posted", false), true);

  sim.Command("box", {{"text", "Pressed?"}});
  platform::Window box = aol::FindAolBox();
  ASSERT_NE(box, 0u);
  sim.ClearLog();
  aol::ClickButton(platform::FirstChild(box, aol::cls::Button));
  EXPECT_EQ(Sequence(sim, {{"class", "Button"}}),
            (std::vector<std::string>{"Button#1 WM_KEYDOWN 32", "Button#1 WM_KEYUP 32"}));
  EXPECT_TRUE(corvix::testing::Eventually([] { return aol::FindAolBox() == 0; }));
}

TEST(OwnWindows, TopmostShowAndHide) {
  HWND w = CreateWindowW(L"STATIC", L"own", WS_POPUP, 10, 10, 50, 50, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  const platform::Window h = reinterpret_cast<platform::Window>(w);
  aol::ShowWin(h);
  EXPECT_TRUE(IsWindowVisible(w));
  aol::FormOnTop(h);
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  aol::FormNotOnTop(h);
  EXPECT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  aol::HideWin(h);
  EXPECT_FALSE(IsWindowVisible(w));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);  // none of these moves the window
  DestroyWindow(w);
}

}  // namespace

namespace {

// ---- Owners of GDI objects (platform/gdi.h): each object freed once, by
// its last owner; a selection undone when it goes.

TEST(OwnedGdi, FreesWhenItGoesOrTakesAnotherNotWhenGivenItsOwnOrReleased) {
  const DWORD brush = OBJ_BRUSH;
  HBRUSH first = CreateSolidBrush(RGB(1, 2, 3)), second = CreateSolidBrush(RGB(4, 5, 6));
  {
    corvix::platform::OwnedBrush owner(first);
    owner.reset(first);
    EXPECT_EQ(GetObjectType(first), brush) << "given its own object again, it keeps it";
    owner.reset(second);
    EXPECT_EQ(GetObjectType(first), 0u) << "the object it held is freed when it takes another";
    corvix::platform::OwnedBrush moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.get(), second);
    owner = std::move(moved);
    EXPECT_EQ(owner.get(), second);
    EXPECT_EQ(GetObjectType(second), brush);
  }
  EXPECT_EQ(GetObjectType(second), 0u) << "freed when its last owner went";
  HBRUSH handedOn = CreateSolidBrush(RGB(7, 8, 9));
  {
    corvix::platform::OwnedBrush owner(handedOn);
    EXPECT_EQ(owner.release(), handedOn);
  }
  EXPECT_EQ(GetObjectType(handedOn), brush) << "a released object is the new owner's";
  DeleteObject(handedOn);
}

TEST(OwnedGdi, ASelectionPutsBackTheObjectItReplaced) {
  const corvix::platform::WindowDC screen(nullptr);
  const corvix::platform::OwnedMemoryDC mem(CreateCompatibleDC(screen.get()));
  const corvix::platform::OwnedBitmap bitmap(CreateCompatibleBitmap(screen.get(), 4, 4));
  ASSERT_TRUE(mem && bitmap);
  HGDIOBJ before = GetCurrentObject(mem.get(), OBJ_BITMAP);
  {
    const corvix::platform::Selection selected(mem.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(mem.get(), OBJ_BITMAP), bitmap.get());
  }
  EXPECT_EQ(GetCurrentObject(mem.get(), OBJ_BITMAP), before);
}

}  // namespace
