// The simulated AOL client itself, driven from another process the way
// Corvix drives it: what it records, in order, and what it shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "aol/core.h"
#include "aol/model.h"
#include "platform/platform.h"
#include "sim/channel.h"
#include "sim/client.h"
#include "sim/core.h"
#include "text/utf.h"

namespace {

using corvix::sim::json;
namespace platform = corvix::platform;
namespace aol = corvix::aol;

// Drives a simulated client through the aol and platform calls, then reads back its log, events,
// window tree and transcript to see what arrived and in which order. The fixture's tests share one
// Sim, and SetUp() gives it an empty scenario before each of them, so a test that needs another
// state calls Setup() itself. Posted messages return before they are handled, which is why their
// effects are awaited before they are checked. The tests outside the fixture try the text rules
// alone, host the client on a thread, or run the two programs and compare exit codes and output.
class SimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<corvix::sim::Sim>(json{{"user", "Zarmo"}}); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override { sim().Setup(json::object()); }
  static corvix::sim::Sim& sim() { return *sim_; }

  // The driving entries of the log, as "MSG wParam" / "event:NAME".
  static std::vector<std::string> Seq(const json& filter = json::object()) {
    std::vector<std::string> out;
    for (const auto& e : sim().Log(filter)) {
      // A message entry becomes, for example, "WM_CHAR 13", without the text it carried; an entry
      // of another type is taken to be an event and gives its name.
      if (e["type"] == "msg")
        out.push_back(e["msg"].get<std::string>() + " " + std::to_string(e["wParam"].get<long long>()));
      else
        out.push_back("event:" + e["event"].get<std::string>());
    }
    return out;
  }
  // Waits (bounded, sleeping) until the sim has logged an event of this name.
  static bool WaitEvent(const std::string& name, std::size_t count = 1) {
    // The count is a minimum over what the log holds, not a number of new events: a caller waiting
    // for a second press asks for 2. The log is fetched again at every look, for at most five
    // seconds.
    return platform::WaitUntil([&] { return sim().Events({{"event", name}}).size() >= count; }, 5.0);
  }

  static inline std::unique_ptr<corvix::sim::Sim> sim_;
};

TEST_F(SimTest, KeywordBoxRecordsTextBlankCarriageReturnAndRunsTheKeyword) {
  platform::Window box = aol::FindKeywordBox();
  ASSERT_NE(box, 0u);
  aol::RunKeyword(u"aol://1234:Somewhere");
  auto msgs = sim().Messages({{"class", "Edit"}});
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0]["msg"], "WM_GETTEXT");  // what the user may have typed there, read first
  EXPECT_EQ(msgs[1]["msg"], "WM_SETTEXT");
  EXPECT_EQ(msgs[1]["text"], "aol://1234:Somewhere");
  EXPECT_EQ(msgs[2]["msg"], "WM_CHAR");
  EXPECT_EQ(msgs[2]["wParam"], 32);
  EXPECT_EQ(msgs[3]["wParam"], 13);
  EXPECT_EQ(msgs[3]["owner"], "America Online");
  auto kw = sim().Events({{"event", "keyword"}});
  ASSERT_EQ(kw.size(), 1u);
  EXPECT_EQ(kw[0]["text"], "aol://1234:Somewhere");
  EXPECT_EQ(aol::GetText(box), u"");  // the client empties the box
}

// The sim's one case-blind rule and one trimming rule: letter case as the
// client ignores it (A-Z only), and the blanks around a keyword or a name.
TEST(SimText, LowerMapsOnlyAToZAndTrimTakesOnlyBlanks) {
  // The third row holds letters that Unicode lowercasing would change, and they must come back as
  // they are. In the fifth, trimming takes the blanks at both ends but leaves the tab between
  // them, so a tab does not count as a blank.
  const struct {
    std::u16string text, lower, trimmed;
  } cases[] = {
      {u"AOL Child", u"aol child", u"AOL Child"},
      {u"  aol://9293:Bob ", u"  aol://9293:bob ", u"aol://9293:Bob"},
      {u"\u00C4rger \u0130 \u0410", u"\u00C4rger \u0130 \u0410", u"\u00C4rger \u0130 \u0410"},
      {u"\tBob\r\n", u"\tbob\r\n", u"\tBob\r\n"},
      {u" \t ", u" \t ", u"\t"},
      {u"   ", u"   ", u""},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(corvix::text::ToUtf8(c.text));
    EXPECT_EQ(corvix::sim::Lower(c.text), c.lower);
    EXPECT_EQ(corvix::sim::Trim(c.text), c.trimmed);
  }
}

TEST_F(SimTest, ChatSendPostsUnderTheScreenNameInOrderWithoutTheSimsOwnMessages) {
  sim().ClearLog();
  aol::ChatSend(u"<Font Color=#FF0000>h</Font>i caf\u00e9");
  // The input line is read first (the user's unsent text, none here).
  EXPECT_EQ(Seq(), (std::vector<std::string>{"WM_GETTEXT 257", "WM_SETTEXT 0", "WM_CHAR 13", "event:chat"}));
  auto m = sim().Messages();
  EXPECT_EQ(m[1]["class"], "RICHCNTL");
  EXPECT_EQ(m[1]["index"], 2);  // the input line, not the transcript
  EXPECT_EQ(m[1]["owner"], "Lobby");
  EXPECT_EQ(m[1]["text"], "<Font Color=#FF0000>h</Font>i caf\u00e9");  // sent as 8-bit text, logged as UTF-8
  auto t = sim().Transcript();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["user"], "Zarmo");
  EXPECT_EQ(t[0]["text"], "hi caf\u00e9");
  platform::Window room = aol::FindChatRoom();
  EXPECT_EQ(aol::GetText(platform::NthChild(room, u"RICHCNTL", 2)), u"");
  EXPECT_EQ(aol::GetText(platform::NthChild(room, u"RICHCNTL", 1)), u"Zarmo:\thi caf\u00e9");
  // Reading the texts above was recorded too, with what was handed back.
  auto reads = sim().Messages({{"msg", "WM_GETTEXT"}, {"index", 1}});
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back()["reply"], "Zarmo:\thi caf\u00e9");
}

