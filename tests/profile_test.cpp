// Member profiles, mail preferences and parental controls against the
// simulated client in its own process: what each operation sends, in order,
// what it returns, what it leaves open, and that every wait and click loop
// ends at its bound with the windows it opened closed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "aol/core.h"
#include "aol/profile.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "tests/helpers.h"
#include "tests/profiles.h"
#include "tests/sim_log.h"

namespace {

using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;

using corvix::testing::U8;

json Scenario(const char* kind, json entry) {
  json s = {{"user", "Zarmo"}, {"menus", json::object()}};
  s[kind] = std::move(entry);
  return s;
}

// The messages that drive the client's windows (the pop-up menu's keys
// left out), one line each: "owner/class#index MSG argument[ posted]".
std::vector<std::string> Sequence(corvix::sim::Client& sim, std::set<std::string> only = {}) {
  corvix::testing::LineFormat f;
  f.messages = {"WM_SETTEXT", "WM_CHAR", "WM_LBUTTONDOWN", "WM_LBUTTONUP",
                "WM_KEYDOWN", "WM_KEYUP", "WM_CLOSE", "BM_SETCHECK"};
  if (!only.empty()) {
    std::set<std::string> both;
    for (const std::string& m : only)
      if (f.messages.count(m)) both.insert(m);
    f.messages = both;
  }
  f.skipClasses = {"#32768"};
  f.markLParam = true;
  return corvix::testing::MessageLines(sim, f);
}

std::vector<std::string> Closed(corvix::sim::Client& sim) {
  std::vector<std::string> out;
  for (const json& e : sim.Events({{"event", "close"}})) out.push_back(e.value("caption", ""));
  return out;
}

bool HasWindow(corvix::sim::Client& sim, const std::string& caption) {
  return corvix::testing::AnyWindow(
      sim, [&](const json& w) { return w.value("caption", "") == caption && w.value("class", "") != "_AOL_Static"; });
}

// Polls the sim (bounded) until `done` holds: posted closes take a turn of
// its message loop.
using corvix::testing::Eventually;

// Short bounds, and a clock that runs ten times faster, so that the
// one-second pauses of the click loops take a tenth of a second.
class Account : public corvix::testing::Profiled {
 protected:
  void SetUp() override {
    Profiled::SetUp();
    platform::Bounds().window = 3.0;
    platform::Bounds().popupMenu = 2.0;
    const double base = platform::Clock(), start = platform::Monotonic();
    platform::SetClockForTest([base, start] { return base + (platform::Monotonic() - start) * 10.0; });
  }
  void TearDown() override {
    Profiled::TearDown();
    platform::SetClockForTest(nullptr);
  }
  static void TearDownTestSuite() { sim_.reset(); }
  // The simulated client (one process for the suite), set up for this test
  // as the profile plays it.
  corvix::sim::Sim& Start(const json& scenario = json::object()) {
    if (!sim_) sim_ = std::make_unique<corvix::sim::Sim>();
    SetupLive(*sim_, scenario);
    return *sim_;
  }
  void Setup(corvix::sim::Client& sim, const json& scenario) { SetupLive(sim, scenario); }
  corvix::testing::BoundsGuard bounds_;  // Bounds() as they were before the test
  static std::unique_ptr<corvix::sim::Sim> sim_;
};
std::unique_ptr<corvix::sim::Sim> Account::sim_;
CORVIX_PROFILES(Account);

// ---- GetProfile

TEST_P(Account, GetProfileReadsTheViewAndClosesBothWindows) {
  corvix::sim::Sim& sim = Start(Scenario("profile", {{"profiles", {{"Bob", "Name: Bob\r\nHobbies: chess"}}},
                                            {"openDelayMs", 150},
                                            {"answerDelayMs", 150}}));
  EXPECT_EQ(aol::GetProfile(u"bob"), u"Name: Bob\r\nHobbies: chess");
  EXPECT_TRUE(Eventually([&] { return Closed(sim).size() == 2; }));
  EXPECT_EQ(Closed(sim), (std::vector<std::string>{"Member Profile", "Get a Member's Profile"}));
  EXPECT_EQ(Sequence(sim), (std::vector<std::string>{
                               "America Online/_AOL_Icon#10 WM_LBUTTONDOWN 0 posted",
                               "America Online/_AOL_Icon#10 WM_LBUTTONUP 0 posted",
                               "Get a Member's Profile/_AOL_Edit#1 WM_SETTEXT bob",
                               "Get a Member's Profile/_AOL_Icon#1 WM_LBUTTONDOWN 0",
                               "Get a Member's Profile/_AOL_Icon#1 WM_LBUTTONUP 0",
                               "Member Profile/AOL Child#1 WM_CLOSE 0 posted",
                               // First of the client's windows again once the profile is gone.
                               "Get a Member's Profile/AOL Child#1 WM_CLOSE 0 posted",
                           }));
}

TEST_P(Account, GetProfileGivesTheTextOfTheTurnTheViewWasFirstFound) {
  // The view is filled only after the operation has found it.
  corvix::sim::Sim& sim = Start(Scenario("profile", {{"profiles", {{"Bob", "late text"}}}, {"fillDelayMs", 800}}));
  EXPECT_EQ(aol::GetProfile(u"Bob"), u"");
  EXPECT_TRUE(Eventually([&] { return Closed(sim).size() == 2; }));
}

TEST_P(Account, GetProfileAnswersTheBoxWithOkAndGivesNoProfile) {
  struct Case {
    const char* what;
    json entry;
    bool profileLeftOpen;
  } cases[] = {
      {"unknown name", {{"profiles", {{"Bob", "x"}}}}, false},
      // The box and the profile window in the same turn: the box wins and
      // the profile window stays.
      {"box and profile together", {{"profiles", {{"Carl", "x"}}}, {"both", {"Carl"}}}, true},
  };
  corvix::sim::Sim& sim = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Setup(sim, Scenario("profile", c.entry));
    EXPECT_EQ(aol::GetProfile(u"Carl"), aol::kNoProfile);
    json box = sim.Events({{"event", "box"}});
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0]["answer"], "OK");
    EXPECT_TRUE(Eventually([&] { return !HasWindow(sim, "Get a Member's Profile"); }));
    EXPECT_EQ(HasWindow(sim, "Member Profile"), c.profileLeftOpen);
    EXPECT_EQ(Closed(sim), (std::vector<std::string>{"Get a Member's Profile"}));
    std::vector<std::string> keys = Sequence(sim, {"WM_KEYDOWN", "WM_KEYUP"});
    EXPECT_EQ(keys, (std::vector<std::string>{"America Online/Button#1 WM_KEYDOWN 32",
                                              "America Online/Button#1 WM_KEYUP 32"}));
  }
}

