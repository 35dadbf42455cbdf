// The client stops handling messages: every operation family gives its
// failure value within one send bound, further sends fail at once while the
// client stays hung, the next operation works once it answers again, and
// Corvix Idle still closes. Also lists that report absurd counts, the
// client killed or the room closed in the middle of a multi-line post, and
// the order of commands and ticks in Corvix Idle.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aol/commands.h"
#include "aol/core.h"
#include "aol/im.h"
#include "aol/mailbox.h"
#include "aol/mailsend.h"
#include "aol/people.h"
#include "aol/profile.h"
#include "aol/rooms.h"
#include "app/form1.h"
#include "app/form88.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "tests/expected_fades.h"
#include "tests/helpers.h"
#include "tests/idle_app.h"
#include "tests/profiles.h"
#include "tests/sim_log.h"

namespace {

using corvix::sim::json;
using corvix::sim::Sim;
namespace aol = corvix::aol;
namespace platform = corvix::platform;
namespace expected = corvix::testing::expected;
using corvix::testing::Faded;

using corvix::testing::U8;

// Bounds short enough for the suite, long enough for an answering client.
platform::WaitBounds TestBounds() {
  platform::WaitBounds b;
  b.window = 0.6;
  b.text = 0.6;
  b.popupMenu = 0.6;
  b.clickLoop = 2.0;
  b.send = 0.5;
  b.alive = 0.05;
  return b;
}

class HungTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { sim_ = std::make_unique<Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override { platform::Bounds() = TestBounds(); }
  void TearDown() override {
    Unhang();
    for (HWND w : own_) DestroyWindow(w);
  }
  void Setup(json scenario) {
    sim_->Setup(scenario);
    sim_->ClearLog();
  }
  // The client's UI thread stops until Unhang (or for `ms`).
  void Hang(int ms = 0) { sim_->Command("faults.hang", {{"ms", ms}}); }
  void Unhang() {
    sim_->Command("faults.unhang");
    // Once it answers the channel's requests again it has caught up.
    corvix::testing::Eventually([&] {
      try {
        sim_->Command("ping");
        return true;
      } catch (const std::exception&) {
        return false;
      }
    });
  }
  platform::Window OwnList() {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 180, 150, parent, nullptr, nullptr, nullptr);
    own_.push_back(parent);
    return reinterpret_cast<platform::Window>(box);
  }
  static double Seconds(const std::function<void()>& f) {
    const double t0 = platform::Monotonic();
    f();
    return platform::Monotonic() - t0;
  }

  static std::unique_ptr<Sim> sim_;
  corvix::testing::BoundsGuard bounds_;  // Bounds() as they were before the test
  std::vector<HWND> own_;
};
std::unique_ptr<Sim> HungTest::sim_;

json Signed(json extra = json::object()) {
  json s = {{"user", "Zarmo"}, {"room", {{"name", "Lobby"}}}, {"menus", json::object()}};
  for (auto& [k, v] : extra.items()) s[k] = v;
  return s;
}

