// Instant messages against the simulated client: what each operation sends
// the client, in order, what the client shows afterwards, and that every
// wait ends within its bound when the client does not answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "aol/core.h"
#include "aol/im.h"
#include "aol/mailsend.h"
#include "aol/people.h"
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
using corvix::testing::U16;

// The messages that drive the client, one line each:
// "owner/class#index MSG argument", " posted" when posted.
std::vector<std::string> Sequence(corvix::sim::Client& sim) {
  static const corvix::testing::LineFormat kFormat = [] {
    corvix::testing::LineFormat format;
    format.messages = {"WM_SETTEXT", "WM_CHAR", "WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_KEYDOWN", "WM_KEYUP", "WM_CLOSE"};
    return format;
  }();
  return corvix::testing::MessageLines(sim, kFormat);
}

json EventsNamed(corvix::sim::Client& sim, const std::string& name) { return sim.Events({{"event", name}}); }

bool HasWindow(corvix::sim::Client& sim, const std::string& cls, const std::string& caption) {
  return corvix::testing::AnyWindow(
      sim, [&](const json& w) { return w.value("class", "") == cls && w.value("caption", "") == caption; });
}

using corvix::testing::Eventually;
using corvix::testing::ImWindowOpened;
using corvix::testing::ImWindowQuery;
using corvix::testing::ImWindowSend;
using corvix::testing::Join;

class ImTest : public corvix::testing::Profiled {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<corvix::sim::Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    Profiled::SetUp();
    platform::Bounds().window = 2.0;
    platform::Bounds().text = 2.0;
  }
  void Setup(json scenario) { SetupLive(*sim_, scenario); }
  // The windows the client still shows after an operation: no "Send
  // Instant Message" and no message box once everything was answered.
  bool Settled() {
    const bool ok = Eventually([&] {
      return !HasWindow(*sim_, "AOL Child", "Send Instant Message") && !HasWindow(*sim_, "#32770", "America Online");
    });
    return ok;
  }
  static std::unique_ptr<corvix::sim::Sim> sim_;
  corvix::testing::BoundsGuard bounds_;  // Bounds() as they were before the test
};
std::unique_ptr<corvix::sim::Sim> ImTest::sim_;
CORVIX_PROFILES(ImTest);

constexpr const char* kBox = "America Online/";

TEST_P(ImTest, SwitchOffTypesTheLinkFillsTheMessageClicksSendAndAnswersTheBox) {
  Setup({});
  aol::SendIM(u"$IM_OFF", u"krabe!");
  ASSERT_TRUE(Settled());
  const std::vector<std::string> expected = Join({
      ImWindowOpened("$IM_OFF"),
      ImWindowSend("krabe!"),
      {std::string(kBox) + "Button#1 WM_KEYDOWN 32 posted", std::string(kBox) + "Button#1 WM_KEYUP 32 posted",
       "Send Instant Message/AOL Child#1 WM_CLOSE 0 posted"},
  });
  EXPECT_EQ(Sequence(*sim_), expected);
  json sw = EventsNamed(*sim_, "im.switch");
  ASSERT_EQ(sw.size(), 1u);
  EXPECT_FALSE(sw[0]["on"].get<bool>());
  EXPECT_EQ(sw[0]["text"], "krabe!");
  EXPECT_EQ(sim_->Command("im.state")["off"], true);
  EXPECT_EQ(EventsNamed(*sim_, "box").size(), 1u);
}

TEST_P(ImTest, DeliveredMessageTouchesNothingAfterTheWindowClosesByItself) {
  Setup({{"im", {{"online", {"BigDaddyK"}}}}});
  aol::SendIM(u"BigDaddyK", u"hi there");
  ASSERT_TRUE(Settled());
  const std::vector<std::string> expected = Join({ImWindowOpened("BigDaddyK"), ImWindowSend("hi there")});
  EXPECT_EQ(Sequence(*sim_), expected);
  json im = EventsNamed(*sim_, "im");
  ASSERT_EQ(im.size(), 1u);
  EXPECT_EQ(im[0]["to"], "BigDaddyK");
  EXPECT_EQ(im[0]["text"], "hi there");
}

