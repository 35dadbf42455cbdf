// The mail lists against the simulated client: the messages each operation
// sends the lists and removal icons, in order, and the lists that result.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "aol/core.h"
#include "aol/mailbox.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "tests/helpers.h"
#include "tests/mail_reference.h"
#include "tests/profiles.h"
#include "tests/sim_log.h"

namespace {

using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;

using corvix::testing::U8;
using corvix::testing::U16;

const std::string T = "Online Mailbox/_AOL_Tree#1 ";
const std::string I7 = "Online Mailbox/_AOL_Icon#7 ";
const std::string S = "Incoming/Saved Mail/_AOL_Tree#1 ";
const std::string I4 = "Incoming/Saved Mail/_AOL_Icon#4 ";

// The messages the lists and icons received, one line each:
// "owner/class#index MSG wParam", " posted" when posted. Before it hands a
// list LB_GETTEXT from another process, Wine asks the list for the item's
// length itself (twice, in the list's own process); a run of equal length
// requests counts as one.
std::vector<std::string> Sequence(corvix::sim::Client& sim) {
  static const corvix::testing::LineFormat kFormat = [] {
    corvix::testing::LineFormat f;
    f.classes = {"_AOL_Tree", "_AOL_Icon"};
    f.text = false;
    f.fold = {"LB_GETTEXTLEN"};
    return f;
  }();
  return corvix::testing::MessageLines(sim, kFormat);
}

std::vector<std::string> FoldCounts(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (out.empty() || l != out.back() || l.find("LB_GETCOUNT") == std::string::npos) out.push_back(l);
  return out;
}

// The positions of the removal steps (each LB_SETCURSEL).
std::vector<long long> Selections(corvix::sim::Client& sim) {
  std::vector<long long> out;
  for (const json& e : sim.Messages({{"msg", "LB_SETCURSEL"}})) out.push_back(e.value("wParam", 0LL));
  return out;
}

std::vector<std::string> Strings(const json& a) {
  std::vector<std::string> out;
  for (const json& s : a) out.push_back(s.get<std::string>());
  return out;
}

// A window of the test's own, as the caller's progress window: every caption
// set on it is kept, in order.
class CaptionWindow {
 public:
  explicit CaptionWindow(const wchar_t* caption) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"CorvixMailTestWindow";
      RegisterClassW(&wc);
      registered = true;
    }
    h_ = CreateWindowW(L"CorvixMailTestWindow", caption, WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                       GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(h_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~CaptionWindow() { DestroyWindow(h_); }
  platform::Window handle() const { return reinterpret_cast<platform::Window>(h_); }
  std::vector<std::u16string> captions;
  std::u16string Caption() const {
    wchar_t buf[256] = {};
    GetWindowTextW(h_, buf, 256);
    return reinterpret_cast<const char16_t*>(buf);
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<CaptionWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (m == WM_SETTEXT && self) self->captions.push_back(reinterpret_cast<const char16_t*>(l));
    return DefWindowProcW(h, m, w, l);
  }
  HWND h_;
};

// The progress caption is set at most about 30 times a second, but the last
// text of each pass (one compared item, "...#i..." before the last "#") is
// always shown. So the captions shown are, in order, some of those of
// setting it before every comparison, and hold the last of each pass; the
// saved caption comes back at the end.
void ExpectProgressOf(const std::vector<std::u16string>& shown, const std::vector<std::u16string>& every) {
  std::size_t k = 0;
  for (const std::u16string& c : shown) {
    while (k < every.size() && every[k] != c) ++k;
    ASSERT_LT(k, every.size()) << "caption shown out of order or never set: " << U8(c);
    ++k;
  }
  auto pass = [](const std::u16string& c) { return c.substr(0, c.rfind(u'#')); };
  for (std::size_t i = 0; i + 1 < every.size(); ++i) {
    if (pass(every[i]) == pass(every[i + 1])) continue;
    EXPECT_NE(std::find(shown.begin(), shown.end(), every[i]), shown.end()) << "last of its pass: " << U8(every[i]);
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), every.back());
}

class MailboxTest : public corvix::testing::Profiled {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<corvix::sim::Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    Profiled::SetUp();
    platform::Bounds().window = 1.0;
    platform::Bounds().listChange = 0.6;  // a refused removal is waited on this long
  }

  // A mailbox with these pages and a saved mail window with these items;
  // `mail`: the scenario's "mail" entry.
  void Setup(json pages, json saved = nullptr, json mail = nullptr) {
    json windows = json::array({{{"kind", "mailbox"}, {"pages", pages}}});
    if (!saved.is_null()) windows.push_back({{"kind", "savedmail"}, {"items", saved}});
    json scenario = {{"windows", windows}};
    if (!mail.is_null()) scenario["mail"] = mail;
    SetupLive(*sim_, scenario);
  }
  std::vector<std::string> Page(int k) { return Strings(sim_->Command("mail.lists")["pages"][k - 1]); }
  std::vector<std::string> Saved() { return Strings(sim_->Command("mail.lists")["saved"]); }

  static std::unique_ptr<corvix::sim::Sim> sim_;
  corvix::testing::BoundsGuard bounds_;  // Bounds() as they were before the test
};
std::unique_ptr<corvix::sim::Sim> MailboxTest::sim_;
CORVIX_PROFILES(MailboxTest);