TEST_F(HungTest, EachOperationFamilyFailsWithinOneSendBoundAndWorksOnceTheClientAnswers) {
  struct Row {
    const char* family;
    json scenario;
    std::function<std::string(HungTest&)> run;  // the operation's result, as text
    std::string failed;                         // what it gives with the client hung
  };
  const json mailbox = {{"windows", {{{"kind", "mailbox"}, {"pages", {{"1/1\tBob\tHi", "1/2\tAnn\tYo"}, {}, {}}}}}}};
  const json error = {{"windows", {{{"kind", "error"}, {"entries", {{{"name", "Bob"}, {"reason", "no such name"}}}}}}}};
  const Row rows[] = {
      {"chat: ChatSend", Signed(), [](HungTest&) { return std::string(aol::TryChatSend(u"hello") ? "sent" : "not sent"); },
       "not sent"},
      {"chat: ChatSendLines", Signed(),
       [](HungTest&) {
         int pauses = 0;
         aol::ChatSendLines(u"line one\r\nline two\r\nline three", [&](std::int32_t) { ++pauses; });
         return "pauses " + std::to_string(pauses);
       },
       "pauses 0"},
      {"chat: GetUser", Signed(), [](HungTest&) { return U8(aol::GetUser()); }, ""},
      {"keyword: RunKeyword", Signed(),
       [](HungTest&) { return std::string(aol::TryRunKeyword(u"aol://2719:2-2-vb6") ? "run" : "not run"); }, "not run"},
      {"IM: IMAvailable", Signed(), [](HungTest&) { return std::string(aol::IMAvailable(u"Bob") ? "yes" : "no"); }, "no"},
      {"IM: SendIM", Signed(),
       [](HungTest&) {
         aol::SendIM(u"Bob", u"hi");
         return std::string("returned");
       },
       "returned"},
      {"rooms: ErrorCount", Signed(error), [](HungTest&) { return std::to_string(aol::ErrorCount()); }, "0"},
      {"mail: MailCount1", Signed(mailbox), [](HungTest&) { return std::to_string(aol::MailCount1()); }, "0"},
      {"mail: ScreenNameAlive", Signed(),
       [](HungTest&) {
         std::u16string name = u"Bob";
         return std::string(aol::ScreenNameAlive(name) ? "alive" : "unknown");
       },
       "unknown"},
      {"menus: ToolbarMenuPick", Signed(),
       [](HungTest&) { return std::string(aol::ToolbarMenuRun(aol::ToolbarMenu::Menu3Down2) ? "picked" : "none"); },
       "none"},
      {"profile: GetProfile", Signed({{"profile", {{"profiles", {{"Bob", "Likes cats"}}}}}}),
       [](HungTest&) { return U8(aol::GetProfile(u"Bob")); }, ""},
      {"parental: CanSetParentalControls", Signed({{"parental", {{"text", "Set Parental Controls"}}}}),
       [](HungTest&) { return std::string(aol::CanSetParentalControls() ? "yes" : "no"); }, "no"},
      {"people: ChatRoomCount", Signed(), [](HungTest&) { return std::to_string(aol::ChatRoomCount()); }, "0"},
      {"people: RoomNamesToList", Signed(),
       [](HungTest& t) {
         platform::Window box = t.OwnList();
         aol::RoomNamesToList(box, true);
         return std::to_string(platform::Send(box, LB_GETCOUNT));
       },
       "0"},
      {"people: TickRoomMember", Signed(),
       [](HungTest&) {
         aol::TickRoomMember(1);
         return std::string("returned");
       },
       "returned"},
  };
  const double bound = TestBounds().send;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.family);
    Setup(r.scenario);
    const std::string answering = r.run(*this);  // what it gives while the client answers
    Setup(r.scenario);
    Hang();
    std::string got;
    const double first = Seconds([&] { got = r.run(*this); });
    EXPECT_EQ(got, r.failed);
    EXPECT_LT(first, bound + 0.4) << "one send bound, not one per message or wait";
    // Still hung: the next call fails at once, after one WM_NULL check per send.
    const double again = Seconds([&] { got = r.run(*this); });
    EXPECT_EQ(got, r.failed);
    EXPECT_LT(again, 0.4);
    Unhang();
    // The client answers again: the next operation works as before.
    Setup(r.scenario);
    EXPECT_EQ(r.run(*this), answering);
  }
}

// Polls until `done` holds, for at most `seconds`: not a platform wait, which
// ends at once while the platform still counts the client just woken as hung.
bool Within(double seconds, const std::function<bool()>& done) {
  const double end = platform::Monotonic() + seconds;
  for (;;) {
    platform::DoEvents();
    if (done()) return true;
    if (platform::Monotonic() > end) return false;
    platform::WaitForEvents(0.02);
  }
}

// How many windows of these captions the client shows (AOL Child windows
// and top-level ones).
int CountShown(Sim& sim, const std::vector<std::string>& captions) {
  int n = 0;
  std::vector<json> todo = sim.Windows();
  while (!todo.empty()) {
    json w = todo.back();
    todo.pop_back();
    const std::string cls = w.value("class", ""), caption = w.value("caption", "");
    if ((cls == "AOL Child" || cls == "#32770" || cls == "_AOL_Modal") &&
        std::find(captions.begin(), captions.end(), caption) != captions.end())
      ++n;
    for (const json& c : w.value("children", json::array())) todo.push_back(c);
  }
  return n;
}

// Whether the client shows a window of one of these captions.
bool Shows(Sim& sim, const std::vector<std::string>& captions) { return CountShown(sim, captions) > 0; }

