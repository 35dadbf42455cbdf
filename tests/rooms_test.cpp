// Room links, multi-line posts and the "Error" window against the simulated
// client.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "aol/core.h"
#include "aol/rooms.h"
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

// The messages that drive the client, one line each:
// "owner/class#index MSG argument", " posted" when posted.
std::vector<std::string> Sequence(corvix::sim::Client& sim) {
  static const corvix::testing::LineFormat kFormat = [] {
    corvix::testing::LineFormat f;
    f.messages = {"WM_SETTEXT", "WM_CHAR", "WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_KEYDOWN", "WM_KEYUP", "WM_CLOSE"};
    return f;
  }();
  return corvix::testing::MessageLines(sim, kFormat);
}

std::vector<std::string> Posted(corvix::sim::Client& sim) {
  std::vector<std::string> out;
  for (const json& l : sim.Transcript()) out.push_back(l.value("html", ""));
  return out;
}

// Run with the client answering at once and with the user's own windows
// open (an instant message with its two text boxes, another member's
// window, an old "Error" window...): the room is still the room. The room
// and the chat react at once in every profile, so the slow one adds nothing.
class RoomsTest : public corvix::testing::Profiled {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<corvix::sim::Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    Profiled::SetUp();
    if (SkipWhenOnlySlow()) GTEST_SKIP() << "the room and the chat react at once";
  }
  void Setup(json scenario) { SetupLive(*sim_, scenario.is_object() ? scenario : json::object()); }
  static std::unique_ptr<corvix::sim::Sim> sim_;
};
std::unique_ptr<corvix::sim::Sim> RoomsTest::sim_;

TEST_P(RoomsTest, RoomLinksRunInTheKeywordBoxAndMakeTheRoomThatRoom) {
  struct Case {
    void (*enter)(std::u16string_view);
    std::string prefix;
  };
  const Case cases[] = {
      {&aol::EnterPrivateRoom, "aol://2719:2-2-"},
      {&aol::EnterRoom21, "aol://2719:21-2-"},
      {&aol::EnterRoom61, "aol://2719:61-2-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    Setup({{"room", {{"name", "Lobby"}, {"lines", {{{"user", "MiaTheCat"}, {"html", "hi all"}}}}}}});
    c.enter(u"PoKeMoN");
    EXPECT_EQ(Sequence(*sim_), corvix::testing::RoomEntry(c.prefix, "PoKeMoN"));
    json rooms = sim_->Events({{"event", "room"}});
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]["name"], "PoKeMoN");
    EXPECT_TRUE(sim_->Transcript().empty());
    EXPECT_EQ(U8(platform::ReadText(aol::FindChatRoom())), "PoKeMoN");
  }
  // Without a client nothing is run and nothing fails.
  CheckUserWindows();
  sim_->Setup({{"frame", false}});
  sim_->ClearLog();
  aol::EnterPrivateRoom(u"vb6");
  EXPECT_TRUE(Sequence(*sim_).empty());
}

