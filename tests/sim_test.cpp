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
#include "sim/client.h"

namespace {

using corvix::sim::json;
namespace platform = corvix::platform;
namespace aol = corvix::aol;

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
      if (e["type"] == "msg")
        out.push_back(e["msg"].get<std::string>() + " " + std::to_string(e["wParam"].get<long long>()));
      else
        out.push_back("event:" + e["event"].get<std::string>());
    }
    return out;
  }
  // Waits (bounded, sleeping) until the sim has logged an event of this name.
  static bool WaitEvent(const std::string& name, std::size_t count = 1) {
    return platform::WaitUntil([&] { return sim().Events({{"event", name}}).size() >= count; }, 5.0);
  }

  static inline std::unique_ptr<corvix::sim::Sim> sim_;
};

TEST_F(SimTest, KeywordBoxRecordsTextBlankCarriageReturnAndRunsTheKeyword) {
  platform::Window box = aol::FindKeywordBox();
  ASSERT_NE(box, 0u);
  aol::RunKeyword(u"aol://1234:Somewhere");
  auto msgs = sim().Messages({{"class", "Edit"}});
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0]["msg"], "WM_SETTEXT");
  EXPECT_EQ(msgs[0]["text"], "aol://1234:Somewhere");
  EXPECT_EQ(msgs[1]["msg"], "WM_CHAR");
  EXPECT_EQ(msgs[1]["wParam"], 32);
  EXPECT_EQ(msgs[2]["wParam"], 13);
  EXPECT_EQ(msgs[2]["owner"], "America Online");
  auto kw = sim().Events({{"event", "keyword"}});
  ASSERT_EQ(kw.size(), 1u);
  EXPECT_EQ(kw[0]["text"], "aol://1234:Somewhere");
  EXPECT_EQ(aol::GetText(box), u"");  // the client empties the box
}

TEST_F(SimTest, ChatSendPostsUnderTheScreenNameInOrderWithoutTheSimsOwnMessages) {
  sim().ClearLog();
  aol::ChatSend(u"<Font Color=#FF0000>h</Font>i caf\u00e9");
  EXPECT_EQ(Seq(), (std::vector<std::string>{"WM_SETTEXT 0", "WM_CHAR 13", "event:chat"}));
  auto m = sim().Messages();
  EXPECT_EQ(m[0]["class"], "RICHCNTL");
  EXPECT_EQ(m[0]["index"], 2);  // the input line, not the transcript
  EXPECT_EQ(m[0]["owner"], "Lobby");
  EXPECT_EQ(m[0]["text"], "<Font Color=#FF0000>h</Font>i caf\u00e9");  // sent as 8-bit text, logged as UTF-8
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
  sim().ClearLog();
  platform::SendText(input, WM_SETTEXT, 0, u"one");
  platform::Post(input, WM_CHAR, 13, 0);
  ASSERT_TRUE(WaitEvent("chat"));
  EXPECT_EQ(Seq(), (std::vector<std::string>{"WM_SETTEXT 0", "WM_CHAR 13", "event:chat"}));
  auto m = sim().Messages();
  EXPECT_FALSE(m[0]["posted"]);
  EXPECT_TRUE(m[1]["posted"]);
  EXPECT_EQ(sim().Transcript()[0]["html"], "one");
}

TEST_F(SimTest, DecoysAreSkippedAndWindowsComeNewestFirst) {
  // Created after the room, so found before it; each lacks one room class.
  json decoys = json::array();
  for (const char* missing : {"RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"}) {
    json children = json::array();
    for (const char* cls : {"RICHCNTL", "RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"})
      if (std::string(cls) != missing) children.push_back(cls);
    decoys.push_back({{"caption", std::string("No ") + missing}, {"children", children}});
  }
  decoys.push_back({{"class", "Some Other Class"}, {"caption", "Stray"}});
  sim().Setup({{"user", "Zarmo"}, {"room", {{"name", "Town Square"}}}, {"windows", decoys}});
  sim().ClearLog();
  platform::Window room = aol::FindChatRoom();
  ASSERT_NE(room, 0u);
  EXPECT_EQ(aol::GetText(room), u"Town Square");
  EXPECT_EQ(aol::GetUser(), u"Zarmo");
  std::vector<std::string> captions;  // the MDIClient's AOL Child windows, in child order
  for (const auto& top : sim().Windows())
    for (const auto& c : top["children"])
      if (c["class"] == "MDIClient")
        for (const auto& w : c["children"])
          if (w["class"] == "AOL Child") captions.push_back(w["caption"]);
  // A posted WM_CLOSE closes an AOL Child, as the client does.
  platform::Window decoy = aol::FindChildWindow(u"No RICHCNTL");
  platform::Post(decoy, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitEvent("close"));
  EXPECT_EQ(sim().Events({{"event", "close"}})[0]["caption"], "No RICHCNTL");
  EXPECT_FALSE(platform::IsWindow(decoy));
  EXPECT_EQ(captions, (std::vector<std::string>{"No _AOL_Static", "No _AOL_Icon", "No _AOL_Listbox",
                                                "No RICHCNTL", "Town Square", "Welcome, Zarmo!"}));
}

TEST_F(SimTest, SignedOffHasNoWelcomeWindowAndNoRoomWhenAsked) {
  sim().Setup({{"user", nullptr}, {"room", nullptr}});
  EXPECT_EQ(aol::GetUser(), u"");
  EXPECT_EQ(aol::FindChatRoom(), 0u);
  EXPECT_NE(aol::FindFrame(), 0u);
  aol::ChatSend(u"nobody hears");
  EXPECT_TRUE(sim().Events({{"event", "chat"}}).empty());
}

