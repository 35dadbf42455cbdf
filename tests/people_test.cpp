// The people list read out of the client's memory, member windows and the
// client's message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aol/people.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "sim/client.h"
#include "tests/helpers.h"
#include "tests/profiles.h"
#include "tests/sim_log.h"
#include "text/utf.h"

namespace {

using corvix::platform::ProcessReader;
using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;

// The last 64 KiB below 4 GiB, committed: the bytes behind it are not
// mapped (the low address space that Wine keeps reserved reads as zeros
// through ReadProcessMemory, so the edge used here is the one at 4 GiB).
struct BelowFourGiB {
  static constexpr std::uint64_t kEnd = 0x100000000ull;
  static constexpr std::size_t kSize = 0x10000;
  unsigned char* base = static_cast<unsigned char*>(
      VirtualAlloc(reinterpret_cast<void*>(kEnd - kSize), kSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ~BelowFourGiB() {
    if (base) VirtualFree(base, 0, MEM_RELEASE);
  }
};

TEST(ProcessReader, ReadsExactlyAndLeavesTheBufferOnFailure) {
  BelowFourGiB region;
  if (region.base == nullptr) GTEST_SKIP() << "the last 64 KiB below 4 GiB are taken";
  std::memcpy(region.base + BelowFourGiB::kSize - 4, "abcd", 4);
  const std::uint64_t last4 = BelowFourGiB::kEnd - 4;
  ProcessReader reader(GetCurrentProcessId());
  ASSERT_TRUE(reader.IsOpen());

  char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_TRUE(reader.Read(last4, buf, 4));
  EXPECT_EQ(std::string(buf, 8), "abcdxxxx");

  // Running past the end: a partial copy is a failure and writes nothing.
  char part[8] = {'y', 'y', 'y', 'y', 'y', 'y', 'y', 'y'};
  EXPECT_FALSE(reader.Read(last4, part, 8));
  EXPECT_FALSE(reader.Read(BelowFourGiB::kEnd, part, 1));
  EXPECT_FALSE(reader.Read(6, part, 4));
  EXPECT_FALSE(reader.Read(~std::uint64_t{0} - 1, part, 4));  // wraps past the top
  EXPECT_EQ(std::string(part, 8), "yyyyyyyy");
}

TEST(ProcessReader, ClosedReaderReadsNothing) {
  ProcessReader none(0);
  EXPECT_FALSE(none.IsOpen());
  int value = 7, out = 1;
  EXPECT_FALSE(none.Read(reinterpret_cast<std::uintptr_t>(&value), &out, sizeof out));
  EXPECT_EQ(out, 1);

  ProcessReader open(GetCurrentProcessId());
  ProcessReader moved(std::move(open));
  EXPECT_FALSE(open.IsOpen());
  EXPECT_TRUE(moved.Read(reinterpret_cast<std::uintptr_t>(&value), &out, sizeof out));
  EXPECT_EQ(out, 7);
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
}

}  // namespace

namespace {

using corvix::testing::U8;

// The value the next handle of this process gets (a freed slot is given out
// again first): unchanged across a call that closes every handle it opened.
HANDLE NextHandleValue() {
  HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(h);
  return h;
}

// The simulated client in a process of its own, shared by the tests of this
// file; each test sets up its own scenario. Bounds are restored after each.
class People : public corvix::testing::Profiled {
 protected:
  static void SetUpTestSuite() { sim_ = new corvix::sim::Sim(); }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  void TearDown() override {
    for (HWND w : own_) DestroyWindow(w);
    Profiled::TearDown();
  }

  corvix::sim::Sim& Sim() { return *sim_; }
  void Setup(json scenario) {
    if (!scenario.contains("user")) scenario["user"] = "Zarmo";
    SetupLive(Sim(), scenario);
  }