TEST_P(ImTest, AnInstantMessageTheUserHasOpenIsLeftAlone) {
  Setup({{"im", {{"online", {"BigDaddyK"}}}}});
  // The user's own unsent message to someone else, open before the call
  // (beside the user's windows of the profile, if any).
  auto count = [] {
    int n = 0;
    for (aol::Window w = platform::FindChildCaption(aol::FindMdiClient(), 0, u"AOL Child", u"Send Instant Message");
         w != 0; w = platform::FindChildCaption(aol::FindMdiClient(), w, u"AOL Child", u"Send Instant Message"))
      ++n;
    return n;
  };
  const int before = count();
  aol::RunKeyword(u"aol://9293:MiaTheCat");
  ASSERT_TRUE(Eventually([&] { return count() > before; }));
  sim_->ClearLog();
  const double t0 = platform::Monotonic();
  aol::SendIM(u"BigDaddyK", u"hi there");
  EXPECT_LT(platform::Monotonic() - t0, platform::Bounds().window);  // settled when its own window went
  EXPECT_EQ(EventsNamed(*sim_, "im").size(), 1u);
  EXPECT_TRUE(sim_->Messages({{"msg", "WM_CLOSE"}}).empty());
  EXPECT_TRUE(HasWindow(*sim_, "AOL Child", "Send Instant Message"));
}

// The user is writing to a friend and the client opens the new window
// 300 ms late: "Ims Off" fills in and sends only the window its link
// opened; the draft is left as it was (checked by the fixture).
const json kDraft = {{"own", {{{"kind", "im"}, {"draftTo", "BestFriend"}, {"text", "see you at eight?"}}}}};

TEST_P(ImTest, ImsOffWithTheUsersDraftOpenAndALateWindow) {
  Setup({{"im", {{"online", {"BestFriend"}}, {"openDelayMs", 300}}}, {"live", kDraft}});
  aol::IMsOff();
  ASSERT_TRUE(Settled());  // no "$IM_OFF" window left, the box answered
  EXPECT_EQ(sim_->Command("im.state")["off"], true);
  json sw = EventsNamed(*sim_, "im.switch");
  ASSERT_EQ(sw.size(), 1u);
  EXPECT_EQ(sw[0]["text"], "krabe!");
  EXPECT_TRUE(EventsNamed(*sim_, "im").empty()) << "something was sent to the friend";
}

TEST_P(ImTest, AvailabilityWithTheUsersDraftOpenAndALateWindow) {
  Setup({{"im", {{"online", {"SunnyDayz"}}, {"openDelayMs", 300}}}, {"live", kDraft}});
  EXPECT_TRUE(aol::IMAvailable(u"SunnyDayz"));
  ASSERT_TRUE(Settled());
  json q = EventsNamed(*sim_, "im.query");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]["name"], "SunnyDayz");
}

// The user opens an instant message to a friend a moment before Corvix's
// link runs, on a client that opens windows 400 ms after their link: the
// user's window is there first, and it is not the one asked for. Corvix
// leaves it as it is (no message but reads: checked by live.own) and goes
// on with its own window; a window for someone else is never taken.
TEST_P(ImTest, TheUsersOwnInstantMessageOpenedMeanwhileIsNeverTaken) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string event;    // what the client did with Corvix's window
    json expected;        // those events' fields
  };
  bool available = true;
  const Case cases[] = {
      {"SendIM", [] { aol::SendIM(u"Bob", u"the code is 4711"); }, "im",
       json::array({{{"to", "Bob"}, {"text", "the code is 4711"}}})},
      {"IMAvailable of an offline name", [&] { available = aol::IMAvailable(u"Bob"); }, "im.query",
       json::array({{{"name", "Bob"}, {"online", false}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json online = c.event == "im.query" ? json::array({"BestFriend"}) : json::array({"Bob", "BestFriend"});
    Setup({{"im", {{"online", online}, {"openDelayMs", 400}}},
           {"live", {{"user", {{{"on", "keyword"}, {"openIm", "BestFriend"}}}}}}});
    c.run();
    ASSERT_TRUE(Settled());
    json got = json::array();
    for (json e : EventsNamed(*sim_, c.event)) {
      json fields = json::object();
      for (const auto& [k, v] : c.expected[0].items()) fields[k] = e[k];
      got.push_back(fields);
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(EventsNamed(*sim_, "im").empty() || c.event == "im") << "something went out through another window";
    if (c.event == "im.query") {
      EXPECT_FALSE(available);
    }
    // The user's window: still open, still to BestFriend, still empty.
    const json opened = sim_->Command("live.own")["opened"];
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0].is_object());
    EXPECT_EQ(opened[0]["children"][0]["caption"], "BestFriend");
    EXPECT_EQ(opened[0]["children"][1]["caption"], "");
    EXPECT_EQ(sim_->Command("live.own")["touched"], json::array());
  }
}

// The user types in the room when Corvix sends an instant message, asks
// whether a name can receive, or runs another operation that opens and
// closes windows of the client: afterwards the keyboard focus is back in the
// room's input line, and a window of the user's that was in front of the
// client's others is in front again.
TEST_P(ImTest, TheUsersFocusAndFrontWindowComeBack) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"SendIM, delivered", [] { aol::SendIM(u"Bob", u"hi"); }},
      {"SendIM, offline box", [] { aol::SendIM(u"Nobody", u"hi"); }},
      {"IMAvailable", [] { aol::IMAvailable(u"Bob"); }},
      {"GetProfile", [] { aol::GetProfile(u"Bob"); }},
      {"SetMailPreferences", [] { aol::SetMailPreferences(); }},
      {"CanSetParentalControls", [] { aol::CanSetParentalControls(); }},
      {"SendMail", [] { aol::SendMail(u"Bob", u"Hello", u"Hi"); }},
      {"TickRoomMember", [] { aol::TickRoomMember(1); }},
  };
  for (const bool ownInFront : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ownInFront ? ", the user's window in front" : ""));
      json scenario = {{"im", {{"online", {"Bob"}}}},
                       {"profile", {{"profiles", {{"Bob", "Likes cats"}}}}},
                       {"mail", {{"known", {"Bob"}}}},
                       {"prefs", json::object()},
                       {"parental", {{"text", "Set Parental Controls"}}},
                       {"member", json::object()},
                       {"room", {{"name", "Lobby"}, {"people", {"Zarmo", "Bob", "Kim"}}}}};
      if (ownInFront)
        scenario["live"] = {
            {"own", {{{"top", true}, {"class", "_AOL_Modal"}, {"caption", "Notes"}, {"children", json::array()}}}}};
      Setup(scenario);
      sim_->Command("live.type", {{"box", "input"}, {"text", "half typed"}});
      const json before = sim_->Command("live.place");
      ASSERT_EQ(before["focus"], "input");
      c.run();
      ASSERT_TRUE(Settled());
      EXPECT_TRUE(Eventually([&] {
        const json now = sim_->Command("live.place");
        return now["focus"] == "input" && now["front"] == before["front"];
      })) << sim_->Command("live.place").dump() << " before: " << before.dump();
    }
}