TEST_F(SimTest, MessageBoxTakesTheNumberOfPressesAsked) {
  struct Case { const char* how; int presses; bool yesNo; const char16_t* button; const char* answer; };
  const Case cases[] = {
      {"space posted", 2, false, u"OK", "OK"},
      {"BM_CLICK", 1, true, u"&No", "No"},
      {"WM_COMMAND", 3, true, u"&Yes", "Yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    sim().Setup(json::object());
    sim().Command("box", {{"text", "Are you sure?"}, {"presses", c.presses}, {"yesNo", c.yesNo}});
    platform::Window box = aol::FindAolBox();
    ASSERT_NE(box, 0u);
    EXPECT_EQ(platform::NthChild(box, u"Static", 2) != 0, true);
    EXPECT_EQ(GetDlgCtrlID(reinterpret_cast<HWND>(platform::NthChild(box, u"Static", 1))), 1088);
    EXPECT_EQ(aol::GetText(platform::NthChild(box, u"Static", 2)), u"Are you sure?");
    platform::Window button = platform::FindChildCaption(box, 0, u"Button", c.button);
    ASSERT_NE(button, 0u);
    for (int i = 0; i < c.presses; ++i) {
      EXPECT_TRUE(platform::IsWindow(box)) << "gone before press " << i + 1;
      if (std::string(c.how) == "space posted") {
        platform::Post(button, WM_KEYDOWN, VK_SPACE, 0);
        platform::Post(button, WM_KEYUP, VK_SPACE, 0);
      } else if (std::string(c.how) == "BM_CLICK") {
        platform::Send(button, BM_CLICK, 0, 0);
      } else {
        platform::Send(box, WM_COMMAND, c.answer == std::string("Yes") ? IDYES : IDNO, 0);
      }
      ASSERT_TRUE(WaitEvent("box.press", static_cast<std::size_t>(i + 1)));
    }
    ASSERT_TRUE(WaitEvent("box"));
    EXPECT_EQ(sim().Events({{"event", "box"}})[0]["answer"], c.answer);
    EXPECT_TRUE(platform::WaitUntil([&] { return !platform::IsWindow(box); }, 5.0));
  }
}

TEST_F(SimTest, MessageBoxTextCanComeLate) {
  sim().Command("box", {{"text", "Bob is online and able to receive Instant Messages."}, {"delayMs", 150}});
  platform::Window text = platform::NthChild(aol::FindAolBox(), u"Static", 2);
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
  EXPECT_EQ(sim().Events({{"event", "click"}}).size(), 1u);

  int id = sim().State()["menuItems"][0]["id"];
  platform::Send(aol::FindFrame(), WM_COMMAND, static_cast<platform::WParam>(id), 0);
  auto menu = sim().Events({{"event", "menu"}});
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0]["item"], "&New");

  platform::Window prefs = aol::FindChildWindow(u"Prefs");
  platform::Window second = platform::NthChild(prefs, u"_AOL_Checkbox", 2);
  platform::Send(second, BM_SETCHECK, static_cast<platform::WParam>(-1), 0);
  EXPECT_EQ(platform::Send(second, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(platform::Send(platform::NthChild(prefs, u"_AOL_Checkbox", 1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(sim().Messages({{"msg", "BM_SETCHECK"}})[0]["wParam"], -1);
}

TEST_F(SimTest, PeopleListAnswersListBoxMessages) {
  sim().Setup({{"room", {{"name", "Lobby"}, {"people", {"Zarmo", "Bob"}}}}});
  platform::Window list = platform::FirstChild(aol::FindChatRoom(), u"_AOL_Listbox");
  EXPECT_EQ(platform::Send(list, LB_GETCOUNT, 0, 0), 2);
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
  EXPECT_EQ(host->Messages({{"owner", "Lobby"}}).size(), 2u);
}

}  // namespace

namespace {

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
  EXPECT_THROW(sim().Setup({{"room", 5}}), std::runtime_error);
  EXPECT_EQ(sim().State()["user"], "Kept");
}

// CorvixSim.exe beside this program, its exit code once it ends (-1: it
// did not end within the bound).
long RunSimProgram(const std::wstring& args) {
  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  dir.resize(dir.find_last_of(L"\\/") + 1);
  std::wstring exe = dir + L"CorvixSim.exe", cmd = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -2;
  CloseHandle(pi.hThread);
  long code = -1;
  if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) {
    DWORD c = 0;
    GetExitCodeProcess(pi.hProcess, &c);
    code = static_cast<long>(c);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hProcess);
  return code;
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
    at += 8;
    size_t end = text.find("```", at);
    ASSERT_NE(end, std::string::npos);
    json example = json::parse(text.substr(at, end - at));
    if (!example.contains("windows")) continue;  // the log entry example
    ++scenarios;
    EXPECT_NO_THROW(sim().Setup(example)) << example.dump();
  }
  EXPECT_GT(scenarios, 0) << "the README shows a scenario";
}

TEST_F(SimTest, ASecondCopyRefusesToStartAndTheFirstKeepsItsControlWindow) {
  const json before = sim().Command("ping");
  EXPECT_EQ(RunSimProgram(L""), 3);
  int controls = 0;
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
  EXPECT_EQ(RunSimProgram(L"--scenario \"" + std::wstring(path.begin(), path.end()) + L"\""), 2);
  EXPECT_EQ(FindWindowW(L"CorvixSimControl", nullptr), nullptr) << "no control window was left behind";
  DeleteFileA(path.c_str());
}

}  // namespace