TEST_P(MailboxTest, CountsEachListAndZeroWithoutTheWindows) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  Setup({{"1\ta\tx", "2\tb\ty", "3\tc\tz"}, json::array(), {"4\td\tw", "5\te\tv"}}, {"a", "b", "c", "d"});
  EXPECT_EQ(aol::MailCount1(), 3);
  EXPECT_EQ(aol::MailCount2(), 0);
  EXPECT_EQ(aol::MailCount3(), 2);
  EXPECT_EQ(aol::SavedMailCount(), 4);
  EXPECT_NE(aol::FindMailbox(), 0u);
  EXPECT_EQ(Sequence(*sim_), (std::vector<std::string>{T + "LB_GETCOUNT 0", T + "LB_GETCOUNT 0", T + "LB_GETCOUNT 0",
                                                        S + "LB_GETCOUNT 0"}));

  SetupLive(*sim_, json::object());
  EXPECT_EQ(aol::FindMailbox(), 0u);
  EXPECT_EQ(aol::MailCount1(), 0);
  EXPECT_EQ(aol::SavedMailCount(), 0);
  EXPECT_EQ(aol::MailColumn2(0), u"");
  EXPECT_EQ(aol::SavedMailColumn3(0), u"");
}

TEST_P(MailboxTest, OpenSelectsTheItemAndPostsEnterOnlyForAnItemOfTheList) {
  struct Case {
    const char* name;
    void (*open)(std::int32_t);
    std::string list;
  };
  const Case cases[] = {{"page 1", aol::MailOpen1, T}, {"page 3", aol::MailOpen3, T}, {"saved", aol::SavedMailOpen, S}};
  const json items = {"1\tann\tfirst", "2\tbob\tsecond", "3\tcat\tthird"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup({items, json::array(), items}, items);
    c.open(3);
    c.open(-1);
    EXPECT_EQ(Sequence(*sim_), (std::vector<std::string>{c.list + "LB_GETCOUNT 0", c.list + "LB_GETCOUNT 0"}));
    sim_->ClearLog();
    c.open(2);
    // The reading window opens on the key's press; its release follows.
    platform::WaitUntil([&] { return !sim_->Events({{"event", "mail.read"}}).empty() && Sequence(*sim_).size() >= 4; },
                        2.0);
    EXPECT_EQ(Sequence(*sim_), (std::vector<std::string>{c.list + "LB_GETCOUNT 0", c.list + "LB_SETCURSEL 2",
                                                          c.list + "WM_KEYDOWN 13 posted", c.list + "WM_KEYUP 13 posted"}));
    json read = sim_->Events({{"event", "mail.read"}});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]["from"], "cat");
    EXPECT_EQ(read[0]["subject"], "third");
  }
}

TEST_P(MailboxTest, ListCopiesAddColumnThreeOfEveryItemInOrder) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  HWND box = CreateWindowW(L"LISTBOX", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  const auto own = reinterpret_cast<platform::Window>(box);
  auto contents = [&] {
    std::vector<std::string> out;
    for (int i = 0, n = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0)); i < n; ++i) {
      wchar_t buf[256] = {};
      SendMessageW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
      out.push_back(U8(reinterpret_cast<const char16_t*>(buf)));
    }
    SendMessageW(box, LB_RESETCONTENT, 0, 0);
    return out;
  };
  Setup({{"1\tann\tCafé olé", "x\ty", "2\tbob\tthree\tparts"}, json::array(), {"3\tcat\tlast"}},
        {"4\tdan\tsaved one"});
  aol::MailList1(own);
  EXPECT_EQ(contents(), (std::vector<std::string>{"Café olé", "x\ty", "three\tparts"}));
  aol::MailList2(own);
  EXPECT_EQ(contents(), std::vector<std::string>{});
  aol::MailList3(own);
  EXPECT_EQ(contents(), std::vector<std::string>{"last"});
  aol::SavedMailList(own);
  EXPECT_EQ(contents(), std::vector<std::string>{"saved one"});
  DestroyWindow(box);
}

TEST_P(MailboxTest, ColumnsAreTheFieldsBetweenTabs) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  const json items = {"a\tb\tc", "x\ty", "plain", "d\t\tf\tg"};
  Setup({items, json::array(), json::array()}, items);
  struct Case {
    std::int32_t n;
    std::u16string second, third;
  };
  const Case cases[] = {{0, u"b", u"c"}, {1, u"y", u"x\ty"}, {2, u"", u"plain"}, {3, u"", u"f\tg"},
                        {4, u"", u""},   {-1, u"", u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(aol::MailColumn2(c.n), c.second);
    EXPECT_EQ(aol::MailColumn3(c.n), c.third);
    EXPECT_EQ(aol::SavedMailColumn2(c.n), c.second);
    EXPECT_EQ(aol::SavedMailColumn3(c.n), c.third);
  }
  sim_->ClearLog();
  aol::MailColumn3(1);
  aol::MailColumn2(4);
  EXPECT_EQ(Sequence(*sim_), (std::vector<std::string>{T + "LB_GETCOUNT 0", T + "LB_GETTEXTLEN 1",
                                                        T + "LB_GETTEXT 1", T + "LB_GETCOUNT 0"}));
}

