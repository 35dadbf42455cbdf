// Client commands: the menu bar and the toolbar pop-up menus of the simulated
// client. Under Wine a program cannot read another process's menus (every
// read fails there, though not on Windows), so the menu bar tests host the
// simulated client on a thread of this test program. The pop-up menus are
// driven across processes, as with the real client.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aol/commands.h"
#include "aol/core.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "tests/helpers.h"
#include "tests/profiles.h"
#include "text/utf.h"

namespace {

using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;

json MenuScenario(json menus = json::object()) { return {{"user", "Zarmo"}, {"menus", menus}}; }

// Polls the sim (bounded) until it has logged an event of one of these names.
json WaitForEvent(corvix::sim::Client& sim, const json& names, double seconds = 3.0) {
  json found;
  platform::WaitUntil(
      [&] {
        json ev = sim.Events({{"event", names}});
        if (ev.empty()) return false;
        found = ev[0];
        return true;
      },
      seconds);
  return found;
}

// ---- Menu bar (the sim on a thread of this process: see the top of the file).

struct MenuCase {
  std::u16string text;
  const char* menu;  // nullptr: nothing runs
  const char* item;
};

TEST(RunMenuByText, RunsTheFirstMatchInMenuOrderThenItemOrderAndNothingElse) {
  auto host = corvix::sim::HostInThread(MenuScenario());
  const MenuCase cases[] = {
      // "Spelling PREFS" (second menu, 10th item) comes before "&Preferences"
      // (last menu, 2nd item), and both after items without the text.
      {u"pref", "&Edit", "Spelling PREFS"},
      {u"PREFERENCES", "&Members", "&Preferences"},
      {u"", "&File", "&New"},     // the empty text matches the first item read
      {u"   ", "&File", "&New"},  // so do blanks: the buffer is filled with them
      {u"no such item", nullptr, nullptr},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(corvix::text::ToUtf8(c.text));
    host->ClearLog();
    aol::RunMenuByText(c.text);
    json commands = host->Messages({{"msg", "WM_COMMAND"}});
    json runs = host->Events({{"event", "menu"}});
    if (!c.menu) {
      EXPECT_TRUE(commands.empty()) << commands.dump();
      continue;
    }
    ASSERT_EQ(commands.size(), 1u) << commands.dump();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["menu"], c.menu);
    EXPECT_EQ(runs[0]["item"], c.item);
    EXPECT_EQ(commands[0]["class"], "AOL Frame25");
    EXPECT_EQ(commands[0]["wParam"], runs[0]["id"]);
    EXPECT_EQ(commands[0]["lParam"], 0);
  }
}

struct IndexCase {
  int menu, item;
  const char* menuText;  // nullptr: outside the menu bar, nothing is sent
  const char* itemText;
};

TEST(RunMenuByIndex, SendsTheItemsCommandAndNothingForPositionsOutsideTheBar) {
  auto host = corvix::sim::HostInThread(MenuScenario());
  const IndexCase cases[] = {
      {0, 0, "&File", "&New"},
      {1, 9, "&Edit", "Spelling PREFS"},
      {5, 1, "&Members", "&Preferences"},
      {0, 8, nullptr, nullptr},  // File has 8 items
      {6, 0, nullptr, nullptr},  // the bar has 6 menus
      {-1, 0, nullptr, nullptr},
      {0, -1, nullptr, nullptr},
      {99, 99, nullptr, nullptr},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.menu) + "," + std::to_string(c.item));
    host->ClearLog();
    aol::RunMenuByIndex(c.menu, c.item);
    json commands = host->Messages({{"msg", "WM_COMMAND"}});
    if (!c.menuText) {
      EXPECT_TRUE(commands.empty()) << commands.dump();
      continue;
    }
    json runs = host->Events({{"event", "menu"}});
    ASSERT_EQ(commands.size(), 1u) << commands.dump();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["menu"], c.menuText);
    EXPECT_EQ(runs[0]["item"], c.itemText);
    EXPECT_EQ(commands[0]["wParam"], runs[0]["id"]);
    EXPECT_EQ(commands[0]["lParam"], 0);
  }
}