TEST_P(Account, GetProfileGivesUpAtTheBoundAndClosesTheSearch) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  corvix::sim::Sim& sim = Start(Scenario("profile", {{"answerDelayMs", 20000}}));
  platform::Bounds().window = 0.4;
  EXPECT_EQ(aol::GetProfile(u"Bob"), u"");
  EXPECT_TRUE(Eventually([&] { return !HasWindow(sim, "Get a Member's Profile"); }));
}

// Alice's profile is open (the user's) and the client answers in 150 ms:
// Bob's profile is returned and closed, Alice's is left as it was.
TEST_P(Account, GetProfileWithAnotherProfileOpenAndASlowClient) {
  json scenario = Scenario("profile", {{"profiles", {{"Bob", "Name: Bob"}, {"Alice", "Name: Alice"}}},
                                       {"openDelayMs", 150},
                                       {"answerDelayMs", 150}});
  scenario["live"] = {{"own", {{{"kind", "profile"}, {"name", "Alice"}, {"text", "Name: Alice"}}}}};
  corvix::sim::Sim& sim = Start(scenario);
  EXPECT_EQ(aol::GetProfile(u"Bob"), u"Name: Bob");
  EXPECT_TRUE(Eventually([&] { return Closed(sim).size() == 2; }));
  EXPECT_EQ(Closed(sim), (std::vector<std::string>{"Member Profile", "Get a Member's Profile"}));
  EXPECT_FALSE(HasWindow(sim, "Member Profile"));  // Bob's (the user's windows are not looked at)
}