// Every item text is one request of ours: the only length requests the list
// gets are the two Wine makes for each text request (one it sends before
// handing the request over, one as the list's process unpacks it). A length
// request of the reader's own would be a third, a whole round trip more.
TEST_P(MailboxTest, EachItemTextCostsOneRequestWithNoLengthRequestOfOurOwn) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "the instant client shows it";
  HWND box = CreateWindowW(L"LISTBOX", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  CaptionWindow progress(L"Mail");
  const json items = {"1\tann\tx", "2\tbob\ty", "1\tann\tx", "3\tcy\t" + std::string(5000, 'z'), "2\tbob\ty"};
  struct Case {
    const char* what;
    std::function<void()> run;
    int texts;  // item text requests the operation makes
  } cases[] = {
      {"MailColumn3", [] { aol::MailColumn3(3); }, 1},
      {"MailList1", [&] { aol::MailList1(reinterpret_cast<platform::Window>(box)); }, 5},
      {"MailRemoveMatching", [] { aol::MailRemoveMatching(u"cy"); }, -1},
      {"MailRemoveDuplicates", [&] { aol::MailRemoveDuplicates(progress.handle(), true); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Setup({items, json::array(), json::array()});
    sim_->ClearLog();
    c.run();
    int texts = 0, lengths = 0;  // lengths: those in front of the text request being counted
    for (const json& e : sim_->Messages({{"class", "_AOL_Tree"}})) {
      const std::string msg = e.value("msg", "");
      if (msg == "LB_GETTEXTLEN") {
        ++lengths;
        continue;
      }
      if (msg == "LB_GETTEXT") {
        ++texts;
        EXPECT_LE(lengths, 2) << "item " << e.value("wParam", 0LL);
      }
      EXPECT_TRUE(msg == "LB_GETTEXT" || lengths == 0) << "a length request not followed by its text: " << msg;
      lengths = 0;
    }
    EXPECT_EQ(lengths, 0);
    if (c.texts >= 0) {
      EXPECT_EQ(texts, c.texts);
    }
    EXPECT_GT(texts, 0);
  }
  DestroyWindow(box);
}

TEST_P(MailboxTest, RemoveSelectsTheItemAndClicksTheRemovalIcon) {
  const json items = {"1\ta\tx", "2\tb\ty", "3\tc\tz"};
  Setup({items, json::array(), json::array()}, items);
  aol::MailRemove(1);
  // The item selected is looked at again once the button is down.
  EXPECT_EQ(Sequence(*sim_), (std::vector<std::string>{T + "LB_GETCOUNT 0", T + "LB_SETCURSEL 1", T + "LB_GETITEMDATA 1",
                                                        I7 + "WM_LBUTTONDOWN 0", T + "LB_GETCURSEL 0",
                                                        T + "LB_GETITEMDATA 1", I7 + "WM_LBUTTONUP 0"}));
  // A single removal does not wait: a slow client takes the item out later.
  const std::vector<std::string> left = {"1\ta\tx", "3\tc\tz"};
  EXPECT_TRUE(corvix::testing::Eventually([&] { return Page(1) == left; }));
  sim_->ClearLog();
  aol::MailRemove(2);
  aol::MailRemove(-1);
  aol::SavedMailRemove(3);
  aol::SavedMailRemove(-1);
  EXPECT_EQ(Sequence(*sim_), (std::vector<std::string>{T + "LB_GETCOUNT 0", T + "LB_GETCOUNT 0", S + "LB_GETCOUNT 0",
                                                        S + "LB_GETCOUNT 0"}));
  sim_->ClearLog();
  aol::SavedMailRemove(0);
  EXPECT_EQ(Sequence(*sim_), (std::vector<std::string>{S + "LB_GETCOUNT 0", S + "LB_SETCURSEL 0", S + "LB_GETITEMDATA 0",
                                                        I4 + "WM_LBUTTONDOWN 0", S + "LB_GETCURSEL 0",
                                                        S + "LB_GETITEMDATA 0", I4 + "WM_LBUTTONUP 0"}));
  const std::vector<std::string> saved = {"2\tb\ty", "3\tc\tz"};
  EXPECT_TRUE(corvix::testing::Eventually([&] { return Saved() == saved; }));
}

TEST_P(MailboxTest, RemoveMatchingRemovesAtTheSamePositionThenExaminesTheRestToTheEnd) {
  Setup({{"1\tBOB\tx", "2\tbob\ty", "3\tann\tz", "4\tcat\tw"}, json::array(), json::array()});
  aol::MailRemoveMatching(u"Bob");
  // Each removal selects the item, looks that the selection is it, notes
  // the item data of it and the item behind it, presses the button, looks
  // again that the selection is it, releases the button, sees that the item
  // behind moved up, and reads the item that then stands at its position:
  // the next examined.
  const std::vector<std::string> read0 = {T + "LB_GETCOUNT 0", T + "LB_GETTEXTLEN 0", T + "LB_GETTEXT 0"};
  const std::vector<std::string> step0 = {
      T + "LB_SETCURSEL 0",    T + "LB_GETCURSEL 0",   T + "LB_GETTEXTLEN 0",  T + "LB_GETTEXT 0",
      T + "LB_GETITEMDATA 0",  T + "LB_GETITEMDATA 1", I7 + "WM_LBUTTONDOWN 0", T + "LB_GETCURSEL 0",
      T + "LB_GETITEMDATA 0",  I7 + "WM_LBUTTONUP 0",  T + "LB_GETCOUNT 0",    T + "LB_GETITEMDATA 0",
      T + "LB_GETTEXTLEN 0",   T + "LB_GETTEXT 0"};
  std::vector<std::string> expected = {T + "LB_GETCOUNT 0"};
  for (const auto* part : {&read0, &step0, &step0}) expected.insert(expected.end(), part->begin(), part->end());
  for (const std::string& s : {T + "LB_GETCOUNT 0", T + "LB_GETTEXTLEN 1", T + "LB_GETTEXT 1",  // position 1
                               T + "LB_GETCOUNT 0"})                                            // 2: the end
    expected.push_back(s);
  // A client that removes a moment after the click is asked for the count
  // until it drops: runs of count requests count as one.
  EXPECT_EQ(FoldCounts(Sequence(*sim_)), FoldCounts(expected));
  EXPECT_EQ(Page(1), (std::vector<std::string>{"3\tann\tz", "4\tcat\tw"}));
}

TEST_P(MailboxTest, KeepMatchingStopsAtTheFirstEmptySender) {
  Setup({{"1\tann\ta", "2\tbob\tb", "3\tANN\tc", "4\t\td", "5\tbob\te"}, json::array(), json::array()});
  aol::MailKeepMatching(u"Ann");
  EXPECT_EQ(Selections(*sim_), std::vector<long long>{1});
  EXPECT_EQ(Page(1), (std::vector<std::string>{"1\tann\ta", "3\tANN\tc", "4\t\td", "5\tbob\te"}));
}

TEST_P(MailboxTest, RemoveDuplicatesRemovesExactRepeatsAndShowsProgress) {
  Setup({{"1\tp\ts", "2\tq\ts", "3\tp\ts", "4\tp\tS"}, json::array(), json::array()});
  CaptionWindow progress(L"Corvix");
  aol::MailRemoveDuplicates(progress.handle(), true);
  EXPECT_EQ(Selections(*sim_), std::vector<long long>{2});
  EXPECT_EQ(Page(1), (std::vector<std::string>{"1\tp\ts", "2\tq\ts", "4\tp\tS"}));
  const std::vector<std::u16string> captions = {
      u"Now checking #0 for match with #1", u"Now checking #0 for match with #2", u"Now checking #0 for match with #2",
      u"Now checking #0 for match with #3", u"Now checking #1 for match with #2", u"Now checking #1 for match with #3",
      u"Now checking #2 for match with #3", u"Corvix"};
  ExpectProgressOf(progress.captions, captions);
  EXPECT_EQ(progress.captions.front(), captions.front());

  // Without the flag the caption is only set back.
  Setup({{"1\tp\ts", "2\tp\ts"}, json::array(), json::array()});
  progress.captions.clear();
  aol::MailRemoveDuplicates(progress.handle(), false);
  EXPECT_EQ(Page(1), std::vector<std::string>{"1\tp\ts"});
  EXPECT_EQ(progress.captions, std::vector<std::u16string>{u"Corvix"});
}

TEST_P(MailboxTest, SavedRemoveDuplicatesUsesItsIconAndCaptionsAndSkipsShortLists) {
  CaptionWindow progress(L"Corvix");
  Setup(json::array(), {"1\tp\ts"});
  aol::SavedMailRemoveDuplicates(progress.handle(), true);
  EXPECT_TRUE(progress.captions.empty());
  EXPECT_EQ(Sequence(*sim_), std::vector<std::string>{S + "LB_GETCOUNT 0"});

  Setup(json::array(), {"1\tp\ts", "2\tp\ts", "3\tq\tr"});
  aol::SavedMailRemoveDuplicates(progress.handle(), true);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"1\tp\ts", "3\tq\tr"}));
  ASSERT_FALSE(progress.captions.empty());
  EXPECT_EQ(progress.captions.front(), u"Checking #0 with #1");
  EXPECT_EQ(progress.captions.back(), u"Corvix");
  EXPECT_EQ(sim_->Messages({{"msg", "WM_LBUTTONUP"}, {"class", "_AOL_Icon"}, {"index", 4}}).size(), 1u);
}