// ---- Toolbar pop-up menus (the sim as its own process).

// Under Wine another program's late pointer events can move the cursor that
// the platform reports (the sim starting, its menu closing), so the position
// is compared right before and right after each pick.
class ToolbarMenus : public corvix::testing::Profiled {
 protected:
  static void TearDownTestSuite() { sim_.reset(); }
  // The simulated client (one process for the suite), set up for this test
  // as the profile plays it.
  corvix::sim::Sim& Start(const json& scenario) {
    if (!sim_) sim_ = std::make_unique<corvix::sim::Sim>();
    SetupLive(*sim_, scenario);
    return *sim_;
  }
  static std::unique_ptr<corvix::sim::Sim> sim_;
  template <typename F>
  void ExpectCursorKept(F pick) {
    // Set until the platform reports it: just after the sim starts, a late
    // pointer event of its own can still undo the move.
    platform::WaitUntil([] {
      const platform::Point p = platform::CursorPos();
      if (p.x == 123 && p.y == 234) return true;
      platform::SetCursor({123, 234});
      return false;
    }, 2.0, false);
    const platform::Point before = platform::CursorPos();
    pick();
    const platform::Point after = platform::CursorPos();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
  }
  corvix::testing::BoundsGuard bounds_;  // Bounds() as they were before the test
};

std::unique_ptr<corvix::sim::Sim> ToolbarMenus::sim_;
CORVIX_PROFILES(ToolbarMenus);

// "KEY wParam" for every key message posted to the pop-up menu, in order.
std::vector<std::string> MenuKeys(corvix::sim::Client& sim) {
  std::vector<std::string> out;
  for (const json& e : sim.Messages({{"class", "#32768"}, {"msg", {"WM_KEYDOWN", "WM_KEYUP"}}})) {
    EXPECT_TRUE(e.value("posted", false)) << e.dump();
    EXPECT_EQ(e.value("lParam", -1), 0) << e.dump();
    out.push_back(e.value("msg", "") + " " + std::to_string(e.value("wParam", 0LL)));
  }
  return out;
}

TEST_P(ToolbarMenus, UpRightPostsUpRightReturnToTheMenuOfTheThirdIcon) {
  // Two glyphs ahead of the icons: the third child of the toolbar is not its
  // third icon.
  corvix::sim::Sim& sim = Start(MenuScenario({{"glyphs", 2}}));
  HWND toolbar = reinterpret_cast<HWND>(aol::FindToolbar());
  HWND third = FindWindowExA(toolbar, FindWindowExA(toolbar, FindWindowExA(toolbar, nullptr, nullptr, nullptr),
                                                    nullptr, nullptr),
                             nullptr, nullptr);
  ASSERT_NE(reinterpret_cast<platform::Window>(third), aol::ToolbarIcon(3));

  ExpectCursorKept(aol::ToolbarMenu3UpRight);
  json chosen = WaitForEvent(sim, {"menus.chosen", "menus.cancelled"});
  ASSERT_FALSE(chosen.is_null());
  EXPECT_EQ(chosen["event"], "menus.chosen");
  EXPECT_EQ(chosen["icon"], 3);
  EXPECT_EQ(chosen["submenu"], "Mail Extras");
  EXPECT_EQ(chosen["item"], "Mail Controls");

  json clicks = sim.Messages({{"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP"}}});
  ASSERT_EQ(clicks.size(), 2u) << clicks.dump();
  EXPECT_EQ(clicks[0]["msg"], "WM_LBUTTONDOWN");
  EXPECT_EQ(clicks[1]["msg"], "WM_LBUTTONUP");
  for (const json& c : clicks) {
    EXPECT_EQ(c["class"], "_AOL_Icon");
    EXPECT_EQ(c["index"], 3);
    EXPECT_EQ(c["caption"], "Mail Center");
    EXPECT_EQ(c["posted"], true);
    EXPECT_EQ(c["wParam"], 0);
    EXPECT_EQ(c["lParam"], 0);
  }
  EXPECT_EQ(MenuKeys(sim), (std::vector<std::string>{"WM_KEYDOWN 38", "WM_KEYUP 38", "WM_KEYDOWN 39", "WM_KEYUP 39",
                                                     "WM_KEYDOWN 13", "WM_KEYUP 13"}));
}