// The client hangs at one step of an operation: as the operation's window
// is being made (before its children), as its text is about to be set (the
// window complete), or right after the click that sends. Every wait the
// operation is in at that moment, sends or not, notices: the operation
// returns within one send bound and a second of the hang beginning (the
// window bound is longer, so a wait that only ran out would show), and once
// the client wakes nothing the operation opened is left open.
TEST_F(HungTest, AHangAtAnyStepEndsTheOperationWithinABoundAndLeavesNothingOpen) {
  struct Row {
    const char* family;
    const char* step;
    json hangAt;
    std::function<void()> run;
    std::vector<std::string> opened;  // captions of what the operation opens
    bool asksToKeep = false;  // a mail already filled in: closing it, the client asks whether to keep it
  };
  const json im = {{"owner", "Send Instant Message"}};
  auto at = [](json where, json more) {
    for (auto& [k, v] : more.items()) where[k] = v;
    return where;
  };
  const std::vector<std::string> imWindows = {"Send Instant Message", "America Online"};
  const std::vector<std::string> profileWindows = {"Get a Member's Profile", "Member Profile", "America Online"};
  const auto sendIm = [] { aol::SendIM(u"$IM_OFF", u"krabe!"); };
  const auto available = [] { aol::IMAvailable(u"Bob"); };
  const auto profile = [] { aol::GetProfile(u"Bob"); };
  const std::vector<std::string> mailWindows = {"Write Mail", "America Online"};
  const auto sendMail = [] { aol::SendMail(u"Bob", u"Hello", u"Hi"); };
  const json mail = {{"owner", "Write Mail"}};
  const std::vector<std::string> memberWindows = {"Bob"};
  const auto tick = [] { aol::TickRoomMember(1); };
  const json member = {{"owner", "Bob"}, {"class", "_AOL_Checkbox"}};
  const Row rows[] = {
      {"SendIM", "window opened", {{"window", "Send Instant Message"}}, sendIm, imWindows},
      {"SendIM", "text set", at(im, {{"msg", "WM_SETTEXT"}, {"class", "RICHCNTL"}}), sendIm, imWindows},
      {"SendIM", "click sent", at(im, {{"msg", "WM_LBUTTONUP"}, {"class", "_AOL_Icon"}, {"when", "after"}}), sendIm,
       imWindows},
      {"IMAvailable", "window opened", {{"window", "Send Instant Message"}}, available, imWindows},
      {"IMAvailable", "click sent", at(im, {{"msg", "WM_LBUTTONUP"}, {"class", "_AOL_Icon"}, {"when", "after"}}),
       available, imWindows},
      {"GetProfile", "window opened", {{"window", "Get a Member's Profile"}}, profile, profileWindows},
      {"GetProfile", "text set",
       {{"owner", "Get a Member's Profile"}, {"msg", "WM_SETTEXT"}, {"class", "_AOL_Edit"}}, profile, profileWindows},
      {"GetProfile", "click sent",
       {{"owner", "Get a Member's Profile"}, {"msg", "WM_LBUTTONUP"}, {"class", "_AOL_Icon"}, {"when", "after"}},
       profile, profileWindows},
      {"SendMail", "window opened", {{"window", "Write Mail"}}, sendMail, mailWindows},
      {"SendMail", "text set", at(mail, {{"msg", "WM_SETTEXT"}, {"class", "_AOL_Edit"}}), sendMail, mailWindows, true},
      {"SendMail", "click sent", at(mail, {{"msg", "WM_LBUTTONUP"}, {"class", "_AOL_Icon"}, {"when", "after"}}),
       sendMail, mailWindows},
      // Known by its children alone, the member window is the operation's
      // once it is complete: the hang comes right after the double click
      // that opens it.
      {"TickRoomMember", "window opened",
       {{"msg", "WM_LBUTTONDBLCLK"}, {"class", "_AOL_Listbox"}, {"when", "after"}}, tick, memberWindows},
      {"TickRoomMember", "click on its way", at(member, {{"msg", "WM_LBUTTONDOWN"}}), tick, memberWindows},
      {"TickRoomMember", "click sent", at(member, {{"msg", "WM_LBUTTONUP"}, {"when", "after"}}), tick, memberWindows},
  };
  platform::Bounds().window = 2.5;  // a wait that merely ran out would take this long
  platform::Bounds().text = 2.5;
  const double bound = TestBounds().send + 1.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.family) + ", hung at: " + r.step);
    Setup(Signed({{"faults", {{"hangAt", r.hangAt}}},
                  {"profile", {{"profiles", {{"Bob", "Likes cats"}}}}},
                  {"mail", {{"known", {"Bob"}}}},
                  {"member", json::object()},
                  {"room", {{"name", "Lobby"}, {"people", {"Zarmo", "Bob", "Kim"}}}}}));
    const double took = Seconds(r.run);
    EXPECT_TRUE(corvix::testing::HangCame(*sim_)) << "the hang never came";
    EXPECT_LT(took, bound);
    Unhang();
    if (r.asksToKeep) {
      // The client, awake, asks about the mail it holds; the user answers.
      platform::Window no = 0;
      ASSERT_TRUE(Within(3.0, [&] {
        return (no = platform::FindChildCaption(aol::FindAolBox(), 0, u"Button", u"&No")) != 0;
      }));
      aol::ClickButton(no);
    }
    EXPECT_TRUE(Within(3.0, [&] { return !Shows(*sim_, r.opened); }))
        << sim_->Windows().dump();
  }
}