// The user clicks a mail while the client holds a removal icon's button
// down (or just as it comes up). Each remover takes out only its targets, in
// order, and never the mail the user selected; when the client took the
// user's mail at the release, nothing more goes. The icon gets its presses
// in order: one released outside the icon (" lParam!"), where it takes
// nothing out, when the selection changed during the hold.
TEST_P(MailboxTest, RemoversTakeOnlyTheirTargetsWhileTheUserClicksAMail) {
  struct Operation {
    const char* name;
    std::function<void(platform::Window)> run;
    bool saved;  // on the saved mail window
    json items;
    std::vector<std::string> targets;  // removed, in order, when the user keeps out of it
    std::string users;                 // the mail the user clicks
  };
  const json mixed = {"1	ann	a", "2	bob	b", "3	cat	c"};
  const json twice = {"1	ann	a", "2	ann	a", "3	cat	c"};
  const Operation operations[] = {
      {"remove matching", [](platform::Window) { aol::MailRemoveMatching(u"bob"); }, false, mixed, {"2	bob	b"},
       "3	cat	c"},
      {"keep matching", [](platform::Window) { aol::MailKeepMatching(u"ann"); }, false, mixed,
       {"2	bob	b", "3	cat	c"}, "1	ann	a"},
      {"remove duplicates", [](platform::Window w) { aol::MailRemoveDuplicates(w, true); }, false, twice,
       {"2	ann	a"}, "3	cat	c"},
      {"saved remove duplicates", [](platform::Window w) { aol::SavedMailRemoveDuplicates(w, true); }, true, twice,
       {"2	ann	a"}, "3	cat	c"},
      {"remove one", [](platform::Window) { aol::MailRemove(1); }, false, mixed, {"2	bob	b"}, "3	cat	c"},
  };
  enum class User { Away, ClicksDuringHold, ClicksAtRelease };
  const User actions[] = {User::Away, User::ClicksDuringHold, User::ClicksAtRelease};
  corvix::testing::LineFormat icons;
  icons.classes = {"_AOL_Icon"};
  icons.where = false;
  icons.markLParam = true;
  for (const Operation& op : operations) {
    for (User user : actions) {
      SCOPED_TRACE(std::string(op.name) + ", user " + std::to_string(static_cast<int>(user)));
      json mail = {{"holdMs", 120}};
      if (user != User::Away)
        mail["userSelects"] = {{"text", op.users}, {"at", user == User::ClicksAtRelease ? "up" : "down"}};
      if (op.saved) Setup(json::array(), op.items, mail);
      else Setup({op.items, json::array(), json::array()}, nullptr, mail);
      CaptionWindow progress(L"Corvix");
      op.run(progress.handle());
      if (op.name == std::string("remove one")) {  // a single removal does not wait for the client
        corvix::testing::Eventually(
            [&] { return !sim_->Events({{"event", {"mail.removed", "click.released"}}}).empty(); });
      }
      std::vector<std::string> removed;
      for (const json& e : sim_->Events({{"event", "mail.removed"}})) removed.push_back(e["text"]);
      std::vector<std::string> presses;
      const std::vector<std::string> press = {"WM_LBUTTONDOWN 0", "WM_LBUTTONUP 0"};
      const std::vector<std::string> released = {"WM_LBUTTONDOWN 0", "WM_LBUTTONUP 0 lParam!"};
      std::vector<std::string> wantRemoved = op.targets;
      switch (user) {
        case User::Away:
          for (std::size_t k = 0; k < op.targets.size(); ++k) presses.insert(presses.end(), press.begin(), press.end());
          break;
        case User::ClicksDuringHold:
          // The first press is let go; the remover reads the list afresh and
          // goes on (a single removal ends there).
          presses = released;
          if (op.name == std::string("remove one")) {
            wantRemoved.clear();
            break;
          }
          for (std::size_t k = 0; k < op.targets.size(); ++k) presses.insert(presses.end(), press.begin(), press.end());
          break;
        case User::ClicksAtRelease:
          presses = press;
          wantRemoved = {op.users};
          break;
      }
      EXPECT_EQ(removed, wantRemoved);
      EXPECT_EQ(corvix::testing::MessageLines(*sim_, icons), presses);
      if (user == User::ClicksDuringHold) {
        EXPECT_EQ(sim_->Events({{"event", "mail.user.select"}}).size(), 1u);
        const std::vector<std::string> left = op.saved ? Saved() : Page(1);
        EXPECT_NE(std::find(left.begin(), left.end(), op.users), left.end()) << "the user's mail stays";
      }
      EXPECT_EQ(progress.Caption(), u"Corvix");
    }
  }
}