struct PickCase {
  const char* name;
  std::function<void()> run;
  int icon;
  const char* item;
  std::vector<std::string> keys;  // before Return
};

TEST_P(ToolbarMenus, EachInstanceChoosesItsItem) {
  corvix::sim::Sim& sim = Start(MenuScenario());
  auto down = [](int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "40"); };
  const PickCase cases[] = {
      {"3Down5", aol::ToolbarMenu3Down5, 3, "Address Book", down(5)},
      {"3Down4", aol::ToolbarMenu3Down4, 3, "Sent Mail", down(4)},
      {"3Down2", aol::ToolbarMenu3Down2, 3, "Write Mail", down(2)},
      // Up from no selection wraps to the last item: twice is the last but one.
      {"profile", [] { EXPECT_TRUE(aol::ToolbarMenuRun(aol::ToolbarMenu::MemberProfile)); }, 10,
       "Get a Member's Profile", {"38", "38"}},
      {"preferences", [] { EXPECT_TRUE(aol::ToolbarMenuRun(aol::ToolbarMenu::MailPreferences)); }, 6, "Preferences",
       down(3)},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ClearLog();
    ExpectCursorKept(c.run);
    json chosen = WaitForEvent(sim, {"menus.chosen", "menus.cancelled"});
    ASSERT_FALSE(chosen.is_null());
    EXPECT_EQ(chosen["icon"], c.icon);
    EXPECT_EQ(chosen["item"], c.item);
    std::vector<std::string> want;
    for (const std::string& k : c.keys) {
      want.push_back("WM_KEYDOWN " + k);
      want.push_back("WM_KEYUP " + k);
    }
    want.push_back("WM_KEYDOWN 13");
    want.push_back("WM_KEYUP 13");
    EXPECT_EQ(MenuKeys(sim), want);
  }
}

TEST_P(ToolbarMenus, AnIconWithoutAMenuEndsTheWaitAtItsBound) {
  corvix::sim::Sim& sim = Start(MenuScenario());
  platform::Bounds().popupMenu = 0.3;
  double took = 0;
  ExpectCursorKept([&] {
    const double start = platform::Monotonic();
    EXPECT_FALSE(aol::ToolbarMenuPick(1, {VK_DOWN}));
    took = platform::Monotonic() - start;
  });
  EXPECT_GE(took, 0.25);
  EXPECT_LT(took, 2.0);
  json clicks = sim.Messages({{"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP"}}});
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0]["index"], 1);
  EXPECT_TRUE(sim.Messages({{"msg", {"WM_KEYDOWN", "WM_KEYUP"}}}).empty());
}