// A pop-up menu of the client's showing.
bool MenuShown() {
  for (platform::Window m = platform::FindTopAfter(0, u"#32768"); m != 0; m = platform::FindTopAfter(m, u"#32768"))
    if (platform::IsVisible(m)) return true;
  return false;
}

// The toolbar pop-up menus and the windows of the account operations, the
// client hanging at each of their steps: the operation gives its failure
// value within one send bound and a second of the hang beginning, and once
// the client wakes nothing it started is left open (a menu its click opens
// late is pressed Escape, a window it asked for is closed as it comes, a
// half-set "Mail Preferences" is cancelled) and no setting has changed. On
// the instant client, and on a slow one (the menus and windows come tens of
// milliseconds after their click, so after the wake) with the user's own
// windows open, which are left alone.
TEST_F(HungTest, AHangAtAnAccountOperationsStepLeavesNoMenuOrWindowOpenAndNoSettingChanged) {
  struct Row {
    const char* operation;
    const char* step;
    json hangAt;
    std::function<std::string()> run;  // the operation's result, as text
    std::string failed;
    std::vector<std::string> opened;  // captions of what the operation opens
    bool clickOnly = false;           // hung at the toolbar click: no menu item may be chosen
    double lead = 0;                  // the most the operation spends before the hang (a pause of 0)
  };
  auto toolbarClick = [](int icon) {
    return json{{"msg", "WM_LBUTTONDOWN"}, {"class", "_AOL_Icon"}, {"owner", "America Online"},
                {"index", icon},         {"posted", true}};
  };
  const auto menu = [] { return aol::ToolbarMenuRun(aol::ToolbarMenu::Menu3Down2) ? "picked" : "none"; };
  const auto profile = [] { return U8(aol::GetProfile(u"Bob")); };
  const auto prefs = [] {
    aol::SetMailPreferences();
    return std::string();
  };
  const auto parental = [] { return std::string(aol::CanSetParentalControls() ? "yes" : "no"); };
  const auto alive = [] {
    std::u16string name = u"Bob";
    return std::string(aol::ScreenNameAlive(name) ? "alive" : "unknown");
  };
  const std::vector<std::string> profileWindows = {"Get a Member's Profile", "Member Profile", "America Online"};
  const std::vector<std::string> prefsWindows = {"Preferences", "Mail Preferences"};
  const std::vector<std::string> parentalWindows = {"Parental Controls", "Parental Controls Settings"};
  const std::vector<std::string> mailWindows = {"Write Mail", "Error", "America Online"};
  const Row rows[] = {
      {"ToolbarMenuRun", "toolbar click", toolbarClick(3), menu, "none", {}, true},
      {"GetProfile", "toolbar click", toolbarClick(10), profile, "", profileWindows, true},
      {"GetProfile", "profile made", {{"window", "Member Profile"}}, profile, "", profileWindows},
      {"SetMailPreferences", "toolbar click", toolbarClick(6), prefs, "", prefsWindows, true},
      {"SetMailPreferences", "its icon clicked",
       {{"msg", "WM_LBUTTONUP"}, {"class", "_AOL_Icon"}, {"owner", "Preferences"}, {"index", 3}, {"when", "after"}},
       prefs, "", prefsWindows},
      {"SetMailPreferences", "while it is made", {{"window", "Mail Preferences"}}, prefs, "", prefsWindows},
      {"SetMailPreferences", "first check box",
       {{"msg", "BM_SETCHECK"}, {"owner", "Mail Preferences"}, {"index", 1}}, prefs, "", prefsWindows},
      {"CanSetParentalControls", "while it is made", {{"window", "Parental Controls"}}, parental, "no",
       parentalWindows},
      {"CanSetParentalControls", "its icon clicked",
       {{"msg", "WM_LBUTTONDOWN"}, {"class", "_AOL_Icon"}, {"owner", "Parental Controls"}, {"posted", true}},
       parental, "no", parentalWindows, false, 0.5},
      {"CanSetParentalControls", "modal made", {{"window", "Parental Controls Settings"}}, parental, "no",
       parentalWindows, false, 0.5},
      {"ScreenNameAlive", "toolbar click", toolbarClick(2), alive, "unknown", mailWindows},
      {"ScreenNameAlive", "Error made", {{"window", "Error"}}, alive, "unknown", mailWindows, false, 0.5},
      // The answer is read by then; the client's question about the probe
      // mail is answered "&No" once the client wakes.
      {"ScreenNameAlive", "its question answered",
       {{"msg", "WM_KEYDOWN"}, {"class", "Button"}, {"owner", "America Online"}}, alive, "alive", mailWindows, false,
       1.0},
  };
  platform::Bounds().window = 2.5;  // a wait that merely ran out would take this long
  platform::Bounds().text = 2.5;
  platform::Bounds().popupMenu = 2.5;
  const double bound = TestBounds().send + 1.0;
  const corvix::testing::ClientProfile* profiles[] = {&corvix::testing::Profiles()[0],
                                                      &corvix::testing::Profiles()[2]};
  for (const corvix::testing::ClientProfile* p : profiles) {
    corvix::testing::SetCurrentProfile(p);
    for (const Row& r : rows) {
      SCOPED_TRACE(p->name + ": " + r.operation + ", hung at: " + r.step);
      Setup(corvix::testing::Live(Signed({{"faults", {{"hangAt", r.hangAt}}},
                                          {"profile", {{"profiles", {{"Bob", "Likes cats"}}}}},
                                          {"mail", {{"known", {"Bob"}}}},
                                          {"prefs", json::object()},
                                          {"parental", json::object()}})));
      corvix::testing::UserWindows user;
      user.Snap(*sim_);
      const int before = CountShown(*sim_, r.opened);
      std::string got;
      const double took = Seconds([&] { got = r.run(); });
      EXPECT_TRUE(corvix::testing::HangCame(*sim_)) << "the hang never came";
      EXPECT_EQ(got, r.failed);
      EXPECT_LT(took, bound + r.lead);
      Unhang();
      // Awake, the client handles what it was sent and posted; what that
      // opens is dismissed as it comes, and the watches end.
      EXPECT_TRUE(Within(4.0, [&] {
        return aol::LateWindowsWatched() == 0 && !MenuShown() && CountShown(*sim_, r.opened) == before;
      })) << sim_->Windows().dump();
      platform::WaitForEvents(0.1);
      EXPECT_FALSE(MenuShown());
      EXPECT_EQ(CountShown(*sim_, r.opened), before);
      EXPECT_TRUE(sim_->Events({{"event", "prefs.saved"}}).empty()) << "a setting changed";
      if (r.clickOnly) {
        EXPECT_TRUE(sim_->Events({{"event", "menus.chosen"}}).empty());
        EXPECT_EQ(sim_->Events({{"event", "menus.popup"}}).size(), sim_->Events({{"event", "menus.cancelled"}}).size());
      }
      user.Check();
    }
  }
  corvix::testing::SetCurrentProfile(nullptr);
}