// The client hangs at the removal icon's press or release: the remover
// returns within one send bound and a second, and once the client wakes at
// most the target has gone and no press is left behind (a release on the
// icon then takes out nothing the user selected).
TEST_P(MailboxTest, ARemovalHungAtItsPressOrReleaseLeavesNoPressBehind) {
  if (Profile().slow) GTEST_SKIP() << "the hang is the case";
  struct Step {
    const char* name;
    json hangAt;
  };
  const json icon = {{"class", "_AOL_Icon"}, {"owner", "Online Mailbox"}, {"forMs", 1200}};
  auto at = [&](json more) {
    json where = icon;
    for (auto& [k, v] : more.items()) where[k] = v;
    return where;
  };
  const Step steps[] = {
      {"press on its way", at({{"msg", "WM_LBUTTONDOWN"}, {"when", "before"}})},
      {"press handled", at({{"msg", "WM_LBUTTONDOWN"}, {"when", "after"}})},
      {"release on its way", at({{"msg", "WM_LBUTTONUP"}, {"when", "before"}})},
  };
  platform::Bounds().send = 0.3;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    json scenario = {{"windows", {{{"kind", "mailbox"}, {"pages", {{"1\tann\ta", "2\tbob\tb", "3\tcat\tc"}}}}}},
                     {"faults", {{"hangAt", step.hangAt}}}};
    SetupLive(*sim_, scenario);
    const double t0 = platform::Monotonic();
    aol::MailRemoveMatching(u"bob");
    EXPECT_LT(platform::Monotonic() - t0, platform::Bounds().send + 1.0);
    EXPECT_TRUE(corvix::testing::HangCame(*sim_)) << "the hang never came";
    // (A wait of the library gives up at once on a client it calls hung.)
    const double until = platform::Monotonic() + 4.0;
    while (platform::ClientHung() && platform::Monotonic() < until) Sleep(20);
    ASSERT_FALSE(platform::ClientHung());
    platform::DoEvents();
    // The user selects another mail; a release on the icon that a press
    // left behind would take it out.
    const platform::Window box = aol::FindMailbox();
    const platform::Window list = platform::FirstChild(
        platform::NthChild(platform::FirstChild(box, u"_AOL_TabControl"), u"_AOL_TabPage", 1), u"_AOL_Tree");
    platform::Send(list, LB_SETCURSEL, 2, 0);
    platform::Send(platform::NthChild(box, u"_AOL_Icon", 7), WM_LBUTTONUP, 0, 0);
    for (const json& e : sim_->Events({{"event", "mail.removed"}})) EXPECT_EQ(e["text"], "2\tbob\tb");
    const std::vector<std::string> page = Page(1);
    EXPECT_NE(std::find(page.begin(), page.end(), "3\tcat\tc"), page.end());
  }
}