// A chat room named like a received instant message is still a chat room:
// told apart by its children (it has the people list), it is never found,
// read or answered as one, and its input line keeps the user's text.
TEST_P(ImTest, AChatRoomCalledInstantMessageHelpIsNoInstantMessage) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  Setup({{"room", {{"name", "Instant Message Help"}, {"lines", {{{"user", "Bob"}, {"html", "ask here"}}}}}}});
  sim_->Command("live.type", {{"box", "input"}, {"text", "half typed"}});
  EXPECT_EQ(aol::FindIM(), 0u);
  EXPECT_EQ(aol::ReadIM(), u"");
  aol::IMRespond(u"brb");
  EXPECT_TRUE(Sequence(*sim_).empty());
  EXPECT_EQ(sim_->Command("live.boxes")["input"]["text"], "half typed");
  // With a received message open too, that one is found, wherever it stands.
  Setup({{"room", {{"name", "Instant Message Help"}}}, {"windows", {{{"kind", "im"}, {"from", "Bob"}}, "room"}}});
  aol::Window im = aol::FindIM();
  ASSERT_NE(im, 0u);
  EXPECT_EQ(U8(platform::ReadText(im)), ">Instant Message From: Bob");
}

TEST_P(ImTest, OfflineRecipientBoxIsAnsweredAndTheWindowClosed) {
  Setup({});
  aol::SendIM(u"NoSuchName", u"anyone?");
  ASSERT_TRUE(Settled());
  EXPECT_EQ(EventsNamed(*sim_, "im").size(), 0u);
  EXPECT_EQ(EventsNamed(*sim_, "im.offline").size(), 1u);
  std::vector<std::string> seq = Sequence(*sim_);
  ASSERT_FALSE(seq.empty());
  EXPECT_EQ(seq.back(), "Send Instant Message/AOL Child#1 WM_CLOSE 0 posted");
}

TEST_P(ImTest, BackToBackOperationsEachDealWithTheirOwnWindowAndBox) {
  // A client slow to close its windows and to open new ones: an operation
  // that followed too soon would take the last one's window for its own.
  Setup({{"im", {{"online", {"BigDaddyK", "SunnyDayz"}}, {"closeDelayMs", 250}, {"openDelayMs", 100}}}});
  aol::IMsOff();
  aol::IMsOn();
  EXPECT_TRUE(aol::IMAvailable(u"SunnyDayz"));
  aol::SendIM(u"BigDaddyK", u"right one");
  ASSERT_TRUE(Settled());
  json sw = EventsNamed(*sim_, "im.switch");
  ASSERT_EQ(sw.size(), 2u);
  EXPECT_FALSE(sw[0]["on"].get<bool>());
  EXPECT_TRUE(sw[1]["on"].get<bool>());
  json box = EventsNamed(*sim_, "box");
  ASSERT_EQ(box.size(), 3u);  // the two switches and the query, each answered
  json im = EventsNamed(*sim_, "im");
  ASSERT_EQ(im.size(), 1u);
  EXPECT_EQ(im[0]["to"], "BigDaddyK");
  EXPECT_EQ(im[0]["text"], "right one");
}