TEST_F(HungTest, ChatSendAfterTheHangLeavesNoLineAndNoWindowBehind) {
  // What the client handles once it wakes is at most the text put into the
  // input line: the Enter behind it was never sent, so nothing is posted,
  // and no click reached the toolbar, so no window or menu opens later.
  Setup(Signed());
  Hang();
  EXPECT_FALSE(aol::TryChatSend(u"lost"));
  EXPECT_FALSE(aol::ToolbarMenuRun(aol::ToolbarMenu::MemberProfile));
  std::u16string name = u"Bob";
  EXPECT_FALSE(aol::ScreenNameAlive(name));
  Unhang();
  platform::WaitForEvents(0.1);
  EXPECT_TRUE(sim_->Transcript().empty());
  EXPECT_TRUE(sim_->Events({{"event", {"chat", "menus.popup", "click"}}}).empty());
  EXPECT_TRUE(sim_->Messages({{"msg", "WM_CHAR"}}).empty());
}

TEST_F(HungTest, ChatRoomCountNoLongerWaitsOutASixSecondFreezeTwice) {
  Setup(Signed());
  EXPECT_EQ(aol::ChatRoomCount(), 4);
  Hang(6000);
  std::int32_t n = -1;
  EXPECT_LT(Seconds([&] { n = aol::ChatRoomCount(); }), TestBounds().send + 0.3);
  EXPECT_EQ(n, 0);
  EXPECT_LT(Seconds([&] { n = aol::ChatRoomCount(); }), 0.3);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(platform::ClientHung());
  Unhang();  // the freeze ends early
  EXPECT_FALSE(platform::ClientHung());
  EXPECT_EQ(aol::ChatRoomCount(), 4);
}