// The client opens the menu only after the pick has given up: the menu is
// pressed Escape as it shows (nothing is chosen, the user's mouse and keys
// are free again). A pick made right away first lets that happen, then
// drives a menu of its own, not the late one.
TEST_P(ToolbarMenus, AMenuThatComesAfterTheBoundIsPressedEscapeAndTheNextPickIsItsOwn) {
  corvix::sim::Sim& sim = Start(MenuScenario({{"live", {{"delayMs", 450}}}}));
  platform::Bounds().popupMenu = 0.3;
  ExpectCursorKept([] { EXPECT_FALSE(aol::ToolbarMenuRun(aol::ToolbarMenu::MemberProfile)); });
  platform::Bounds().popupMenu = 2.0;
  EXPECT_TRUE(aol::ToolbarMenuRun(aol::ToolbarMenu::Menu3Down2));
  ASSERT_TRUE(platform::WaitUntil([&] { return sim.Events({{"event", {"menus.chosen", "menus.cancelled"}}}).size() == 2; }, 3.0));
  const json ended = sim.Events({{"event", {"menus.chosen", "menus.cancelled"}}});
  EXPECT_EQ(ended[0]["event"], "menus.cancelled");
  EXPECT_EQ(ended[0]["icon"], 10);
  EXPECT_EQ(ended[1]["event"], "menus.chosen");
  EXPECT_EQ(ended[1]["icon"], 3);
  EXPECT_EQ(ended[1]["item"], "Write Mail");
  // Escape alone reached the late menu (its key up finds the menu gone),
  // then the second pick's keys its own.
  const std::vector<std::string> keys = MenuKeys(sim);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys[0], "WM_KEYDOWN 27");
  EXPECT_EQ(std::vector<std::string>(keys.end() - std::min<std::ptrdiff_t>(6, keys.end() - keys.begin()), keys.end()),
            (std::vector<std::string>{"WM_KEYDOWN 40", "WM_KEYUP 40", "WM_KEYDOWN 40", "WM_KEYUP 40", "WM_KEYDOWN 13",
                                      "WM_KEYUP 13"}));
}

// A pick that gave up watches for its late menu; the user then opens a
// menu of the client's own (a key, then a click on an icon) while that
// watch still runs: the user's menu is left open, not pressed Escape.
TEST_P(ToolbarMenus, AMenuTheUserOpensWhileALateMenuIsWatchedForIsLeftAlone) {
  if (Profile().own) GTEST_SKIP() << "the user's key would reach the user's own windows";
  corvix::sim::Sim& sim = Start(MenuScenario());
  platform::Bounds().popupMenu = 0.5;  // also how long after the client's answer the watch runs
  EXPECT_FALSE(aol::ToolbarMenuPick(1, {VK_DOWN}));  // an icon without a menu: none comes
  ASSERT_EQ(aol::LateWindowsWatched(), 1u);
  corvix::testing::Pump(0.1);  // the watch asks the client, which answers
  INPUT key[2] = {};
  for (INPUT& i : key) {
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = VK_SHIFT;
  }
  key[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, key, sizeof(INPUT)), 2u);
  const platform::Window icon = aol::ToolbarIcon(3);
  platform::Post(icon, WM_LBUTTONDOWN, 0, 0);
  platform::Post(icon, WM_LBUTTONUP, 0, 0);
  ASSERT_FALSE(WaitForEvent(sim, "menus.popup").is_null());
  EXPECT_TRUE(platform::WaitUntil([] { return aol::LateWindowsWatched() == 0; }, 2.0));
  platform::WaitForEvents(0.1);
  EXPECT_TRUE(sim.Events({{"event", "menus.cancelled"}}).empty());
  EXPECT_TRUE(MenuKeys(sim).empty());
  const platform::Window menu = platform::FindTopAfter(0, u"#32768");
  ASSERT_NE(menu, 0);
  aol::PostEscape(menu);  // the user closes it
  EXPECT_FALSE(WaitForEvent(sim, "menus.cancelled").is_null());
}

TEST_P(ToolbarMenus, AMissingIconClicksNothingAndWaitsForNothing) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  corvix::sim::Sim& sim = Start(MenuScenario());
  const double start = platform::Monotonic();
  ExpectCursorKept([] { EXPECT_FALSE(aol::ToolbarMenuPick(99, {VK_DOWN})); });
  EXPECT_LT(platform::Monotonic() - start, 0.2);
  EXPECT_TRUE(sim.Messages({{"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_KEYDOWN", "WM_KEYUP"}}}).empty());
}

}  // namespace