  // One of this program's own list or combo boxes.
  platform::Window OwnBox(const char* cls, DWORD style, std::vector<std::u16string> items = {}) {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 180, 150, parent, nullptr, nullptr,
                               nullptr);
    own_.push_back(parent);
    const unsigned add = std::string(cls) == "LISTBOX" ? LB_ADDSTRING : CB_ADDSTRING;
    for (const auto& item : items) platform::SendText(reinterpret_cast<platform::Window>(box), add, 0, item);
    return reinterpret_cast<platform::Window>(box);
  }
  static std::vector<std::string> Items(platform::Window box, bool combo) {
    std::vector<std::string> out;
    const auto n = platform::Send(box, combo ? CB_GETCOUNT : LB_GETCOUNT);
    for (platform::LResult i = 0; i < n; ++i)
      out.push_back(U8(platform::ReadListItem(box, static_cast<platform::WParam>(i), combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
                                              combo ? CB_GETLBTEXT : LB_GETTEXT)));
    return out;
  }

  // "MSG wParam" of the messages the sim received, in order.
  std::vector<std::string> Sequence(const json& filter) {
    corvix::testing::LineFormat f;
    f.where = false;
    f.text = false;
    f.posted = false;
    return corvix::testing::MessageLines(Sim(), f, filter);
  }

  json Events(const char* name) { return Sim().Events({{"event", name}}); }
  // Waits (bounded) until the sim has handled what was posted to it.
  bool SimShows(const std::function<bool()>& done) { return platform::WaitUntil(done, 3.0); }
  bool HasWindow(const std::string& caption) {
    return corvix::testing::AnyWindow(Sim(), [&](const json& w) { return w.value("caption", "") == caption; });
  }


  static corvix::sim::Sim* sim_;
  corvix::testing::BoundsGuard bounds_;  // Bounds() as they were before the test
  std::vector<HWND> own_;
};
corvix::sim::Sim* People::sim_ = nullptr;
CORVIX_PROFILES(People);

// Whether a process is a 32-bit program on 64-bit Windows.
bool Is32BitOn64(unsigned long pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  BOOL wow = FALSE;
  if (h) {
    IsWow64Process(h, &wow);
    CloseHandle(h);
  }
  return wow != FALSE;
}

// Bob, the user (Zarmo), a 16-byte name, a name in the code page, two
// unreadable records, item data with its upper half set, and, when the
// client is a 64-bit program, a 16-byte name that ends where a 32-bit
// address space ends (a 32-bit client cannot hold memory there: Windows
// keeps its last 64 KiB).
json Room(bool edge) {
  json entries = {{{"name", "Bob"}},
                  {{"self", true}},
                  {{"name", "ABCDEFGHIJKLMNOP"}},
                  {{"name", "Zo\u00eb"}},
                  {{"unreadable", "record"}},
                  {{"unreadable", "name"}},
                  {{"name", "Eve"}, {"highBits", true}}};
  if (edge) entries.push_back({{"name", "EdgeOfTheSpace16"}, {"edge", true}});
  return {{"entries", entries}};
}

TEST_P(People, RoomNamesToListReadsEveryEntryInOrderAndSkipsTheUserUnlessAsked) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  // A 64-bit client: its item data holds 64 bits, so the upper half can be
  // set, and it can hold memory up to 4 GiB.
  const bool edge = !Is32BitOn64(Sim().Pid());
  Setup({{"people", Room(edge)}});
  // The scenario's records are where they must be: below 4 GiB, and the edge
  // name's 16 bytes end at 4 GiB.
  json layout = Sim().Command("people.layout")["entries"];
  const int n = edge ? 8 : 7;
  ASSERT_EQ(layout.size(), static_cast<size_t>(n));
  if (edge) {
    EXPECT_EQ(layout[7]["name"].get<std::uint64_t>() + 16, 0x100000000ull);
    EXPECT_EQ(layout[6]["data"].get<std::uint64_t>() >> 32, 0xFFFFFFFFull);
  }