// An item the client will not remove, and an empty text that matches the
// empty sender beyond the end of the list: each position is examined a
// bounded number of times and the operation ends.
TEST_P(MailboxTest, RemovalsTheClientIgnoresDoNotStopTheOperation) {
  const json refused = {{"text", "2\tbob\tx"}, {"refuse", true}};
  Setup({{"1\tbob\tx", refused, "3\tbob\tx", "4\tann\ty"}, json::array(), json::array()});
  aol::MailRemoveMatching(u"bob");
  EXPECT_EQ(Selections(*sim_), (std::vector<long long>{0, 0, 1}));
  EXPECT_EQ(Page(1), (std::vector<std::string>{"2\tbob\tx", "4\tann\ty"}));

  Setup({{"1\tbob\tx", refused, "3\tbob\tx", "4\tann\ty"}, json::array(), json::array()});
  aol::MailKeepMatching(u"ann");
  EXPECT_EQ(Page(1), (std::vector<std::string>{"2\tbob\tx", "4\tann\ty"}));

  Setup({{"1\tbob\tx", refused, "3\tbob\tx", "4\tbob\tx"}, json::array(), json::array()});
  CaptionWindow progress(L"Corvix");
  aol::MailRemoveDuplicates(progress.handle(), false);
  EXPECT_EQ(Page(1), (std::vector<std::string>{"1\tbob\tx", "2\tbob\tx"}));
  EXPECT_EQ(sim_->Events({{"event", "mail.refused"}}).size(), 1u);

  Setup({{"1\t\tx", "2\tann\ty", "3\t\tz"}, json::array(), json::array()});
  aol::MailRemoveMatching(u"");
  EXPECT_EQ(Page(1), std::vector<std::string>{"2\tann\ty"});
  for (long long at : Selections(*sim_)) EXPECT_LT(at, 3);  // no removal step beyond the end
}

// A mail arrives right after the remover has read the list (at the top, so
// every item moves down one place): no mail that is not a repeat is
// removed, and the repeats still go.
TEST_P(MailboxTest, RemoveDuplicatesWhenAMailArrivesAfterTheListWasRead) {
  const json page = {"1\tp\ts", "2\tq\tt", "3\tp\ts", "4\tr\tu", "5\tq\tt"};
  Setup({page, json::array(), json::array()}, nullptr,
        {{"arrive", {{{"list", "page1"}, {"at", 0}, {"text", "0\tnew\tmail"}, {"afterReads", 5}}}}});
  CaptionWindow progress(L"Corvix");
  aol::MailRemoveDuplicates(progress.handle(), true);
  ASSERT_EQ(sim_->Events({{"event", "mail.arrived"}}).size(), 1u);
  EXPECT_EQ(Page(1), (std::vector<std::string>{"0\tnew\tmail", "1\tp\ts", "2\tq\tt", "4\tr\tu"}));
  std::vector<std::string> removed;
  for (const json& e : sim_->Events({{"event", "mail.removed"}})) removed.push_back(e["text"]);
  EXPECT_EQ(removed, (std::vector<std::string>{"3\tp\ts", "5\tq\tt"}));
  EXPECT_EQ(progress.captions.back(), u"Corvix");
}

// The three removers over a short list, with the mail that arrives at the
// top during the run: never one of the operation's targets.
struct Remover {
  const char* name;
  std::function<void(platform::Window)> run;
  json page;
  std::vector<std::string> targets;
  std::string arriving;
};
const std::vector<Remover>& Removers() {
  static const std::vector<Remover> table = {
      {"remove matching", [](platform::Window) { aol::MailRemoveMatching(u"bob"); },
       {"1\tbob\ta", "2\tann\tb", "3\tBob\tc", "4\tcat\td"}, {"1\tbob\ta", "3\tBob\tc"}, "0\tdee\tnew"},
      {"keep matching", [](platform::Window) { aol::MailKeepMatching(u"ann"); },
       {"1\tbob\ta", "2\tann\tb", "3\tcat\tc", "4\tAnn\td"}, {"1\tbob\ta", "3\tcat\tc"}, "0\tann\tnew"},
      {"remove duplicates", [](platform::Window w) { aol::MailRemoveDuplicates(w, true); },
       {"1\tp\ts", "2\tq\tt", "3\tp\ts", "4\tq\tt"}, {"3\tp\ts", "4\tq\tt"}, "0\tr\tnew"},
  };
  return table;
}