TEST_P(RoomsTest, ChatSendLinesPostsLongLinesWithTheirPauses) {
  using Pauses = std::vector<std::pair<int, std::size_t>>;  // seconds, lines posted before the pause
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::string> posted;
    Pauses pauses;
  };
  const Case cases[] = {
      {"six lines, the second empty",
       u"line one\r\n\r\nline three\r\nline four\r\nline five\r\nline six",
       {"line one", "line three", "line four", "line five", "line six"},
       {{1, 1}, {1, 2}, {1, 3}, {0, 3}, {1, 4}, {1, 5}}},
      {"three characters are skipped, four posted", u"abc\r\nabcd", {"abcd"}, {{1, 1}}},
      {"eight short lines: only the pauses after every fourth",
       u"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh",
       {},
       {{0, 0}, {0, 0}}},
      {"line feeds are dropped from a line", u"ab\ncd\r\nxyz\r\n", {"abcd"}, {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup({});
    Pauses pauses;
    aol::ChatSendLines(c.text, [&](std::int32_t s) { pauses.push_back({s, sim_->Transcript().size()}); });
    EXPECT_EQ(Posted(*sim_), c.posted);
    EXPECT_EQ(pauses, c.pauses);
  }
}

// The user switches rooms after the first of three lines: the post stops
// there, so nothing meant for the room it began in reaches another one.
TEST_P(RoomsTest, ChatSendLinesStaysInTheRoomItBeganIn) {
  struct Case {
    const char* name;
    json action;  // what the user does once the first line is posted
  };
  const Case cases[] = {
      {"switches to Friends", {{"on", "chat"}, {"room", "Friends"}}},
      {"leaves and enters Friends", {{"on", "chat"}, {"reenter", "Friends"}}},
      {"leaves and enters the same room again", {{"on", "chat"}, {"reenter", "Lobby"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup({{"live", {{"user", {c.action}}}}});
    aol::ChatSendLines(u"line one\r\nline two\r\nline three", [](std::int32_t) {});
    json chat = sim_->Events({{"event", "chat"}});
    ASSERT_EQ(chat.size(), 1u) << chat.dump();
    EXPECT_EQ(chat[0]["room"], "Lobby");
    EXPECT_EQ(chat[0]["html"], "line one");
    EXPECT_TRUE(Posted(*sim_).empty());  // the room open now got nothing
  }
}

TEST_P(RoomsTest, ChatSendLinesWithoutRoomOrTextDoesNothing) {
  int pauses = 0;
  auto count = [&](std::int32_t) { ++pauses; };
  Setup({{"room", {{"open", false}}}});
  aol::ChatSendLines(u"line one\r\nline two", count);
  EXPECT_EQ(pauses, 0);
  EXPECT_TRUE(Sequence(*sim_).empty());

  Setup({});
  aol::ChatSendLines(u"", count);
  EXPECT_EQ(pauses, 0);
  EXPECT_TRUE(Sequence(*sim_).empty());
}

TEST_P(RoomsTest, ChatSendLinesPausesOnTheClock) {
  // A clock that moves two seconds at every reading: each pause ends at its
  // first look at the clock, without waiting.
  double now = 1000.0;
  int reads = 0;
  platform::SetClockForTest([&] {
    ++reads;
    return now += 2.0;
  });
  Setup({});
  const double t0 = platform::Monotonic();
  aol::ChatSendLines(u"line one\r\n\r\nline three\r\nline four\r\nline five\r\nline six");
  const double took = platform::Monotonic() - t0;
  platform::SetClockForTest(nullptr);
  EXPECT_EQ(Posted(*sim_).size(), 5u);
  EXPECT_GE(reads, 6);  // one pause or more behind every post and the fourth line
  EXPECT_LT(took, 1.0);
}

TEST_P(RoomsTest, ErrorCountAndErrorName) {
  if (SkipWithUserWindows()) GTEST_SKIP() << "the first \"Error\" window is the one read, the user's too";
  struct Case {
    const char* name;
    json windows;
    int count;
    std::vector<std::pair<int, std::string>> names;
  };
  const json three = {{{"kind", "error"},
                       {"entries",
                        {{{"name", "Bob"}, {"reason", "not a known member"}},
                         {{"name", "Mr Smith"}, {"reason", "mailbox full"}},
                         {{"name", "joe"}, {"reason", "user-unknown"}}}}}};
  const Case cases[] = {
      {"three entries", three, 3, {{1, "Bob"}, {2, "Mr Smith"}, {3, "joe"}, {4, ""}, {0, ""}, {-1, ""}}},
      {"no Error window", json::array(), 0, {{1, ""}}},
      {"a window of another caption", {{{"caption", "Errors"}, {"children", {"_AOL_View"}}}}, 0, {{1, ""}}},
      {"empty view", {{{"kind", "error"}, {"text", ""}}}, 0, {{1, ""}}},
      {"heading alone", {{{"kind", "error"}, {"entries", json::array()}}}, 0, {{1, ""}}},
      {"lines without a blank before their first dash",
       {{{"kind", "error"}, {"lines", {"bob-x", "-x", " - x", "nodash", "a b-c - d"}}}},
       5,
       {{1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}}},
      {"final line break: an empty last entry",
       {{{"kind", "error"}, {"text", "heading\r\nmore heading\r\nBob - gone\r\n"}}},
       2,
       {{1, "Bob"}, {2, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup({{"windows", c.windows}});
    EXPECT_EQ(aol::ErrorCount(), c.count);
    for (const auto& [k, name] : c.names) EXPECT_EQ(U8(aol::ErrorName(k)), name) << "entry " << k;
  }
}

CORVIX_PROFILES(RoomsTest);

}  // namespace