  std::vector<std::string> others = {"Bob", "ABCDEFGHIJKLMNOP", "Zo\u00eb", "", "", "Eve"};
  if (edge) others.push_back("EdgeOfTheSpace16");
  std::vector<std::string> all = others;
  all.insert(all.begin() + 1, "Zarmo");
  for (bool includeSelf : {false, true}) {
    SCOPED_TRACE(includeSelf);
    Sim().ClearLog();
    platform::Window list = OwnBox("LISTBOX", 0, {u"kept"});
    const HANDLE freeSlot = NextHandleValue();
    aol::RoomNamesToList(list, includeSelf);
    const HANDLE nextSlot = NextHandleValue();  // before anything else may open one
    std::vector<std::string> want = includeSelf ? all : others;
    want.insert(want.begin(), "kept");
    EXPECT_EQ(Items(list, false), want);
    EXPECT_EQ(nextSlot, freeSlot) << "the client's process handle is closed again";
    // The people list is counted once, then each entry's item data asked for.
    std::vector<std::string> seq = {"LB_GETCOUNT 0"};
    for (int i = 0; i < n; ++i) seq.push_back("LB_GETITEMDATA " + std::to_string(i));
    EXPECT_EQ(Sequence({{"class", "_AOL_Listbox"}}), seq);
  }
}

struct ComboCase {
  const char* what;
  json scenario;
  bool deny;  // the client's process refuses to be opened
  std::vector<std::u16string> items;
  const char* typed;  // the combo box's text before the call
  std::vector<std::string> want;
  const char* text;
};

TEST_P(People, RoomNamesToComboAddsNamesAndShowsTheFirstItem) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  const json three = {{"entries", {{{"name", "Bob"}}, {{"self", true}}, {{"name", "Kim"}}}}};
  const ComboCase cases[] = {
      {"names after the items", {{"people", three}}, false, {u"first"}, "typed", {"first", "Bob", "Kim"}, "first"},
      {"names only", {{"people", three}}, false, {}, "typed", {"Bob", "Kim"}, "Bob"},
      {"process refuses", {{"people", three}}, true, {u"first", u"second"}, "typed", {"first", "second"}, "first"},
      {"process refuses, empty box", {{"people", three}}, true, {}, "typed", {}, "typed"},
      {"no chat room", {{"room", nullptr}}, false, {u"first"}, "typed", {"first"}, "typed"},
  };
  for (const ComboCase& c : cases) {
    SCOPED_TRACE(c.what);
    Setup(c.scenario);
    if (c.deny) Sim().Command("people.deny", {{"deny", true}});
    platform::Window combo = OwnBox("COMBOBOX", CBS_DROPDOWN, c.items);
    platform::SendText(combo, WM_SETTEXT, 0, corvix::text::FromUtf8(c.typed).value());
    aol::RoomNamesToCombo(combo, false);
    EXPECT_EQ(Items(combo, true), c.want);
    EXPECT_EQ(U8(platform::ReadText(combo)), c.text);
    if (c.deny) {
      // Nothing is read from a process that cannot be opened.
      EXPECT_EQ(Sequence({{"class", "_AOL_Listbox"}}), std::vector<std::string>{});
      platform::Window list = OwnBox("LISTBOX", 0);
      aol::RoomNamesToList(list, true);
      EXPECT_EQ(Items(list, false), std::vector<std::string>{});
      Sim().Command("people.deny", {{"deny", false}});
    }
  }
}