// The user opens Carol's profile as the client answers: only the profile of
// the name asked for is read and closed, Carol's is left as it came.
TEST_P(Account, GetProfileTakesOnlyTheProfileOfTheNameAsked) {
  corvix::sim::Sim& sim = Start(Scenario("profile", {{"profiles", {{"Bob", "Name: Bob"}}},
                                                     {"userOpens", {{"name", "Carol"}, {"text", "Name: Carol"}}}}));
  EXPECT_EQ(aol::GetProfile(u"bob"), u"Name: Bob");
  EXPECT_TRUE(Eventually([&] { return Closed(sim).size() == 2; }));
  EXPECT_EQ(Closed(sim), (std::vector<std::string>{"Member Profile", "Get a Member's Profile"}));
  const json shown = sim.Events({{"event", "profile.shown"}});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1]["name"], "Carol");
  EXPECT_TRUE(corvix::testing::AnyWindow(sim, [](const json& w) { return w.value("caption", "") == "Member Profile: Carol"; }));
}

// ---- SetMailPreferences

TEST_P(Account, SetMailPreferencesSetsThreeBoxesAfterClickingUntilTheWindowComes) {
  corvix::sim::Sim& sim = Start(Scenario("prefs", {{"clicks", 3},
                                          {"tabsDelayMs", 150},
                                          {"checks", {true, false, true, false, true, true}}}));
  aol::SetMailPreferences();
  EXPECT_TRUE(Eventually([&] { return !HasWindow(sim, "Preferences"); }));
  EXPECT_EQ(Sequence(sim), (std::vector<std::string>{
                               "America Online/_AOL_Icon#6 WM_LBUTTONDOWN 0 posted",
                               "America Online/_AOL_Icon#6 WM_LBUTTONUP 0 posted",
                               "Preferences/_AOL_Icon#3 WM_LBUTTONDOWN 0",
                               "Preferences/_AOL_Icon#3 WM_LBUTTONUP 0",
                               "Preferences/_AOL_Icon#3 WM_LBUTTONDOWN 0",
                               "Preferences/_AOL_Icon#3 WM_LBUTTONUP 0",
                               "Preferences/_AOL_Icon#3 WM_LBUTTONDOWN 0",
                               "Preferences/_AOL_Icon#3 WM_LBUTTONUP 0",
                               "Mail Preferences/_AOL_Checkbox#1 BM_SETCHECK 0",
                               "Mail Preferences/_AOL_Checkbox#2 BM_SETCHECK -1",
                               "Mail Preferences/_AOL_Checkbox#6 BM_SETCHECK 0",
                               "Mail Preferences/_AOL_Icon#1 WM_LBUTTONDOWN 0",
                               "Mail Preferences/_AOL_Icon#1 WM_LBUTTONUP 0",
                               "Preferences/AOL Child#1 WM_CLOSE 0 posted",
                           }));
  json saved = sim.Events({{"event", "prefs.saved"}});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["checks"], json({false, true, true, false, true, false}));
}

TEST_P(Account, SetMailPreferencesStopsClickingAtTheBoundAndClosesPreferences) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  corvix::sim::Sim& sim = Start(Scenario("prefs", {{"clicks", 99}}));
  platform::Bounds().clickLoop = 3;
  aol::SetMailPreferences();
  EXPECT_EQ(sim.Events({{"event", "prefs.mailclick"}}).size(), 3u);
  EXPECT_TRUE(Sequence(sim, {"BM_SETCHECK"}).empty());
  EXPECT_TRUE(Eventually([&] { return !HasWindow(sim, "Preferences"); }));
}

// ---- CanSetParentalControls