TEST_P(ImTest, SwitchTableSendsEachRowOnce) {
  const std::u16string tag = u"\u00D8RB\u00CET\u00C5L\u00CFX 4.0";
  struct Row {
    void (*run)();
    bool on;
    std::string name;
    std::u16string text;
  };
  const Row rows[] = {
      {&aol::IMsOffTagged, false, "", tag},
      {&aol::IMsOnTagged, true, "", tag},
      {[] { aol::IMsOffFor(u"MiaTheCat"); }, false, "MiaTheCat", u"=)"},
      {[] { aol::IMsOnFor(u"MiaTheCat"); }, true, "MiaTheCat", u"=)"},
      {&aol::IMsOff, false, "", u"krabe!"},
      {&aol::IMsOn, true, "", u"krabe!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name + (r.on ? " on" : " off"));
    Setup({});
    r.run();
    ASSERT_TRUE(Settled());
    json sw = EventsNamed(*sim_, "im.switch");
    ASSERT_EQ(sw.size(), 1u) << sim_->Events().dump();
    EXPECT_EQ(sw[0]["on"].get<bool>(), r.on);
    EXPECT_EQ(sw[0]["name"], r.name);
    EXPECT_EQ(U16(sw[0]["text"]), r.text);
    json kw = sim_->Events({{"event", "keyword"}});
    ASSERT_EQ(kw.size(), 1u);
    EXPECT_EQ(U16(kw[0]["text"]),
              u"aol://9293:" + std::u16string(r.on ? u"$IM_ON" : u"$IM_OFF") +
                  (r.name.empty() ? u"" : u", " + U16(r.name)));
  }
  // The client answers the name form for that name only.
  Setup({});
  aol::IMsOffFor(u"MiaTheCat");
  ASSERT_TRUE(Settled());
  json st = sim_->Command("im.state");
  EXPECT_EQ(st["off"], false);
  EXPECT_EQ(st["offFor"], json::array({"miathecat"}));
}

TEST_P(ImTest, AvailableOnlyForTheOnlineAnswer) {
  struct Case {
    const char* name;
    json im;
    bool expected;
  };
  const Case cases[] = {
      {"online", {{"online", {"SunnyDayz"}}}, true},
      {"not signed on", json::object(), false},
      {"online, slow to fill its text", {{"online", {"SunnyDayz"}}, {"answerDelayMs", 300}}, true},
      {"other answer of 16 characters", {{"answerText", "is online: maybe"}}, false},
      {"wrong letter case", {{"answerText", "SunnyDayz IS ONLINE AND ABLE TO RECEIVE"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup({{"im", c.im}});
    EXPECT_EQ(aol::IMAvailable(u"SunnyDayz"), c.expected);
    ASSERT_TRUE(Settled());
  }
  // The query: the 10th icon, the message left empty, never the 9th; the
  // "OK" button is pressed and the window closed.
  const std::vector<std::string> expected = Join({
      ImWindowOpened("SunnyDayz"),
      ImWindowQuery(),
      {std::string(kBox) + "Button#1 WM_KEYDOWN 32", std::string(kBox) + "Button#1 WM_KEYUP 32",
       "Send Instant Message/AOL Child#1 WM_CLOSE 0 posted"},
  });
  EXPECT_EQ(Sequence(*sim_), expected);
}

TEST_P(ImTest, ShortAnswerIsWaitedOnUntilTheBound) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  platform::Bounds().text = 0.4;
  Setup({{"im", {{"online", {"SunnyDayz"}}, {"answerText", "fifteen chars!!"}}}});
  const double t0 = platform::Monotonic();
  EXPECT_FALSE(aol::IMAvailable(u"SunnyDayz"));
  const double took = platform::Monotonic() - t0;
  EXPECT_GE(took, 0.35);
  EXPECT_LT(took, 0.4 + 1.0);
  EXPECT_TRUE(Settled());  // the box answered, the window closed
}

TEST_P(ImTest, EveryWaitEndsWithinItsBoundAndClosesWhatCame) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  struct Case {
    const char* name;
    json scenario;
    bool query;  // IMAvailable instead of SendIM
  };
  const Case cases[] = {
      {"no client", {{"frame", false}}, false},
      {"no client, query", {{"frame", false}}, true},
      {"window never comes", {{"im", {{"ignoreLinks", true}}}}, false},
      {"window never comes, query", {{"im", {{"ignoreLinks", true}}}}, true},
      {"send neither closes nor answers", {{"im", {{"stuck", true}}}}, false},
      {"query box never comes", {{"im", {{"noAnswer", true}}}}, true},
  };
  const double bound = 0.3;
  platform::Bounds().window = bound;
  platform::Bounds().text = bound;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup(c.scenario);
    const double t0 = platform::Monotonic();
    if (c.query) EXPECT_FALSE(aol::IMAvailable(u"SunnyDayz"));
    else aol::SendIM(u"SunnyDayz", u"hello?");
    const double took = platform::Monotonic() - t0;
    EXPECT_LT(took, 2 * bound + 0.7);
    EXPECT_TRUE(Settled());
  }
}

TEST_P(ImTest, FindImTakesInstantMessageAtCharacterOneToThree) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  struct Case {
    std::vector<std::string> captions;
    std::string found;  // "" for none
  };
  const Case cases[] = {
      {{"Instant Message From: Bob"}, "Instant Message From: Bob"},
      {{">Instant Message From: Bob"}, ">Instant Message From: Bob"},
      {{"  Instant Message From: Bob"}, "  Instant Message From: Bob"},
      {{"   Instant Message From: Bob"}, ""},
      {{"instant message from: bob"}, ""},
      // Walked in the client's child order: a skipped window does not stop the search.
      {{"Instant Message y", "xxxInstant Message z"}, "Instant Message y"},
      // The first occurrence counts, even when a later one would pass.
      {{"abcdInstant MessageInstant Message"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions.front());
    json windows = json::array();
    for (const auto& cap : c.captions) windows.push_back({{"kind", "im"}, {"caption", cap}});
    Setup({{"windows", windows}});
    aol::Window w = aol::FindIM();
    EXPECT_EQ(w != 0, !c.found.empty());
    if (w) {
      EXPECT_EQ(U8(platform::ReadText(w)), c.found);
    }
  }
}

TEST_P(ImTest, ReadImAndLastImLine) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  Setup({{"windows", {{{"kind", "im"}, {"from", "Bob"},
                       {"lines", {{{"user", "Bob"}, {"text", "hey"}}, {{"user", "Bob"}, {"text", "hello!"}}}}}}}});
  EXPECT_EQ(aol::ReadIM(), u"Bob:\t hey\rBob:\t hello!\r");
  EXPECT_EQ(aol::LastIMLine(), u"hello!");

  struct Case {
    std::u16string text, last;
  };
  const Case cases[] = {
      {u"Bob:\t hello!", u"hello"},
      {u"", u""},
      {u"\t", u""},
      {u"Bob:\tx", u""},
      {u"Bob:\txy", u""},
      {u"Bob:\txyz", u"y"},
      {u"a\tb\t hi!", u"hi"},
      {u"xhellox", u"hello"},  // no tab: the whole text without its first and last characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    Setup({{"windows", {{{"kind", "im"}, {"text", U8(c.text)}}}}});
    EXPECT_EQ(aol::ReadIM(), c.text);
    EXPECT_EQ(aol::LastIMLine(), c.last);
  }

  Setup({});
  EXPECT_EQ(aol::FindIM(), 0u);
  EXPECT_EQ(aol::ReadIM(), u"");
  EXPECT_EQ(aol::LastIMLine(), u"");
}

TEST_P(ImTest, RespondFillsTheReplyLineAndClicksTheNinthIcon) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  Setup({{"windows", {{{"kind", "im"}, {"from", "Bob"}, {"lines", {{{"user", "Bob"}, {"text", "yo"}}}}}}}});
  aol::IMRespond(u"brb");
  const std::vector<std::string> expected = {
      ">Instant Message From: Bob/RICHCNTL#2 WM_SETTEXT brb",
      ">Instant Message From: Bob/_AOL_Icon#9 WM_LBUTTONDOWN 0",
      ">Instant Message From: Bob/_AOL_Icon#9 WM_LBUTTONUP 0",
  };
  EXPECT_EQ(Sequence(*sim_), expected);
  json r = EventsNamed(*sim_, "im.reply");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["to"], "Bob");
  EXPECT_EQ(r[0]["text"], "brb");
  EXPECT_EQ(aol::LastIMLine(), u"brb");

  Setup({});
  aol::IMRespond(u"nobody");
  EXPECT_TRUE(Sequence(*sim_).empty());
}

}  // namespace