TEST_P(People, ChatRoomCountAndFindMemberWindow) {
  if (SkipWithUserWindows()) GTEST_SKIP() << "the finder takes the first member window, the user's too";
  auto child = [](const char* caption, std::vector<std::string> children) {
    return json{{"caption", caption}, {"children", children}};
  };
  // Created last, the decoys come first in the client's child order.
  Setup({{"people", {{"entries", {{{"name", "Bob"}}, {{"self", true}}, {{"name", "Kim"}}}}}},
         {"windows",
          {"room", child("Member", {"_AOL_Static", "_AOL_Glyph", "_AOL_Checkbox", "_AOL_Icon", "_AOL_Icon"}),
           child("One icon", {"_AOL_Static", "_AOL_Glyph", "_AOL_Checkbox", "_AOL_Icon"}),
           child("No glyph", {"_AOL_Static", "_AOL_Checkbox", "_AOL_Icon", "_AOL_Icon"}),
           child("No box", {"_AOL_Static", "_AOL_Glyph", "_AOL_Icon", "_AOL_Icon"}),
           child("No static", {"_AOL_Glyph", "_AOL_Checkbox", "_AOL_Icon", "_AOL_Icon"})}}});
  EXPECT_EQ(aol::ChatRoomCount(), 3);
  EXPECT_EQ(U8(platform::ReadText(aol::FindMemberWindow())), "Member");

  Setup({{"room", nullptr}, {"windows", {child("One icon", {"_AOL_Static", "_AOL_Glyph", "_AOL_Checkbox", "_AOL_Icon"})}}});
  EXPECT_EQ(aol::ChatRoomCount(), 0);
  EXPECT_EQ(aol::FindMemberWindow(), 0u);
}

json MemberRoom(json member = json::object()) {
  return {{"people", {{"entries", {{{"name", "Bob"}}, {{"self", true}}, {{"name", "Kim"}}}}}}, {"member", member}};
}

TEST_P(People, TickRoomMemberOpensClicksUntilCheckedAndCloses) {
  // Clicks shown at once, and a client that shows each click 300 ms late:
  // either way exactly one click, since the box is read again before the
  // next one (a second click would untick it).
  for (int delayMs : {0, 300}) {
    SCOPED_TRACE(delayMs);
    Setup(MemberRoom({{"delayMs", delayMs}}));
    aol::TickRoomMember(2);
    // The entry's name is read again between its selection and the double click.
    EXPECT_EQ(Sequence({{"class", "_AOL_Listbox"}}),
              (std::vector<std::string>{"LB_GETCOUNT 0", "LB_SETCURSEL 2", "LB_GETITEMDATA 2", "WM_LBUTTONDBLCLK 0"}));
    json opened = Events("member.open");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["name"], "Kim");
    ASSERT_TRUE(SimShows([&] { return !Sim().Messages({{"owner", "Kim"}, {"msg", "WM_CLOSE"}}).empty(); }));
    EXPECT_EQ(Events("member.click").size(), 1u);
    json toggles = Events("member.toggle");
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_TRUE(toggles[0]["checked"].get<bool>());

    json box = Sim().Messages({{"owner", "Kim"}, {"class", "_AOL_Checkbox"}});
    ASSERT_GE(box.size(), 4u);
    EXPECT_EQ(box.front()["msg"], "BM_GETCHECK");
    EXPECT_EQ(box.front()["result"], 0);
    EXPECT_EQ(box.back()["msg"], "BM_GETCHECK");
    EXPECT_EQ(box.back()["result"], 1);
    std::vector<std::string> clicks;
    for (const json& m : box)
      if (m["msg"] != "BM_GETCHECK") clicks.push_back(m["msg"].get<std::string>() + (m["posted"] ? " posted" : ""));
    EXPECT_EQ(clicks, (std::vector<std::string>{"WM_LBUTTONDOWN posted", "WM_LBUTTONUP posted"}));
    json close = Sim().Messages({{"owner", "Kim"}, {"msg", "WM_CLOSE"}});
    EXPECT_EQ(close[0]["class"], "AOL Child");
    EXPECT_TRUE(close[0]["posted"].get<bool>());
    EXPECT_GT(close[0]["seq"].get<long long>(), box.back()["seq"].get<long long>());
    EXPECT_TRUE(SimShows([&] { return !HasWindow("Kim"); }));
  }
}