TEST_P(Account, CanSetParentalControlsComparesTheOfferWithoutItsLineBreaks) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"Set Parental Controls\r\n", true},
      {"set parental controls", false},
      {"Set Parental\r\nControls", false},  // the removed break joins the words
      {"Set Parental Controls for this name", false},
  };
  corvix::sim::Sim& sim = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A slow client: the modal comes after the second click and is filled a
    // moment later.
    Setup(sim, Scenario("parental", {{"text", c.text}, {"clicks", 2}, {"fillDelayMs", 100}}));
    EXPECT_EQ(aol::CanSetParentalControls(), c.want);
    EXPECT_TRUE(Eventually([&] { return Closed(sim).size() == 2; }));
    std::vector<std::string> seq = Sequence(sim, {"WM_SETTEXT", "WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_CLOSE"});
    ASSERT_GE(seq.size(), 6u);
    EXPECT_EQ(seq.front(), "America Online/Edit#1 WM_SETTEXT aol://4344:1580.prntcon.12263709.564517913");
    for (std::size_t i = 1; i + 2 < seq.size(); i += 2) {
      EXPECT_EQ(seq[i], "Parental Controls/_AOL_Icon#1 WM_LBUTTONDOWN 0 posted");
      EXPECT_EQ(seq[i + 1], "Parental Controls/_AOL_Icon#1 WM_LBUTTONUP 0 posted");
    }
    EXPECT_EQ(seq[seq.size() - 2], "Parental Controls Settings/_AOL_Modal#1 WM_CLOSE 0 posted");
    EXPECT_EQ(seq.back(), "Parental Controls/AOL Child#1 WM_CLOSE 0 posted");
  }
}

// An unrelated modal is open: it is neither read as the answer nor closed.
TEST_P(Account, CanSetParentalControlsWithAnUnrelatedModalOpen) {
  json scenario = Scenario("parental", {{"clicks", 2}, {"fillDelayMs", 100}});
  scenario["live"] = {{"own",
                       {{{"top", true},
                         {"class", "_AOL_Modal"},
                         {"caption", "Download Manager"},
                         {"children", {{{"class", "_AOL_Static"}, {"text", "3 files waiting"}}}}}}}};
  corvix::sim::Sim& sim = Start(scenario);
  EXPECT_TRUE(aol::CanSetParentalControls());
  EXPECT_TRUE(Eventually([&] { return Closed(sim).size() == 2; }));
  EXPECT_EQ(Closed(sim), (std::vector<std::string>{"Parental Controls Settings", "Parental Controls"}));
}

TEST_P(Account, CanSetParentalControlsIsFalseWhenTheOfferNeverComes) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  corvix::sim::Sim& sim = Start(Scenario("parental", {{"fillDelayMs", -1}}));
  platform::Bounds().clickLoop = 3;
  EXPECT_FALSE(aol::CanSetParentalControls());
  EXPECT_EQ(sim.Events({{"event", "parental.click"}}).size(), 3u);
  EXPECT_TRUE(Eventually([&] { return Closed(sim).size() == 2; }));
  EXPECT_FALSE(HasWindow(sim, "Parental Controls"));
}

// The client answers the clicks only after the click loop has ended: the
// window they asked for is closed as it comes, not left open.
TEST_P(Account, AClickLoopThatEndsBeforeItsWindowComesClosesItAsItComes) {
  if (Profile().slow) GTEST_SKIP() << "the case makes the client slow itself";
  struct Case {
    const char* kind;
    std::function<void()> run;
    const char* opened;  // the window's event
    const char* caption;
  } cases[] = {
      {"parental", [] { EXPECT_FALSE(aol::CanSetParentalControls()); }, "parental.modal", "Parental Controls Settings"},
      {"prefs", aol::SetMailPreferences, "prefs.mail", "Mail Preferences"},
  };
  corvix::sim::Sim& sim = Start();
  platform::Bounds().clickLoop = 3;  // three turns, a tenth of a second each
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Setup(sim, Scenario(c.kind, {{"live", {{"delayMs", 700}}}}));
    c.run();
    EXPECT_TRUE(sim.Events({{"event", c.opened}}).empty()) << "came before the loop ended";
    EXPECT_TRUE(Eventually([&] { return !sim.Events({{"event", c.opened}}).empty(); }, 3.0));
    EXPECT_TRUE(Eventually([&] { return !HasWindow(sim, c.caption) && aol::LateWindowsWatched() == 0; }, 4.0));
    EXPECT_TRUE(sim.Events({{"event", "prefs.saved"}}).empty());
  }
}

}  // namespace