class ArrivalTest : public MailboxTest {
 protected:
  // The instant client removes inside the click: a count that did not drop
  // (mail came as the item went) is not waited on long.
  void SetUp() override {
    MailboxTest::SetUp();
    if (!Profile().slow) platform::Bounds().listChange = 0.05;
  }
  // Runs the remover with a mail arriving at the top when `arrival` says
  // (the "arrive" entry's keys beside list, at and text); false when no mail
  // arrived. Checks that exactly the targets were removed and that the rest,
  // the new mail first, stayed in order.
  bool RunWithArrival(const Remover& r, const json& arrival) {
    if (!set_) {
      Setup({json::array(), json::array(), json::array()});
      set_ = true;
    }
    // The same mailbox each run, its list set afresh: a new scenario costs
    // far more than a run.
    sim_->Command("mail.set", {{"list", "page1"}, {"items", r.page}});
    sim_->ClearLog();
    json a = arrival;
    a["list"] = "page1", a["at"] = 0, a["text"] = r.arriving;
    sim_->Command("mail.arrive", a);
    CaptionWindow progress(L"Corvix");
    r.run(progress.handle());
    const bool arrived = !sim_->Events({{"event", "mail.arrived"}}).empty();
    std::vector<std::string> removed, left;
    for (const json& e : sim_->Events({{"event", "mail.removed"}})) removed.push_back(e["text"]);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, r.targets);
    if (arrived) left.push_back(r.arriving);
    for (const json& item : r.page)
      if (std::find(r.targets.begin(), r.targets.end(), item) == r.targets.end()) left.push_back(item);
    EXPECT_EQ(Page(1), left);
    EXPECT_EQ(progress.captions.empty() ? u"Corvix" : progress.captions.back(), u"Corvix");
    return arrived;
  }
  bool set_ = false;
};
CORVIX_PROFILES(ArrivalTest);

// A mail arrives right before each request the run makes of the mailbox in
// turn (after a read, between a read and the select, between the select and
// the click, after the click), until one run ends before it came.
TEST_P(ArrivalTest, AtEveryPointOfARunOnlyTheTargetsAreRemoved) {
  if (Profile().slow) GTEST_SKIP() << "the points are the requests, which a slow client does not reorder";
  for (const Remover& r : Removers()) {
    for (long long k = 1;; ++k) {
      SCOPED_TRACE(std::string(r.name) + ", before request " + std::to_string(k));
      if (!RunWithArrival(r, {{"beforeRequest", k}}) || HasFailure()) break;
    }
  }
}

// As first found: a mail arriving at the top after the 1st to 12th item read.
TEST_P(ArrivalTest, AfterEachOfTheFirstTwelveReadsOnlyTheTargetsAreRemoved) {
  if (Profile().slow) GTEST_SKIP() << "the instant client shows it";
  for (const Remover& r : Removers())
    for (int k = 1; k <= 12; ++k) {
      SCOPED_TRACE(std::string(r.name) + ", after read " + std::to_string(k));
      RunWithArrival(r, {{"afterReads", k}});
      if (HasFailure()) return;
    }
}

// The client takes each item out well after the click: every remover gives
// the result it gives against a client that removes inside the click.
TEST_P(MailboxTest, RemoversStayRightWhenTheClientRemovesAMomentAfterTheClick) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "the case sets its own delay";
  struct Case {
    const char* name;
    std::function<void(platform::Window)> run;
    json page;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"remove matching", [](platform::Window) { aol::MailRemoveMatching(u"bob"); },
       {"1\tbob\ta", "2\tBob\tb", "3\tann\tc", "4\tbob\td"}, {"3\tann\tc"}},
      {"keep matching", [](platform::Window) { aol::MailKeepMatching(u"ann"); },
       {"1\tbob\ta", "2\tbob\tb", "3\tann\tc", "4\tcat\td"}, {"3\tann\tc"}},
      {"remove duplicates", [](platform::Window w) { aol::MailRemoveDuplicates(w, true); },
       {"1\tp\ts", "2\tp\ts", "3\tp\ts", "4\tq\tt", "5\tq\tt"}, {"1\tp\ts", "4\tq\tt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup({c.page, json::array(), json::array()}, nullptr, {{"removeDelayMs", 100}});
    CaptionWindow progress(L"Corvix");
    c.run(progress.handle());
    EXPECT_EQ(Page(1), c.left);
  }
}

using corvix::testing::ReferenceRemoveDuplicates;

struct Outcome {
  std::vector<long long> selections;
  std::vector<std::string> list;
  std::vector<std::u16string> captions;
  json removed;
};

class DuplicatesTest : public MailboxTest {
 protected:
  // The reference reads the count right after each click: it takes a client
  // that removes inside the click.
  bool SkipForSlowClients() const { return Profile().slow; }
  Outcome Run(const json& page, bool reference) {
    Setup({page, json::array(), json::array()});
    CaptionWindow progress(L"Corvix");
    if (reference) ReferenceRemoveDuplicates(progress.handle(), true);
    else aol::MailRemoveDuplicates(progress.handle(), true);
    json removed = json::array();
    for (const json& e : sim_->Events({{"event", json::array({"mail.removed", "mail.refused"})}}))
      removed.push_back({e["event"], e["index"]});
    return {Selections(*sim_), Page(1), progress.captions, removed};
  }
  void ExpectSame(const json& page) {
    const Outcome ours = Run(page, false), ref = Run(page, true);
    EXPECT_EQ(ours.selections, ref.selections);
    EXPECT_EQ(ours.list, ref.list);
    ExpectProgressOf(ours.captions, ref.captions);
    EXPECT_EQ(ours.removed, ref.removed);
  }
};