TEST_P(People, TickRoomMemberEdgesAndBounds) {
  // Entry numbers outside the list: nothing is selected or clicked.
  for (int n : {3, -1, 1000}) {
    SCOPED_TRACE(n);
    Setup(MemberRoom());
    aol::TickRoomMember(n);
    platform::DoEvents();
    EXPECT_TRUE(Sim().Messages({{"msg", {"LB_SETCURSEL", "WM_LBUTTONDBLCLK"}}}).empty());
  }

  // Already checked: the window is closed without a click.
  Setup(MemberRoom({{"checked", true}}));
  aol::TickRoomMember(0);
  ASSERT_TRUE(SimShows([&] { return !Sim().Messages({{"owner", "Bob"}, {"msg", "WM_CLOSE"}}).empty(); }));
  EXPECT_TRUE(Sim().Messages({{"owner", "Bob"}, {"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP"}}}).empty());

  // A box that never checks: the clicking ends at its bound and the window
  // is still closed.
  platform::Bounds().clickLoop = 0.4;
  Setup(MemberRoom({{"stuck", true}}));
  double start = platform::Monotonic();
  aol::TickRoomMember(0);
  EXPECT_LT(platform::Monotonic() - start, 3.0);
  EXPECT_GE(Events("member.click").size(), 1u);
  EXPECT_TRUE(SimShows([&] { return !HasWindow("Bob"); }));

  // No member window comes: the wait ends at its bound, nothing is clicked.
  platform::Bounds().window = 0.3;
  Setup(MemberRoom({{"never", true}}));
  start = platform::Monotonic();
  aol::TickRoomMember(0);
  EXPECT_LT(platform::Monotonic() - start, 3.0);
  EXPECT_EQ(Events("member.open").size(), 1u);
  EXPECT_TRUE(Sim().Messages({{"msg", {"BM_GETCHECK", "WM_CLOSE"}}}).empty());
}

// Another member's window is open (the user's): the double click's window
// is the one ticked and closed; the user's window is left as it was
// (checked by the fixture).
TEST_P(People, TickRoomMemberWithAnotherMembersWindowOpen) {
  json scenario = MemberRoom();
  scenario["live"] = {{"own", {{{"kind", "member"}, {"name", "Bob"}}}}};
  Setup(scenario);
  aol::TickRoomMember(2);
  json opened = Events("member.open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["name"], "Kim");
  ASSERT_TRUE(SimShows([&] { return !HasWindow("Kim"); }));
  json toggles = Events("member.toggle");
  ASSERT_EQ(toggles.size(), 1u);
  EXPECT_EQ(toggles[0]["name"], "Kim");
  EXPECT_TRUE(toggles[0]["checked"].get<bool>());
  EXPECT_TRUE(Sim().Messages({{"owner", "Bob"}, {"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_CLOSE"}}}).empty());
}

struct ByNameCase {
  std::u16string name;
  const char* ticked;  // nullptr: nobody
  int index;
};

TEST_P(People, TickRoomMemberByNameMatchesAnyCaseButNeverTheUser) {
  // Zarmo is the user; ZARMO is another member whose name differs only in case.
  const ByNameCase cases[] = {
      {u"bOB", "Bob", 0},        {u"zarmo", "ZARMO", 2}, {u"Zarmo", "ZARMO", 2},
      {u"nobody", nullptr, -1},  {u"Bo", nullptr, -1},
  };
  for (const ByNameCase& c : cases) {
    SCOPED_TRACE(U8(c.name));
    Setup({{"people", {{"entries", {{{"name", "Bob"}}, {{"self", true}}, {{"name", "ZARMO"}}}}}}, {"member", json::object()}});
    aol::TickRoomMemberByName(c.name);
    json opened = Events("member.open");
    if (!c.ticked) {
      EXPECT_TRUE(opened.empty());
      EXPECT_TRUE(Sim().Messages({{"msg", "LB_SETCURSEL"}}).empty());
      continue;
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["name"], c.ticked);
    EXPECT_EQ(opened[0]["index"], c.index);
    EXPECT_EQ(Events("member.toggle").size(), 1u);
  }

  // The user alone in the room: nobody is ticked, whatever the case.
  Setup({{"people", {{"entries", {{{"self", true}}}}}}, {"member", json::object()}});
  aol::TickRoomMemberByName(u"ZARMO");
  EXPECT_TRUE(Events("member.open").empty());
}