TEST_F(SimTest, PostedMessagesAreRecordedAsPosted) {
  platform::Window input = platform::NthChild(aol::FindChatRoom(), u"RICHCNTL", 2);
  // Cleared after the input box was found, so that the search leaves nothing in the sequence
  // compared below.
  sim().ClearLog();
  platform::SendText(input, WM_SETTEXT, 0, u"one");
  platform::Post(input, WM_CHAR, 13, 0);
  // Post() does not wait for the client, so the log and the transcript are complete only once the
  // chat event is there.
  ASSERT_TRUE(WaitEvent("chat"));
  EXPECT_EQ(Seq(), (std::vector<std::string>{"WM_SETTEXT 0", "WM_CHAR 13", "event:chat"}));
  auto m = sim().Messages();
  // The WM_SETTEXT was sent and the WM_CHAR posted, and the log has to tell the two apart.
  EXPECT_FALSE(m[0]["posted"]);
  EXPECT_TRUE(m[1]["posted"]);
  EXPECT_EQ(sim().Transcript()[0]["html"], "one");
}

TEST_F(SimTest, DecoysAreSkippedAndWindowsComeNewestFirst) {
  // Created after the room, so found before it; each lacks one room class.
  json decoys = json::array();
  for (const char* missing : {"RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"}) {
    json children = json::array();
    // The comparison is by class name, so the decoy without "RICHCNTL" loses both of its boxes,
    // while the other three lose a single child.
    for (const char* cls : {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"})
      if (std::string(cls) != missing) children.push_back(cls);
    decoys.push_back({{"caption", std::string("No ") + missing}, {"children", children}});
  }
  // Has a class of its own, so the caption list below, which takes "AOL Child" windows alone, must
  // not show it.
  decoys.push_back({{"class", "Some Other Class"}, {"caption", "Stray"}});
  sim().Setup({{"user", "Zarmo"}, {"room", {{"name", "Town Square"}}}, {"windows", decoys}});
  sim().ClearLog();
  platform::Window room = aol::FindChatRoom();
  ASSERT_NE(room, 0u);
  EXPECT_EQ(aol::GetText(room), u"Town Square");
  EXPECT_EQ(aol::GetUser(), u"Zarmo");
  std::vector<std::string> captions;  // the MDIClient's AOL Child windows, in child order
  // Collected before the decoy is closed, so "No RICHCNTL" still belongs in the list compared at
  // the end.
  for (const auto& top : sim().Windows())
    for (const auto& c : top["children"])
      if (c["class"] == "MDIClient")
        for (const auto& w : c["children"])
          if (w["class"] == "AOL Child") captions.push_back(w["caption"]);
  // A posted WM_CLOSE closes an AOL Child, as the client does.
  platform::Window decoy = aol::FindChildWindow(u"No RICHCNTL");
  platform::Post(decoy, WM_CLOSE, 0, 0);
  // The close was posted; without this wait the window could still exist when IsWindow() is asked.
  ASSERT_TRUE(WaitEvent("close"));
  EXPECT_EQ(sim().Events({{"event", "close"}})[0]["caption"], "No RICHCNTL");
  EXPECT_FALSE(platform::IsWindow(decoy));
  // The reverse of the order of creation: the decoys from the last to the first, then the room,
  // then the welcome window.
  EXPECT_EQ(captions, (std::vector<std::string>{"No _AOL_Static", "No _AOL_Icon", "No _AOL_Listbox",
                                                "No RICHCNTL", "Town Square", "Welcome, Zarmo!"}));
}

TEST_F(SimTest, SignedOffHasNoWelcomeWindowAndNoRoomWhenAsked) {
  // Null takes the user or the room away. Leaving the keys out is different: the empty scenario of
  // SetUp() has the user "Zarmo" and the room "Lobby".
  sim().Setup({{"user", nullptr}, {"room", nullptr}});
  EXPECT_EQ(aol::GetUser(), u"");
  EXPECT_EQ(aol::FindChatRoom(), 0u);
  EXPECT_NE(aol::FindFrame(), 0u);
  // With the frame there but no room, a send has to end without a chat event.
  aol::ChatSend(u"nobody hears");
  EXPECT_TRUE(sim().Events({{"event", "chat"}}).empty());
}

TEST_F(SimTest, MessageBoxTakesTheNumberOfPressesAsked) {
  // `how` selects the way of pressing in the loop below, `presses` is how many the box takes
  // before it closes, and `answer` is what the closing event must report for `button`.
  struct Case { const char* how; int presses; bool yesNo; const char16_t* button; const char* answer; };
  const Case cases[] = {
      {"space posted", 2, false, u"OK", "OK"},
      {"BM_CLICK", 1, true, u"&No", "No"},
      {"WM_COMMAND", 3, true, u"&Yes", "Yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The waits below count presses from 1 and the answer is read from the first "box" event, so
    // every case relies on starting without the events of the one before.
    sim().Setup(json::object());
    sim().Command("box", {{"text", "Are you sure?"}, {"presses", c.presses}, {"yesNo", c.yesNo}});
    platform::Window box = aol::FindAolBox();
    ASSERT_NE(box, 0u);
    // The box has two Static children and its message is in the second, which is where the text is
    // read from.
    EXPECT_EQ(platform::NthChild(box, u"Static", 2) != 0, true);
    EXPECT_EQ(GetDlgCtrlID(reinterpret_cast<HWND>(platform::NthChild(box, u"Static", 1))), 1088);
    EXPECT_EQ(aol::GetText(platform::NthChild(box, u"Static", 2)), u"Are you sure?");
    platform::Window button = platform::FindChildCaption(box, 0, u"Button", c.button);
    ASSERT_NE(button, 0u);
    for (int i = 0; i < c.presses; ++i) {
      // Checked before every press, so a box that closes too early fails here, at the press where
      // it happened: with three asked for, it has to survive the first two.
      EXPECT_TRUE(platform::IsWindow(box)) << "gone before press " << i + 1;
      // The space key is posted to the button, so the loop goes on before the client has seen it.
      // The other two ways are sent, and return when the client has handled them.
      if (std::string(c.how) == "space posted") {
        platform::Post(button, WM_KEYDOWN, VK_SPACE, 0);
        platform::Post(button, WM_KEYUP, VK_SPACE, 0);
      } else if (std::string(c.how) == "BM_CLICK") {
        platform::Send(button, BM_CLICK, 0, 0);
      } else {
        // This one goes to the box itself with the button's id, not to the button. The answer is
        // wrapped in a std::string so that the texts are compared, not the pointers.
        platform::Send(box, WM_COMMAND, c.answer == std::string("Yes") ? IDYES : IDNO, 0);
      }
      // Waits for this press to be logged before the next one is made: the first turn asks for one
      // "box.press", the third for three.
      ASSERT_TRUE(WaitEvent("box.press", static_cast<std::size_t>(i + 1)));
    }
    ASSERT_TRUE(WaitEvent("box"));
    EXPECT_EQ(sim().Events({{"event", "box"}})[0]["answer"], c.answer);
    // The window's end is awaited separately, because the "box" event alone does not show that the
    // window is gone.
    EXPECT_TRUE(platform::WaitUntil([&] { return !platform::IsWindow(box); }, 5.0));
  }
}

TEST_F(SimTest, MessageBoxTextCanComeLate) {
  sim().Command("box", {{"text", "Bob is online and able to receive Instant Messages."}, {"delayMs", 150}});
  platform::Window text = platform::NthChild(aol::FindAolBox(), u"Static", 2);
  // This read has to come within the 150 ms delay, while the text is still empty. After it, the
  // same window is polled until the text has arrived.
  EXPECT_EQ(aol::GetText(text), u"");
  EXPECT_TRUE(platform::WaitUntil([&] { return aol::GetText(text).size() >= 16; }, 5.0));
}

TEST_F(SimTest, IconsMenusAndCheckboxes) {
  sim().Setup({{"windows", json::array({{{"caption", "Prefs"}, {"children", {"_AOL_Checkbox", "_AOL_Checkbox"}}}})}});
  aol::ClickIcon(aol::ToolbarIcon(3));
  auto clicks = sim().Events({{"event", "click"}});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["index"], 3);
  EXPECT_EQ(clicks[0]["toolbar"], true);
  platform::Send(aol::ToolbarIcon(4), WM_LBUTTONUP, 0, 0);  // an up without a down is no click
  // Still the one click from before, as the lone button-up added none.
  EXPECT_EQ(sim().Events({{"event", "click"}}).size(), 1u);

  // The id is taken from the client's own state, so the test does not depend on how the menu items
  // are numbered.
  int id = sim().State()["menuItems"][0]["id"];
  platform::Send(aol::FindFrame(), WM_COMMAND, static_cast<platform::WParam>(id), 0);
  auto menu = sim().Events({{"event", "menu"}});
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0]["item"], "&New");

  platform::Window prefs = aol::FindChildWindow(u"Prefs");
  platform::Window second = platform::NthChild(prefs, u"_AOL_Checkbox", 2);
  // The value -1 is neither BST_CHECKED nor BST_UNCHECKED: the box has to read back as checked,
  // while the log keeps the -1 that was sent. The first box is read as well, to show that it was
  // left alone.
  platform::Send(second, BM_SETCHECK, static_cast<platform::WParam>(-1), 0);
  EXPECT_EQ(platform::Send(second, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(platform::Send(platform::NthChild(prefs, u"_AOL_Checkbox", 1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(sim().Messages({{"msg", "BM_SETCHECK"}})[0]["wParam"], -1);
}

TEST_F(SimTest, PeopleListAnswersListBoxMessages) {
  sim().Setup({{"room", {{"name", "Lobby"}, {"people", {"Zarmo", "Bob"}}}}});
  platform::Window list = platform::FirstChild(aol::FindChatRoom(), u"_AOL_Listbox");
  EXPECT_EQ(platform::Send(list, LB_GETCOUNT, 0, 0), 2);
  // List items count from 0, so item 1 is the second person, Bob; NthChild() and the log's indexes
  // count from 1.
  EXPECT_EQ(platform::ReadListItem(list, 1, LB_GETTEXTLEN, LB_GETTEXT), u"Bob");
  sim().Command("room", {{"name", "Hideaway"}});  // switched: new caption, empty transcript
  EXPECT_EQ(aol::GetText(aol::FindChatRoom()), u"Hideaway");
  EXPECT_EQ(sim().Command("transcript")["room"], "Hideaway");
}

// Menus of another process cannot be read under Wine, so this one hosts
// the sim on a thread of its own process.
TEST(SimHosted, MenusReadInProcessAndTheSameCommands) {
  auto host = corvix::sim::HostInThread({{"user", "Hosted"}});
  HWND frame = reinterpret_cast<HWND>(aol::FindFrame());
  ASSERT_NE(frame, nullptr);
  HMENU bar = GetMenu(frame);
  EXPECT_EQ(GetMenuItemCount(bar), 5);
  char text[64] = {};
  GetMenuStringA(GetSubMenu(bar, 0), GetMenuItemID(GetSubMenu(bar, 0), 0), text, 64, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&New");
  EXPECT_EQ(aol::GetUser(), u"Hosted");
  host->ClearLog();
  aol::ChatSend(u"from a thread");
  EXPECT_EQ(host->Transcript()[0]["html"], "from a thread");
  EXPECT_EQ(host->Messages({{"owner", "Lobby"}}).size(), 3u);  // the input line read, set, Enter
}

}  // namespace

namespace {

// Each row goes through Setup(), and a refusal comes back as an exception whose text is searched
// for `says`, so a row may give just a part of the message. The accepted row shows that null,
// empty objects and an empty array are valid where their keys allow them.
TEST_F(SimTest, ScenariosWithAnUnknownKeyOrAWrongTypeAreRefusedNamingTheKey) {
  struct Case {
    json scenario;
    const char* says;  // part of the refusal; nullptr: accepted
  } cases[] = {
      {{{"room", 5}}, "key \"room\": expected an object or null, got number"},
      {{{"rooom", json::object()}}, "unknown key \"rooom\""},
      {{{"user", true}}, "key \"user\": expected a string or null"},
      {{{"welcome", "yes"}}, "key \"welcome\": expected true or false"},
      {{{"windows", json::object()}}, "key \"windows\": expected an array"},
      {{{"faults", json::array()}}, "key \"faults\": expected an object"},
      {{{"tree", json::object()}}, "key \"tree\": expected an array"},
      {json::array(), "expected an object"},
      {{{"user", nullptr}, {"room", nullptr}, {"faults", json::object()}, {"live", json::object()},
        {"tree", json::array()}, {"im", json::object()}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario.dump());
    // Stays empty when nothing is thrown, which is what the accepted row is compared with.
    std::string error;
    try {
      sim().Setup(c.scenario);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (c.says) EXPECT_NE(error.find(c.says), std::string::npos) << error;
    else EXPECT_EQ(error, "");
  }
  // A refused scenario leaves the last one standing.
  sim().Setup({{"user", "Kept"}});
  // The same wrong type as in the first row, now sent while a known scenario is in place, so the
  // user read afterwards shows which one is in force.
  EXPECT_THROW(sim().Setup({{"room", 5}}), std::runtime_error);
  EXPECT_EQ(sim().State()["user"], "Kept");
}

// Requests the sim cannot use, each refused with a message naming the key
// or the limit; the channel goes on answering and the scenario stays as it was.
TEST_F(SimTest, BadRequestsAreRefusedAndTheScenarioStaysAsItWas) {
  // Wraps a scenario into the text of a whole request. The cases are kept as text because some of
  // them are no JSON at all and could not be held in a json value.
  auto setup = [](const json& scenario) { return json{{"cmd", "setup"}, {"scenario", scenario}}.dump(); };
  struct Case {
    std::string body;
    const char* says;
  };
  // The malformed rows each break one rule. The byte C3 opens a two-byte UTF-8 character but a
  // quote follows it; 200000 open brackets pass the limit of 64 levels; 4 << 20 is 4194304
  // characters, over the 2097152 allowed. The rows below them go by command and then by depth in
  // the scenario, and name the key by its path, such as "room.lines[0].html".
  const Case cases[] = {
      // the request itself
      {"[1]", "expected an object, got array"},
      {"{}", "missing key \"cmd\""},
      {R"({"cmd": 5})", "key \"cmd\": expected a string, got number 5"},
      {R"({"cmd": "nope"})", "unknown command: nope"},
      {R"({"cmd": "im.nope"})", "unknown command: im.nope"},
      {R"({"cmd": "say", "user": "Bob", "ht)", "not JSON"},  // cut in the middle
      {"{\"cmd\": \"say\", \"user\": \"B\xC3\", \"html\": \"x\"}", "not JSON"},  // not UTF-8
      {std::string(200000, '[') + std::string(200000, ']'), "nests deeper than 64 levels"},
      {R"({"cmd": "say", "user": "Bob", "html": ")" + std::string(4 << 20, 'x') + "\"}", "more than the 2097152"},
      // each core command's keys: unknown, missing, of the wrong type
      {R"({"cmd": "say", "user": "Mia", "text": "hi all"})", "say: unknown key \"text\""},
      {R"({"cmd": "say", "user": "Mia"})", "say: missing key \"html\" (a string)"},
      {R"({"cmd": "say", "user": 5, "html": "hi"})", "say: key \"user\": expected a string, got number 5"},
      {R"({"cmd": "room"})", "room: missing key \"name\""},
      {R"({"cmd": "room", "name": ["Lobby"]})", "room: key \"name\": expected a string, got array"},
      {R"({"cmd": "room", "name": "R", "people": ["a", 2]})", "room: key \"people[1]\": expected a string"},
      {R"({"cmd": "room", "open": "no"})", "room: key \"open\": expected true or false"},
      {R"({"cmd": "box"})", "box: missing key \"text\""},
      {R"({"cmd": "box", "text": "t", "presses": -1})", "box: key \"presses\": expected a whole number from 0, got number -1"},
      {R"({"cmd": "box", "text": "t", "delayMs": 1.5})", "box: key \"delayMs\": expected a whole number from 0"},
      {R"({"cmd": "box", "text": "t", "yesNo": 1})", "box: key \"yesNo\": expected true or false"},
      {R"({"cmd": "log", "filter": {"since": "x"}})", "log: key \"filter.since\": expected a whole number"},
      {R"({"cmd": "log", "filter": {"msg": {}}})", "log: key \"filter.msg\": expected a message name or number"},
      {R"({"cmd": "log", "filter": {"event": [1]}})", "log: key \"filter.event\": expected an event name"},
      {R"({"cmd": "state", "x": 1})", "state: unknown key \"x\""},
      {R"({"cmd": "faults.hang", "ms": "abc"})", "faults.hang: key \"ms\": expected a whole number from 0, got string \"abc\""},
      {R"({"cmd": "faults.hang", "ms": 99999999999})", "faults.hang: key \"ms\": expected a whole number from 0"},
      // a scenario's keys at every depth the core reads
      {R"({"cmd": "setup", "scenario": 5})", "setup: key \"scenario\": expected an object"},
      {setup({{"room", {{"name", "R"}, {"lines", {{{"user", "Bob"}, {"html", 5}}}}}}}), "key \"room.lines[0].html\": expected a string"},
      {setup({{"room", {{"nmae", "R"}}}}), "unknown key \"room.nmae\""},
      {setup({{"windows", {5}}}), "key \"windows[0]\": expected \"welcome\", \"room\" or an object, got number 5"},
      {setup({{"windows", {"welcome", {{"kind", 5}}}}}), "key \"windows[1].kind\": expected a string, got number 5"},
      {setup({{"windows", {{{"kind", "nope"}}}}}), "key \"windows[0].kind\": no window kind \"nope\""},
      {setup({{"windows", {{{"caption", "W"}, {"children", {"RICHCNTL", 5}}}}}}), "key \"windows[0].children[1]\""},
      {setup({{"windows", {{{"caption", "W"}, {"children", {{{"class", "X"}, {"x", "1"}}}}}}}}), "key \"windows[0].children[0].x\": expected a whole number"},
      {setup({{"windows", {{{"caption", "W"}, {"top", "yes"}}}}}), "key \"windows[0].top\": expected true or false"},
      {setup({{"tree", {{{"class", "A"}, {"children", {{{"class", "B"}, {"visible", "no"}}}}}}}}), "key \"tree[0].children[0].visible\""},
      {setup({{"tree", {{{"class", "A"}, {"count", -2}}}}}), "key \"tree[0].count\": expected a whole number from 0"},
      {setup({{"live", {{"delayMs", "1"}}}}), "key \"live.delayMs\": expected a whole number"},
      {setup({{"live", {{"own", {{{"kind", "im"}}, 5}}}}}), "key \"live.own[1]\": expected an object"},
      {setup({{"im", {{"live", {{"delayMs", true}}}}}}), "key \"im.live.delayMs\""},
      // a kind's own entry, refused by the kind while the windows are made
      {setup({{"faults", {{"hang", {{"afterMs", "soon"}}}}}}), "key \"faults\": "},
  };
  // Names and a line that differ from the defaults, so that a fall back to the default scenario
  // would show in the comparisons after every case.
  sim().Setup({{"user", "Kept"}, {"room", {{"name", "Keep"}, {"lines", {{{"user", "Bob"}, {"html", "stays"}}}}}}});
  // Removes the window handles from a copy of the tree. A scenario that is built again gets new
  // windows with other handles, and comparing those would report a change where there is none.
  auto without_handles = [](json tree) {
    std::vector<json*> todo;
    for (auto& n : tree) todo.push_back(&n);
    while (!todo.empty()) {
      json* n = todo.back();
      todo.pop_back();
      n->erase("hwnd");
      for (auto& c : (*n)["children"]) todo.push_back(&c);
    }
    return tree;
  };
  // Taken once before the loop: every case is compared with this state, not with the one its
  // predecessor left.
  const json windows = without_handles(sim().Windows());
  const json transcript = sim().Transcript();
  for (const Case& c : cases) {
    // Cut to 120 characters, since some bodies are hundreds of thousands of characters long or
    // more.
    SCOPED_TRACE(c.body.substr(0, 120));
    try {
      sim().RequestText(c.body);
      // Reached when the request was accepted, which is a failure for every row in the table.
      ADD_FAILURE() << "taken";
    } catch (const corvix::sim::Refused& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    } catch (const std::exception& e) {
      // An exception of another type does not count as a refusal, so a broken channel cannot pass
      // for one.
      ADD_FAILURE() << "not refused: " << e.what();
    }
    // Asking for the state also shows that the client still answers after the bad request.
    const json state = sim().State();
    EXPECT_EQ(state["user"], "Kept");
    EXPECT_EQ(state["room"], "Keep");
    EXPECT_EQ(without_handles(sim().Windows()), windows);
    EXPECT_EQ(sim().Transcript(), transcript);
  }
  // The refusals changed nothing that the scenario's own handles show either
  // (the kind's refusal, last, rebuilt the scenario as it was).
  EXPECT_FALSE(sim().Command("faults.state")["hung"]);
  sim().Command("say", {{"user", "Bob"}, {"html", "still here"}});
  // The scenario's one line and the one just said: commands still take effect, and the refused
  // ones added nothing.
  EXPECT_EQ(sim().Transcript().size(), 2u);
}

// A program beside this one run to its end: its exit code (-1: it did not
// end within the bound) and what it wrote to its standard output and error.
struct ProgramRun {
  // Also -1 when no pipe could be made; -2 means that the program could not be started.
  long code = -1;
  std::string out;
};
// Starts the program from this one's own directory with its output and error on one pipe, and
// empties the pipe while it runs, since a program writing into a full pipe would block and not
// end. Reading is limited to ten seconds and the wait for the exit to three more; after that the
// program is terminated.
ProgramRun RunProgram(const wchar_t* program, const std::wstring& args) {
  ProgramRun r;
  wchar_t self[MAX_PATH];
  // The call fills `self` before the string is built from it, because arguments are evaluated
  // first, and its return value is the length to copy.
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  // Cuts behind the last separator and keeps it, so the program's name can be appended directly.
  dir.resize(dir.find_last_of(L"\\/") + 1);
  // The path is quoted because a directory may contain blanks. `cmd` is a string that can be
  // written to, as CreateProcessW may modify the command line it is given.
  std::wstring exe = dir + program, cmd = L"\"" + exe + L"\" " + args;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return r;
  // Both ends were made inheritable. The read end is taken out again, so that the program inherits
  // just the end it writes to.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // This program's copy of the write end has to go: while it is open the pipe does not count as
  // closed, and the loop below would run to its time limit even after the program had ended.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    r.code = -2;
    return r;
  }
  CloseHandle(pi.hThread);
  const double end = platform::Monotonic() + 10.0;
  char buf[4096];
  for (DWORD avail = 0, got = 0; platform::Monotonic() < end;) {
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr)) break;  // ended, all read
    // Reads only what the peek has reported, because ReadFile would block on an empty pipe and
    // defeat the time limit. With nothing there, the loop waits up to 5 ms on the process instead
    // of spinning.
    if (avail > 0 && ReadFile(readEnd, buf, sizeof buf, &got, nullptr)) r.out.append(buf, got);
    else WaitForSingleObject(pi.hProcess, 5);
  }
  // The pipe can close a little before the process is gone, so the exit code is read only after
  // the process itself has ended.
  if (WaitForSingleObject(pi.hProcess, 3000) == WAIT_OBJECT_0) {
    DWORD c = 0;
    GetExitCodeProcess(pi.hProcess, &c);
    r.code = static_cast<long>(c);
  } else {
    // Ends a program that outlasted the wait; the code stays at -1, so the caller sees the timeout
    // and not this exit status.
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(readEnd);
  return r;
}
long RunSimProgram(const std::wstring& args) { return RunProgram(L"CorvixSim.exe", args).code; }

// Megabytes of chat: every answer arrives whole (in parts, on any
// requester's stack), from this process and from CorvixSimCtl; one beyond
// the channel's limit is answered with an error naming the limit and the
// page to ask for, which then arrives.
TEST_F(SimTest, MegabytesOfChatAreAnsweredWholeOrAskedForInPages) {
  const std::string html(1 << 20, 'x');
  for (int i = 0; i < 3; ++i) sim().Command("say", {{"user", "Bob"}, {"html", html}});
  const json lines = sim().Transcript();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2]["html"], html);
  EXPECT_EQ(sim().Events({{"event", "chat"}}).size(), 3u);
  for (const wchar_t* cmd : {L"transcript", L"log"}) {
    const ProgramRun r = RunProgram(L"CorvixSimCtl.exe", std::wstring(L"--compact ") + cmd);
    EXPECT_EQ(r.code, 0) << r.out.substr(0, 200);
    EXPECT_GT(r.out.size(), std::size_t{3} << 20);
  }
  // Each line is answered twice over (its HTML and its text): past the limit.
  const std::size_t past = corvix::sim::kMaxAnswerBytes / (2 * html.size()) + 1;
  for (std::size_t i = 3; i < past; ++i) sim().Command("say", {{"user", "Bob"}, {"html", html}});
  try {
    sim().Transcript();
    ADD_FAILURE() << "an answer beyond the limit was sent";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("more than the " + std::to_string(corvix::sim::kMaxAnswerBytes)),
              std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"from\""), std::string::npos) << e.what();
  }
  const json page = sim().Command("transcript", {{"from", past - 2}, {"count", 5}});
  EXPECT_EQ(page["total"], past);
  EXPECT_EQ(page["lines"].size(), 2u);
  const json first = sim().Command("log", {{"filter", {{"event", "chat"}}}, {"count", 2}});
  ASSERT_EQ(first["entries"].size(), 2u);
  EXPECT_TRUE(first["more"]);
  const json next = sim().Command("log", {{"filter", {{"event", "chat"}, {"since", first["entries"][1]["seq"]}}}});
  EXPECT_EQ(next["entries"].size(), past - 2);
  EXPECT_EQ(RunProgram(L"CorvixSimCtl.exe", L"transcript").code, 1);
  EXPECT_EQ(RunProgram(L"CorvixSimCtl.exe", L"transcript \"{\\\"count\\\":1}\"").code, 0);
}

// A setup replacing many windows takes about as long as making them, and
// a requester killed while one runs adds nothing to it: the next request is
// answered within a second of the setup's end. (What held the first answer
// after such a kill for seconds was the teardown of the windows there were:
// each MDI child destroyed activated the next, at a cost growing with their
// number.)
TEST_F(SimTest, ARequesterKilledDuringASetupLeavesTheNextAnswerPrompt) {
  json windows = json::array();
  for (int i = 0; i < 150; ++i)
    windows.push_back({{"caption", "W" + std::to_string(i)}, {"children", {"RICHCNTL", "_AOL_Icon", "_AOL_Static"}}});
  const json scenario = {{"windows", windows}};
  const auto timed = [](const auto& f) {
    const double start = platform::Monotonic();
    f();
    return platform::Monotonic() - start;
  };
  const double making = timed([&] { sim().Setup(scenario); });
  const double replacing = timed([&] { sim().Setup(scenario); });
  std::fprintf(stderr, "setup of 150 windows: %.3f s, replacing 150: %.3f s\n", making, replacing);
  EXPECT_LT(replacing, 2.5 * making + 0.2) << "the windows there were go about as fast as they came";

  std::wstring arg;
  for (char c : json{{"scenario", scenario}}.dump()) arg += c == '"' ? std::wstring(L"\\\"") : std::wstring(1, c);
  wchar_t self[MAX_PATH];
  std::wstring exe(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  exe.resize(exe.find_last_of(L"\\/") + 1);
  exe += L"CorvixSimCtl.exe";
  std::wstring cmd = L"\"" + exe + L"\" setup \"" + arg + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  Sleep(300);  // its setup under way
  TerminateProcess(pi.hProcess, 9);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  json pong;
  const double took = timed([&] { pong = sim().Command("ping"); });
  std::fprintf(stderr, "first answer after the kill: %.3f s\n", took);
  EXPECT_EQ(pong["pid"], sim().Pid());
  EXPECT_LT(took, 2.5 * making + 1.0) << "the first answer after the requester died";
  EXPECT_EQ(sim().Windows().size(), 1u);
}

TEST_F(SimTest, TheReadmesScenarioExampleIsAScenarioTheSimTakes) {
  std::FILE* f = std::fopen(CORVIX_SOURCE_DIR "/sim/README.md", "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  int scenarios = 0;
  for (size_t at = 0; (at = text.find("```json\n", at)) != std::string::npos;) {
    // Steps over the opening fence, which is 8 characters with its line break, to the start of the
    // JSON. The next search goes on from there and passes the closing fence, because no "json"
    // follows it.
    at += 8;
    size_t end = text.find("```", at);
    ASSERT_NE(end, std::string::npos);
    json example = json::parse(text.substr(at, end - at));
    if (!example.contains("windows")) continue;  // the log entry example
    ++scenarios;
    EXPECT_NO_THROW(sim().Setup(example)) << example.dump();
  }
  // Without this, a README with no scenario in it would pass without anything having been checked.
  EXPECT_GT(scenarios, 0) << "the README shows a scenario";
}

TEST_F(SimTest, ASecondCopyRefusesToStartAndTheFirstKeepsItsControlWindow) {
  // Keeps the process id of the running client, to be compared after the second copy has come and
  // gone.
  const json before = sim().Command("ping");
  EXPECT_EQ(RunSimProgram(L""), 3);
  int controls = 0;
  // Walks all the top-level windows of the control class: each search continues behind the window
  // found last, and the loop ends when none is left. A single search would not notice a second
  // one.
  for (HWND h = FindWindowW(L"CorvixSimControl", nullptr); h; h = FindWindowExW(nullptr, h, L"CorvixSimControl", nullptr))
    ++controls;
  EXPECT_EQ(controls, 1);
  EXPECT_EQ(sim().Command("ping")["pid"], before["pid"]);
}

TEST(SimProgram, ARefusedScenarioFileEndsTheProgramAtOnce) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  std::string path = std::string(tmp) + "corvix-sim-bad-scenario.json";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("{\"room\": 5}", f);
  std::fclose(f);
  // Status 2 is a refused scenario, while a second copy ends with 3, so the code also shows why
  // the program ended. The call returns after the program has exited, so the window search below
  // looks at what was left behind.
  EXPECT_EQ(RunSimProgram(L"--scenario \"" + std::wstring(path.begin(), path.end()) + L"\""), 2);
  EXPECT_EQ(FindWindowW(L"CorvixSimControl", nullptr), nullptr) << "no control window was left behind";
  DeleteFileA(path.c_str());
}

// The file a scenario case writes for CorvixSim --scenario.
std::wstring ScenarioFile(const std::string& name, const std::string& body) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  // The name is part of the path, so cases in one table need different ones: the files are all
  // written while the table is built, before the first program runs, and a repeated name would
  // replace the earlier file.
  const std::string path = std::string(tmp) + "corvix-sim-" + name + ".json";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
  return std::wstring(path.begin(), path.end());
}

// Bad commands, keys and arguments of the two programs: each refused with
// status 2 and a message naming what was wrong, the usage naming the program.
TEST(SimProgram, BadCommandsKeysAndArgumentsEndWithStatus2) {
  struct Case {
    const wchar_t* program;
    std::wstring args;
    long code;
    const char* says;
  };
  // With its quotes this is 30002 characters, which stays under the 32767 that Windows allows for
  // a command line and is still far deeper than 64 levels.
  const std::wstring deep = L"\"" + std::wstring(15000, L'[') + std::wstring(15000, L']') + L"\"";
  // The JSON arguments are escaped twice: \\\" in the source is \" on the command line, which the
  // program receives as a plain quote. Input too long for a command line goes through a file: 3 <<
  // 20 is 3145728 characters, over the limit of 2097152. The file of 100 open brackets is not
  // valid JSON either, but the refusal has to name the depth.
  const Case cases[] = {
      {L"CorvixSimCtl.exe", L"", 2, "command is required"},
      {L"CorvixSimCtl.exe", L"nope", 2, "unknown command: nope"},
      {L"CorvixSimCtl.exe", L"im.nope", 2, "unknown command: im.nope"},
      {L"CorvixSimCtl.exe", L"say \"{\\\"user\\\":\\\"Mia\\\",\\\"text\\\":\\\"hi all\\\"}\"", 2, "say: unknown key \"text\""},
      {L"CorvixSimCtl.exe", L"room", 2, "room: missing key \"name\""},
      {L"CorvixSimCtl.exe", L"box \"{\\\"text\\\":5}\"", 2, "box: key \"text\": expected a string"},
      {L"CorvixSimCtl.exe", L"faults.hang \"{\\\"ms\\\":\\\"abc\\\"}\"", 2, "expected a whole number from 0"},
      {L"CorvixSimCtl.exe", L"state [1]", 2, "expected a JSON object, got array"},
      {L"CorvixSimCtl.exe", L"state \"{\\\"a\\\":\"", 2, "not JSON"},
      {L"CorvixSimCtl.exe", L"state \"{\\\"cmd\\\":\\\"quit\\\"}\"", 2, "not by \"cmd\""},
      {L"CorvixSimCtl.exe", L"setup " + deep, 2, "nests deeper than 64 levels"},
      {L"CorvixSimCtl.exe", L"--wait soon ping", 2, "--wait"},
      {L"CorvixSimCtl.exe", L"--help", 0, "Usage: CorvixSimCtl "},
      {L"CorvixSimCtl.exe", L"ping --compact", 0, "\"ok\":true"},
      {L"CorvixSim.exe", L"--bogus", 2, "--bogus"},
      {L"CorvixSim.exe", L"--scenario C:\\nope.json", 2, "nope.json"},
      {L"CorvixSim.exe", L"--scenario " + ScenarioFile("kind", "{\"windows\": [{\"kind\": 5}]}"), 2, "key \"windows[0].kind\""},
      {L"CorvixSim.exe", L"--scenario " + ScenarioFile("deep", std::string(100, '[')), 2, "nests deeper than 64 levels"},
      {L"CorvixSim.exe", L"--scenario " + ScenarioFile("big", "{\"user\": \"" + std::string(3 << 20, 'x') + "\"}"), 2, "more than the 2097152"},
      {L"CorvixSim.exe", L"--help", 0, "Usage: CorvixSim "},
  };
  // Runs during the whole table, as CorvixSimCtl needs a client to talk to. The CorvixSim rows
  // still expect 2 or 0 and not the 3 of a second copy, so their arguments and files have to be
  // judged before the running client is noticed.
  corvix::sim::Sim sim;
  for (const Case& c : cases) {
    // Wide characters are copied one by one into UTF-16, which fits because wchar_t has 16 bits on
    // Windows. Arguments are cut at 100 characters, as one row carries 30000 brackets.
    SCOPED_TRACE(corvix::text::ToUtf8(std::u16string(c.program, c.program + wcslen(c.program))) + " " +
                 corvix::text::ToUtf8(std::u16string(c.args.begin(), c.args.begin() + std::min<size_t>(c.args.size(), 100))));
    const ProgramRun r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    // Output and error share one pipe, so the text is found whichever of the two it was written
    // to.
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".exe"), std::string::npos) << "the usage names the program, not its path: " << r.out;
    EXPECT_EQ(sim.State()["user"], "Zarmo") << "the running sim is as it was";
  }
  EXPECT_EQ(RunProgram(L"CorvixSimCtl.exe", L"nope").code, 2);
  // Ends the client, so the ping below has nobody to reach and must report 3, not the 2 of a bad
  // command. It also clears the way for the last case, which needs to start a copy of its own.
  sim.Command("quit");
  EXPECT_EQ(RunProgram(L"CorvixSimCtl.exe", L"ping").code, 3) << "no simulated client";
  // A kind refusing its entry as the windows are made (no other copy running).
  const ProgramRun kind = RunProgram(L"CorvixSim.exe", L"--scenario " + ScenarioFile("hang", R"({"faults": {"hang": {"forMs": "x"}}})"));
  // The same status as for a file refused at reading, although this entry is refused later, when
  // the windows are made; the message names the key "faults".
  EXPECT_EQ(kind.code, 2);
  EXPECT_NE(kind.out.find("key \"faults\""), std::string::npos) << kind.out;
}

}  // namespace