TEST_F(HungTest, ListsReportingAbsurdCountsAreReadOnlyAsFarAsTheyGo) {
  const json scenario = Signed({{"faults", {{"counts", {{{"class", "_AOL_Listbox"}, {"count", 2147483647}}}}}},
                                {"people", {{"entries", {{{"name", "Bob"}}, {{"self", true}}, {{"name", "Kim"}}}}}}});
  Setup(scenario);
  EXPECT_EQ(aol::ChatRoomCount(), 2147483647);  // the client's word, handed on

  platform::Window box = OwnList();
  EXPECT_LT(Seconds([&] { aol::RoomNamesToList(box, true); }), 1.0);
  std::vector<std::string> names;
  for (LRESULT i = 0, n = platform::Send(box, LB_GETCOUNT); i < n; ++i)
    names.push_back(U8(platform::ReadListItem(box, static_cast<platform::WParam>(i), LB_GETTEXTLEN, LB_GETTEXT)));
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Zarmo", "Kim"}));
  // The walk asked for item data only as far as the list holds items, and
  // the first one past them.
  EXPECT_EQ(sim_->Messages({{"msg", "LB_GETITEMDATA"}}).size(), 4u);

  sim_->ClearLog();
  EXPECT_LT(Seconds([] { aol::TickRoomMemberByName(u"nobody"); }), 1.0);
  EXPECT_EQ(sim_->Messages({{"msg", "LB_GETITEMDATA"}}).size(), 4u);
  EXPECT_TRUE(sim_->Messages({{"msg", {"LB_SETCURSEL", "WM_LBUTTONDBLCLK"}}}).empty());
}

// With a client of its own (the suite's shares the desktop with it only
// after the suite has ended).
TEST(ClientGone, ChatSendLinesStopsWhenTheClientEndsOrTheRoomCloses) {
  struct Case {
    const char* name;
    std::function<void(Sim&)> midway;  // at the third pause
  } cases[] = {
      {"client killed",
       [](Sim& s) {
         HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, s.Pid());
         TerminateProcess(p, 1);
         WaitForSingleObject(p, 3000);
         CloseHandle(p);
       }},
      {"room closed", [](Sim& s) { s.Command("room", {{"open", false}}); }},
  };
  std::u16string text;
  for (int i = 1; i <= 40; ++i) text += u"line number " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(Signed());
    int pauses = 0;
    const double t0 = platform::Monotonic();
    aol::ChatSendLines(text, [&](std::int32_t) {
      if (++pauses == 3) c.midway(sim);
    });
    const double took = platform::Monotonic() - t0;
    // The three lines before the break were each followed by their pause,
    // the fourth found nowhere to go: no pause for the 37 lines left.
    EXPECT_EQ(pauses, 3);
    EXPECT_LT(took, 2.0);
  }
}

// ---------------------------------------------------------------- Corvix Idle

using corvix::app::Form1;