// The people list changes, or the user opens a member window, while a
// member is being ticked: only the named member's window is ticked and
// closed, and nobody else's window gets a click or is closed.
TEST_P(People, TickRoomMemberTicksOnlyTheMemberAskedForWhileTheRoomChanges) {
  struct Case {
    const char* what;
    std::function<void()> run;
    json member;  // the "member" entry: what happens meanwhile
    std::vector<std::string> list;  // what the people list received
    std::vector<std::string> left;  // who left the room
  };
  const json ann = {{"name", "Ann"}};
  const Case cases[] = {
      {"nothing happens", [] { aol::TickRoomMemberByName(u"cat"); }, json::object(),
       {"LB_GETCOUNT 0", "LB_GETITEMDATA 0", "LB_GETITEMDATA 1", "LB_GETCOUNT 0", "LB_SETCURSEL 1", "LB_GETITEMDATA 1",
        "WM_LBUTTONDBLCLK 0"},
       {}},
      // Ann leaves right after Cat was found: the entry Cat had is now the
      // user's own. The name read at the selection shows it, and Cat is
      // looked for again.
      {"one ahead leaves", [] { aol::TickRoomMemberByName(u"cat"); }, {{"leave", {{"name", "Ann"}, {"afterReads", 2}}}},
       {"LB_GETCOUNT 0", "LB_GETITEMDATA 0", "LB_GETITEMDATA 1", "LB_GETCOUNT 0", "LB_SETCURSEL 1", "LB_GETITEMDATA 1",
        "LB_GETCOUNT 0", "LB_GETITEMDATA 0", "LB_GETCOUNT 0", "LB_SETCURSEL 0", "LB_GETITEMDATA 0",
        "WM_LBUTTONDBLCLK 0"},
       {"Ann"}},
      // The user double-clicks Ann as Corvix double-clicks Cat, whose window
      // comes later: Ann's window is the first new one, and is left alone.
      {"user opens Ann (by name)", [] { aol::TickRoomMemberByName(u"Cat"); },
       {{"userOpens", "Ann"}, {"openDelayMs", 300}},
       {"LB_GETCOUNT 0", "LB_GETITEMDATA 0", "LB_GETITEMDATA 1", "LB_GETCOUNT 0", "LB_SETCURSEL 1", "LB_GETITEMDATA 1",
        "WM_LBUTTONDBLCLK 0"},
       {}},
      {"user opens Ann (by number)", [] { aol::TickRoomMember(1); }, {{"userOpens", "Ann"}, {"openDelayMs", 300}},
       {"LB_GETCOUNT 0", "LB_SETCURSEL 1", "LB_GETITEMDATA 1", "WM_LBUTTONDBLCLK 0"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Setup({{"people", {{"entries", {{{"name", "Ann"}}, {{"name", "Cat"}}, {{"self", true}}}}}}, {"member", c.member}});
    c.run();
    EXPECT_EQ(Sequence({{"class", "_AOL_Listbox"}}), c.list);
    std::vector<std::string> left;
    for (const json& e : Events("member.left")) left.push_back(e["name"]);
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(SimShows([&] { return !Sim().Messages({{"owner", "Cat"}, {"msg", "WM_CLOSE"}}).empty(); }));
    std::vector<std::string> ticked;
    for (const json& e : Events("member.toggle"))
      if (e["checked"].get<bool>()) ticked.push_back(e["name"]);
    EXPECT_EQ(ticked, std::vector<std::string>{"Cat"});
    for (const char* other : {"Ann", "Zarmo"})
      EXPECT_TRUE(Sim().Messages({{"owner", other}, {"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_CLOSE"}}}).empty())
          << other;
    if (!c.member.contains("userOpens")) continue;
    EXPECT_TRUE(HasWindow("Ann")) << "the user's window stays open";
  }
}

// The names as data: the default room (CorvixSim.exe as shipped) and the
// room the demo's scenario writes, with no other key, read back in list order.
TEST_P(People, RoomNamesReadsTheRoomOfTheDefaultAndTheDemoScenario) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  std::ifstream demoFile(CORVIX_SOURCE_DIR "/sim/scenarios/demo.json");
  ASSERT_TRUE(demoFile.good());
  const json demo = json::parse(demoFile);
  struct Case {
    const char* what;
    json scenario;
    std::vector<std::string> all;
  };
  const Case cases[] = {
      {"default", json::object(), {"Zarmo", "MiaTheCat", "BigDaddyK", "SunnyDayz"}},
      {"demo.json", demo, {"Zarmo", "MiaTheCat", "BigDaddyK", "SunnyDayz"}},
      {"people of the room", {{"room", {{"name", "Lobby"}, {"people", {"Ann", "Zarmo", "Bob Two"}}}}},
       {"Ann", "Zarmo", "Bob Two"}},
      {"no room", {{"room", nullptr}}, {}},
  };
  auto strings = [](const std::vector<std::u16string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(U8(n));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Setup(c.scenario);
    std::vector<std::string> others = c.all;
    others.erase(std::remove(others.begin(), others.end(), "Zarmo"), others.end());
    EXPECT_EQ(strings(aol::RoomNames(true)), c.all);
    EXPECT_EQ(strings(aol::RoomNames(false)), others);
  }
  // A room the client switches to: its people's names.
  Setup(json::object());
  Sim().Command("room", {{"name", "Friends"}, {"people", {"Zarmo", "Kim"}}});
  EXPECT_EQ(strings(aol::RoomNames(false)), std::vector<std::string>{"Kim"});
}