// The client changes the list while the remover runs (new mail comes in as an
// item goes, or a second item goes with it): the result is that of reading
// the list afresh for every comparison.
TEST_P(DuplicatesTest, ListChangedByTheClientGivesTheSameResultAsReadingAfresh) {
  if (SkipForSlowClients()) GTEST_SKIP() << "the reference takes a client that removes inside the click";
  const json arrives = {{"text", "3\tp\ts"}, {"onRemove", {{"insert", {{{"at", 0}, {"text", "0\tq\tt"}}}}}}};
  ExpectSame({"1\tp\ts", "2\tq\tt", arrives, "4\tq\tt", "5\tp\ts", "6\tr\tu", "7\tq\tt"});
}

// The client takes the compared item out along with its repeat: the
// remover that reads afresh then removes "5 p s" too, the last mail of its
// kind; this one removes only what repeats a mail still in the list.
TEST_P(DuplicatesTest, AnItemIsRemovedOnlyWhileAnEarlierOneItRepeatsIsInTheList) {
  if (SkipForSlowClients()) GTEST_SKIP() << "the order of the client's changes is the case";
  const json takesAnother = {{"text", "3\tp\ts"}, {"onRemove", {{"remove", {0}}}}};
  const Outcome ours = Run({"1\tp\ts", "2\tq\tt", takesAnother, "4\tq\tt", "5\tp\ts", "6\tr\tu", "7\tq\tt"}, false);
  EXPECT_EQ(ours.list, (std::vector<std::string>{"2\tq\tt", "4\tq\tt", "5\tp\ts", "6\tr\tu"}));
  EXPECT_EQ(ours.removed, json::parse(R"([["mail.removed", 2], ["mail.removed", 4]])"));
  EXPECT_EQ(ours.captions.back(), u"Corvix");
}
CORVIX_PROFILES(DuplicatesTest);

TEST_P(DuplicatesTest, MatchesTheItemByItemRemoverOnMixedLists) {
  if (SkipForSlowClients()) GTEST_SKIP() << "the reference takes a client that removes inside the click";
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3; ++round) {
    json page = json::array();
    for (int k = 0; k < 18; ++k) {
      const std::string text = std::to_string(k) + "\t" + "pqr"[rng() % 3] + "\t" + "sSt"[rng() % 3];
      if (rng() % 9 == 0) page.push_back({{"text", text}, {"refuse", true}});
      else if (rng() % 17 == 0) page.push_back(std::to_string(k) + "\t\tempty");
      else page.push_back(text);
    }
    SCOPED_TRACE(page.dump());
    ExpectSame(page);
  }
}

// Wine sizes another process's item text request by asking the item's
// length itself, with no bound: a client that hangs just before would hold
// the read (and a removal making it) for as long as it hangs. The read ends
// within the send bound, the client counts as hung, and once it wakes its
// items read again.
TEST_P(MailboxTest, AnItemReadOfAClientThatHangsEndsWithinTheSendBound) {
  if (Profile().slow) GTEST_SKIP() << "the hang is the case";
  Setup({{"1\tann\tx"}, json::array(), json::array()});
  const platform::Window list = platform::FirstChild(
      platform::NthChild(platform::FirstChild(aol::FindMailbox(), u"_AOL_TabControl"), u"_AOL_TabPage", 1), u"_AOL_Tree");
  platform::Bounds().send = 0.3;
  const platform::HangWatch watch;
  sim_->Command("faults.hang", {{"ms", 3000}});
  const double t0 = platform::Monotonic();
  EXPECT_EQ(platform::ReadListItem(list, 0, LB_GETTEXTLEN, LB_GETTEXT), u"");
  EXPECT_LT(platform::Monotonic() - t0, 1.0);
  EXPECT_TRUE(watch.hit());
  sim_->Command("faults.unhang");
  EXPECT_TRUE(corvix::testing::Eventually([&] { return aol::MailColumn2(0) == u"ann"; }, 3.0));
}

// The client's item grows between the length request and the text request
// (under Wine the whole grown text is copied back): the read gives the new
// text and nothing is overwritten.
TEST_P(MailboxTest, AnItemThatGrowsBetweenLengthAndTextIsReadWhole) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing for a slow client to reorder";
  const std::string grown = "1\tbob\t" + std::string(300000, 'x');
  Setup({{{{"text", "1\tbob\tshort"}, {"grow", grown}}, "2\tann\tz"}, json::array(), json::array()},
        {{{"text", "a"}, {"grow", "a\tb\t" + std::string(70000, 'y')}}});
  EXPECT_EQ(aol::MailColumn3(0), U16(std::string(300000, 'x')));
  EXPECT_EQ(aol::SavedMailColumn3(0), U16(std::string(70000, 'y')));
  EXPECT_EQ(sim_->Events({{"event", "mail.grown"}}).size(), 2u);
  EXPECT_EQ(aol::MailColumn2(1), u"ann");
  EXPECT_EQ(aol::MailColumn3(0), U16(std::string(300000, 'x')));
}

}  // namespace