std::u16string IdleLine(int mins) {
  return u" \u00B7\u2022Idle for: 0 day(s) - 0 hour(s) - " + std::u16string(1, static_cast<char16_t>(u'0' + mins)) +
         u" min(s)";
}

TEST(HungIdle, CorvixIdleClosesWithinSecondsWithTheClientHungAndDropsItsClosingLines) {
  Sim sim(Signed());
  corvix::testing::Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  sim.Command("faults.hang");
  const double t0 = platform::Monotonic();
  idle.Close();
  const long code = idle.WaitExit(8000);
  const double took = platform::Monotonic() - t0;
  sim.Command("faults.unhang");
  EXPECT_EQ(code, 0);
  EXPECT_LT(took, platform::WaitBounds{}.send + 2.0) << "one send bound and no pauses";
  // The client, awake again, shows the three banners and nothing of the closing.
  platform::WaitForEvents(0.2);
  EXPECT_EQ(corvix::testing::Lines(sim).size(), 3u);
}

TEST(HungIdle, ImsOffThenImsOnClickedQuicklyRunInTurnSoTheLastChoiceStands) {
  Sim sim(Signed());
  corvix::testing::Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  sim.ClearLog();
  idle.Menu(Form1::kImsOff);
  idle.Menu(Form1::kImsOn);  // arrives while "Ims Off" waits for the client's windows
  ASSERT_TRUE(corvix::testing::Eventually([&] { return sim.Events({{"event", "im.switch"}}).size() >= 2; }, 8.0));
  std::vector<std::string> order;
  for (const json& e : sim.Events({{"event", {"keyword", "im.switch"}}}))
    order.push_back(e["event"] == "keyword" ? e.value("text", "") : (e.value("on", false) ? "on" : "off"));
  EXPECT_EQ(order, (std::vector<std::string>{"aol://9293:$IM_OFF", "off", "aol://9293:$IM_ON", "on"}));
}

TEST(HungIdle, TwoTicksAfterAFreezeEachPostBothLinesInTurn) {
  Sim sim(Signed());
  corvix::testing::Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  idle.Click(Form1::kCommand1);
  corvix::testing::WaitLines(sim, 4);
  // The client freezes (shorter than one send bound, so the lines get
  // through) while two ticks come due: the second runs inside the first's
  // pause, and must wait for the first to finish.
  sim.Command("faults.hang", {{"ms", 1000}});
  idle.Tick();
  idle.Tick();
  // The channel answers nothing else while the client is hung.
  corvix::testing::Eventually([&] { return !sim.Command("faults.state").value("hung", true); }, 3.0);
  auto lines = corvix::testing::WaitLines(sim, 8, 10.0);
  ASSERT_EQ(lines.size(), 8u);
  const std::u16string reason = u"(_.\u00B7\u00B4\u00AF)Corvix Idle Reason:  reason idle?";
  EXPECT_EQ(lines[4], U8(Faded(reason, expected::kBlackBlueBlack)));
  EXPECT_EQ(lines[5], U8(IdleLine(1)));
  EXPECT_EQ(lines[6], U8(Faded(reason, expected::kBlackBlueBlack)));
  EXPECT_EQ(lines[7], U8(IdleLine(2)));
}

TEST(HungIdle, TheLinkPosterIgnoresClicksOnceClosingHasBegun) {
  Sim sim(Signed());
  corvix::testing::Idle idle(sim);
  ASSERT_NE(idle.form(), nullptr);
  idle.Menu(Form1::kLinker);
  corvix::testing::WaitLines(sim, 4);
  HWND linker = FindWindowW(corvix::app::Form88::kClassName, nullptr);
  ASSERT_NE(linker, nullptr);
  HWND send = FindWindowExW(linker, nullptr, L"Button", L"Send");
  idle.Close();
  // Clicked during the closing sequence's pauses.
  PostMessageW(linker, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(send), BN_CLICKED), reinterpret_cast<LPARAM>(send));
  EXPECT_EQ(idle.WaitExit(), 0);
  auto lines = corvix::testing::Lines(sim);
  ASSERT_EQ(lines.size(), 7u);  // three banners, the link poster's, three closing lines
  for (const std::string& l : lines) EXPECT_EQ(l.find("< a href=>"), std::string::npos) << l;
}

}  // namespace