TEST_P(People, DismissAOLBoxNormalisesTheTextAndPressesUntilTheBoxGoes) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  // No box: the text comes back without blanks in lower case, and the call
  // does not wait for a box to come. With the user's old box open, a box
  // that came after an action is asked for (the old one is the box the
  // plain form would take).
  Setup(json::object());
  std::u16string text = u" Hello  Big World ";
  double start = platform::Monotonic();
  if (Profile().own) aol::DismissAOLBox(text, aol::NewWindow(aol::AolBoxes()));
  else aol::DismissAOLBox(text);
  EXPECT_LT(platform::Monotonic() - start, 1.0);
  EXPECT_EQ(U8(text), "hellobigworld");

  // A box that needs three presses of its OK button.
  const auto shown = static_cast<platform::Window>(
      Sim().Command("box", {{"text", "You have been idle."}, {"presses", 3}}).value("hwnd", 0ull));
  Sim().ClearLog();
  text.assign(u"X");
  aol::DismissAOLBox(text);
  EXPECT_EQ(U8(text), "x");
  json presses = Events("box.press");
  ASSERT_EQ(presses.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(presses[i]["press"], i + 1);
  json gone = Events("box");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]["answer"], "OK");
  EXPECT_FALSE(platform::IsWindow(shown));
  if (!Profile().own) {
    EXPECT_EQ(aol::FindAolBox(), 0u);
  }

  // A box that keeps its button: the pressing ends at its bound.
  platform::Bounds().window = 0.3;
  Sim().Command("box", {{"text", "Stays."}, {"presses", 100000}});
  start = platform::Monotonic();
  aol::DismissAOLBox(text);
  EXPECT_LT(platform::Monotonic() - start, 3.0);
  EXPECT_NE(aol::FindAolBox(), 0u);
}

}  // namespace
