// Writing, forwarding and probing mail against the simulated client: the
// messages each operation sends, in order, the mail the client sent, and the
// windows left open; every wait ends within its bound when the client does
// not answer.
#include <gtest/gtest.h>

#include <memory>
#include <chrono>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "aol/core.h"
#include "aol/mailsend.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "tests/helpers.h"
#include "tests/profiles.h"
#include "tests/sim_log.h"
#include "text/utf.h"

namespace {

using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;

using corvix::testing::U8;

// The messages that drive or read the client's windows, one line each:
// "owner/class#index MSG argument", " posted" when posted. Wine hands the
// client's window a text request from another program twice; a run of
// equal WM_GETTEXT lines counts as one.
std::vector<std::string> Sequence(corvix::sim::Client& sim) {
  static const corvix::testing::LineFormat kFormat = [] {
    corvix::testing::LineFormat f;
    f.messages = {"WM_SETTEXT", "WM_GETTEXT", "WM_GETTEXTLENGTH", "WM_LBUTTONDOWN",
                  "WM_LBUTTONUP", "WM_KEYDOWN", "WM_KEYUP", "WM_CLOSE"};
    f.fold = {"WM_GETTEXT"};
    return f;
  }();
  return corvix::testing::MessageLines(sim, kFormat);
}

// Every window the client shows, as "class caption"; the windows the user
// had open before (scenario "live") left out.
std::multiset<std::string> Shown(corvix::sim::Client& sim) {
  std::multiset<std::string> out;
  std::set<unsigned long long> own;
  const json users = sim.Command("live.own");
  for (const json& w : users["windows"])
    if (w.is_object()) own.insert(w.value("hwnd", 0ull));
  std::vector<json> todo(1, json{{"children", sim.Windows()}});
  while (!todo.empty()) {
    json w = todo.back();
    todo.pop_back();
    for (const json& c : w.value("children", json::array())) {
      if (own.count(c.value("hwnd", 0ull))) continue;
      const std::string cls = c.value("class", "");
      if (cls == "AOL Child" || cls == "#32770") out.insert(cls + " " + c.value("caption", ""));
      todo.push_back(c);
    }
  }
  return out;
}
bool IsShown(corvix::sim::Client& sim, const std::string& what) { return Shown(sim).count(what) > 0; }

using corvix::testing::Eventually;

const std::vector<std::string> kOpenWriteMail = {"America Online/_AOL_Icon#2 WM_LBUTTONDOWN 0 posted",
                                                 "America Online/_AOL_Icon#2 WM_LBUTTONUP 0 posted"};

class MailSendTest : public corvix::testing::Profiled {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<corvix::sim::Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    Profiled::SetUp();
    platform::Bounds().window = 1.0;
    platform::Bounds().clickLoop = 3;
    // Each reading of the clock is a second later: a pause of n seconds
    // takes two readings and no real time; against a slow client a
    // reading takes 150 ms, so a pause outlasts the client's reaction (at
    // most 50 ms) even on a loaded machine: at 60 ms a forward was clicked
    // twice once on two busy cores.
    clockReads_ = 0;
    const bool slow = Profile().slow;
    platform::SetClockForTest([this, slow] {
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return 3600.0 + clockReads_++;
    });
  }
  void TearDown() override {
    platform::SetClockForTest(nullptr);
    Profiled::TearDown();
  }
  void Setup(json mail, json windows = json::array(), json live = nullptr) {
    json scenario = {{"mail", mail}, {"windows", windows}};
    if (!live.is_null()) scenario["live"] = live;
    SetupLive(*sim_, scenario);
  }
  int Pauses() const { return clockReads_ / 2; }
  json Sent() { return sim_->Events({{"event", "mail.sent"}}); }

  static std::unique_ptr<corvix::sim::Sim> sim_;
  corvix::testing::BoundsGuard bounds_;  // Bounds() as they were before the test
  int clockReads_ = 0;
};
std::unique_ptr<corvix::sim::Sim> MailSendTest::sim_;
CORVIX_PROFILES(MailSendTest);

TEST_P(MailSendTest, SendMailFillsRecipientsSubjectAndMessageThenClicksTheFourteenthIcon) {
  Setup({{"known", {"Bob", "Ann Lee"}}});
  aol::SendMail(u"Bob, Ann Lee", u"Hello", u"Hi there é");
  std::vector<std::string> expected = kOpenWriteMail;
  for (const char* line : {"Write Mail/_AOL_Edit#1 WM_SETTEXT Bob, Ann Lee", "Write Mail/_AOL_Edit#3 WM_SETTEXT Hello",
                           "Write Mail/RICHCNTL#1 WM_SETTEXT Hi there é", "Write Mail/_AOL_Icon#14 WM_LBUTTONDOWN 0",
                           "Write Mail/_AOL_Icon#14 WM_LBUTTONUP 0"})
    expected.push_back(line);
  EXPECT_EQ(Sequence(*sim_), expected);
  // SendMail returns once it clicked: a slow client sends a moment later.
  ASSERT_TRUE(Eventually([&] { return !Sent().empty(); }));
  json sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["to"], json({"Bob", "Ann Lee"}));
  EXPECT_EQ(sent[0]["subject"], "Hello");
  EXPECT_EQ(sent[0]["text"], "Hi there é");
  EXPECT_EQ(Pauses(), 1);
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child Write Mail"); }));
}

// "Write Mail" does not come, or comes without its send icon: nothing is
// filled in, and the incomplete window is closed again.
TEST_P(MailSendTest, SendMailGivesUpAfterItsBoundWhenTheWindowIsMissingOrIncomplete) {
  for (const char* option : {"noWrite", "incomplete"}) {
    SCOPED_TRACE(option);
    Setup({{option, true}});
    const double start = platform::Monotonic();
    aol::SendMail(u"Bob", u"Hello", u"Hi");
    EXPECT_LT(platform::Monotonic() - start, 3.0);
    std::vector<std::string> seq = Sequence(*sim_);
    ASSERT_GE(seq.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(seq.begin(), seq.begin() + 2), kOpenWriteMail);
    for (const std::string& line : seq) EXPECT_EQ(line.find("WM_SETTEXT"), std::string::npos) << line;
    EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child Write Mail"); }));
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_P(MailSendTest, ForwardDropsThePrefixFillsInAndClosesTheReaderOnceTheMailWent) {
  Setup({{"known", {"Bob"}}}, {{{"kind", "mailread"}, {"from", "Ann"}, {"subject", "abc"}}});
  aol::ForwardMail(u"Bob", u"see below", true);
  ASSERT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child abc"); }));
  const std::vector<std::string> expected = {
      "abc/_AOL_Icon#7 WM_LBUTTONDOWN 0",        "abc/_AOL_Icon#7 WM_LBUTTONUP 0",
      "Fwd: abc/_AOL_Edit#3 WM_GETTEXTLENGTH 0", "Fwd: abc/_AOL_Edit#3 WM_GETTEXT 9",
      "Fwd: abc/_AOL_Edit#3 WM_SETTEXT abc",     "Fwd: abc/_AOL_Edit#1 WM_SETTEXT Bob",
      "Fwd: abc/RICHCNTL#1 WM_SETTEXT see below", "Fwd: abc/_AOL_Icon#12 WM_LBUTTONDOWN 0",
      "Fwd: abc/_AOL_Icon#12 WM_LBUTTONUP 0",    "abc/AOL Child#1 WM_CLOSE 0 posted"};
  EXPECT_EQ(Sequence(*sim_), expected);
  EXPECT_EQ(Pauses(), 1);
  json sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["subject"], "abc");
  EXPECT_EQ(sent[0]["text"], "see below");
  EXPECT_TRUE(sent[0]["forward"].get<bool>());
}

TEST_P(MailSendTest, ForwardSubjectIsLeftAloneWithoutTheFlagAndEmptiedWhenAllPrefix) {
  struct Case {
    const char* prefix;
    const char* subject;
    bool drop;
    const char* sentSubject;
  };
  const Case cases[] = {{"Fwd: ", "abc", false, "Fwd: abc"}, {"", "Hi", true, ""}, {"", "Hello", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    Setup({{"known", {"Bob"}}, {"forwardPrefix", c.prefix}},
          {{{"kind", "mailread"}, {"from", "Ann"}, {"subject", c.subject}}});
    aol::ForwardMail(u"Bob", u"fyi", c.drop);
    json sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["subject"], c.sentSubject);
    if (!c.drop) {
      for (const std::string& line : Sequence(*sim_)) EXPECT_EQ(line.find("_AOL_Edit#3"), std::string::npos) << line;
    }
  }
}

// The client reports failed recipients: one click, then the reader, the
// writing window and the "Error" window stay open.
TEST_P(MailSendTest, ForwardStopsAtTheErrorWindowAndLeavesTheWindowsOpen) {
  Setup({{"known", {"Bob"}}}, {{{"kind", "mailread"}, {"subject", "abc"}}});
  aol::ForwardMail(u"Bob, Nobody", u"fyi", false);
  EXPECT_EQ(sim_->Messages({{"msg", "WM_LBUTTONUP"}, {"owner", "Fwd: abc"}}).size(), 1u);
  EXPECT_EQ(Pauses(), 1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(sim_->Messages({{"msg", "WM_CLOSE"}}).empty());
  const auto shown = Shown(*sim_);
  EXPECT_TRUE(shown.count("AOL Child abc"));
  EXPECT_TRUE(shown.count("AOL Child Fwd: abc"));
  EXPECT_TRUE(shown.count("AOL Child Error"));
}

// A slow client sends on the third click; a client that never sends ends
// the loop at its bound, and the writing window the forward opened is
// closed with its mail discarded while the reader stays.
TEST_P(MailSendTest, ForwardClicksOnceASecondUntilTheMailGoesOrTheBoundEnds) {
  Setup({{"known", {"Bob"}}, {"sendOnClick", 3}}, {{{"kind", "mailread"}, {"subject", "abc"}}});
  aol::ForwardMail(u"Bob", u"fyi", false);
  EXPECT_EQ(sim_->Messages({{"msg", "WM_LBUTTONUP"}, {"owner", "Fwd: abc"}}).size(), 3u);
  EXPECT_EQ(Pauses(), 3);
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child abc"); }));

  Setup({{"known", {"Bob"}}, {"ignoreSend", true}}, {{{"kind", "mailread"}, {"subject", "abc"}}});
  aol::ForwardMail(u"Bob", u"fyi", false);
  EXPECT_EQ(sim_->Messages({{"msg", "WM_LBUTTONUP"}, {"owner", "Fwd: abc"}}).size(), 3u);
  EXPECT_EQ(sim_->Events({{"event", "mail.discarded"}}).size(), 1u);
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child Fwd: abc"); }));
  EXPECT_TRUE(IsShown(*sim_, "AOL Child abc"));
  EXPECT_FALSE(IsShown(*sim_, "#32770 America Online"));
}

// The first edit's text of every "Write Mail" window but the user's own.
std::multiset<std::string> WriteMailRecipients(corvix::sim::Client& sim) {
  std::set<unsigned long long> own;
  const json users = sim.Command("live.own");
  for (const json& w : users["windows"])
    if (w.is_object()) own.insert(w.value("hwnd", 0ull));
  std::multiset<std::string> out;
  for (const json& w : sim.Windows())
    for (const json& c : w.value("children", json::array()))  // frame > MDIClient > AOL Child
      for (const json& child : c.value("children", json::array()))
        if (child.value("caption", "") == "Write Mail" && !own.count(child.value("hwnd", 0ull)))
          for (const json& control : child.value("children", json::array()))
            if (control.value("class", "") == "_AOL_Edit" && control.value("index", 0) == 1)
              out.insert(control.value("caption", ""));
  return out;
}

TEST_P(MailSendTest, ForwardWithoutAReaderDoesNothing) {
  if (SkipWithUserWindows()) GTEST_SKIP() << "the user's unsent instant message looks like a reading window";
  Setup({{"known", {"Bob"}}}, {{{"kind", "mailwrite"}, {"to", "Carl"}, {"text", "draft"}}});
  aol::ForwardMail(u"Bob", u"fyi", false);
  EXPECT_TRUE(Sequence(*sim_).empty());
}

// A mail the user is writing stays untouched: it is neither taken for the
// window a click opens (the client opens that one a moment later) nor
// clicked once the forward went and the draft is the first writing window.
TEST_P(MailSendTest, AnOpenDraftIsNeverFilledInOrSent) {
  const json draft = {{"kind", "mailwrite"}, {"to", "Carl"}, {"text", "draft"}};
  Setup({{"known", {"Bob", "Carl"}}, {"writeDelayMs", 150}}, {draft, {{"kind", "mailread"}, {"subject", "abc"}}});
  aol::ForwardMail(u"Bob", u"fyi", false);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]["to"], json({"Bob"}));
  EXPECT_TRUE(sim_->Messages({{"owner", "Write Mail"}}).empty());
  EXPECT_EQ(WriteMailRecipients(*sim_), std::multiset<std::string>{"Carl"});

  Setup({{"known", {"Bob", "Carl"}}, {"writeDelayMs", 150}}, {draft});
  aol::SendMail(u"Bob", u"Hello", u"Hi");
  ASSERT_TRUE(Eventually([&] { return !Sent().empty(); }));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]["to"], json({"Bob"}));
  EXPECT_EQ(WriteMailRecipients(*sim_), std::multiset<std::string>{"Carl"});
}

// The probe mails "*" and the name; the name counts as listed without
// blanks and in any letter case. The windows it opened are closed and the
// client's question about the unsent mail is answered "&No".
TEST_P(MailSendTest, ScreenNameAliveLooksForTheNameAmongTheFailedRecipients) {
  struct Case {
    const char* name;
    json known;
    bool canonical;
    bool alive;
    const char* after;
  };
  const Case cases[] = {
      {"SOME Body", json::array(), true, false, "SOMEBody"},   // listed as "somebody"
      {"Some Body", json::array(), false, false, "SomeBody"},  // listed as typed
      {"Real Name", json({"realname"}), false, true, "RealName"},
      {"", json::array(), false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup({{"known", c.known}, {"listCanonical", c.canonical}});
    std::u16string name = corvix::text::FromUtf8Lossy(c.name);
    EXPECT_EQ(aol::ScreenNameAlive(name), c.alive);
    EXPECT_EQ(U8(name), c.after);
    json sent = sim_->Messages({{"msg", "WM_SETTEXT"}, {"owner", "Write Mail"}});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["text"], std::string("*, ") + c.name);
    EXPECT_EQ(sent[1]["text"], "You alive?");
    EXPECT_EQ(sent[2]["text"], "=)");
    json boxes = sim_->Events({{"event", "box"}});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["answer"], "No");
    EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child Error") && !IsShown(*sim_, "AOL Child Write Mail"); }));
    EXPECT_TRUE(Sent().empty());
  }
  std::vector<std::string> tail = Sequence(*sim_);
  tail.erase(tail.begin(), tail.end() - 6);
  const std::vector<std::string> expected = {"Error/_AOL_View#1 WM_GETTEXTLENGTH 0", "Error/_AOL_View#1 WM_GETTEXT 93",
                                             "Error/AOL Child#1 WM_CLOSE 0 posted",
                                             "Write Mail/AOL Child#1 WM_CLOSE 0 posted",
                                             "America Online/Button#2 WM_KEYDOWN 32",
                                             "America Online/Button#2 WM_KEYUP 32"};
  EXPECT_EQ(tail, expected);
}

// An "Error" window left from an earlier send (the user's) is neither read
// as the probe's answer nor closed; nor does it end a forward's clicking.
const json kOldError = {
    {"own", {{{"kind", "error"}, {"entries", {{{"name", "OldFriend"}, {"reason", "Not a known member"}}}}}}}};

TEST_P(MailSendTest, ScreenNameAliveWithAnOldErrorWindowOpen) {
  Setup({{"known", {"Real Name"}}}, json::array(), kOldError);
  std::u16string name = u"No Such Name";
  EXPECT_FALSE(aol::ScreenNameAlive(name));  // listed in the new "Error" window
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child Error") && !IsShown(*sim_, "AOL Child Write Mail"); }));
  name = u"Real Name";
  EXPECT_TRUE(aol::ScreenNameAlive(name));
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child Error") && !IsShown(*sim_, "AOL Child Write Mail"); }));
}

// A mail of the user's fails as the probe's does: its "Error" window, which
// does not list "*", is not the probe's answer and is left open.
TEST_P(MailSendTest, ScreenNameAliveReadsOnlyTheErrorWindowThatListsItsInvalidRecipient) {
  Setup({{"userFails", {"PenPal"}}});
  std::u16string name = u"Ghost";
  EXPECT_FALSE(aol::ScreenNameAlive(name));  // listed beside "*", not in the user's window
  EXPECT_TRUE(Eventually([&] {
    return !IsShown(*sim_, "AOL Child Write Mail") && sim_->Events({{"event", "close"}, {"caption", "Error"}}).size() == 1;
  }));
  EXPECT_TRUE(corvix::testing::AnyWindow(*sim_, [](const json& w) {
    return w.value("class", "") == "_AOL_View" && w.value("caption", "").find("PenPal") != std::string::npos;
  }));
}

TEST_P(MailSendTest, ForwardWithAnOldErrorWindowOpen) {
  Setup({{"known", {"Bob"}}}, {{{"kind", "mailread"}, {"subject", "abc"}}}, kOldError);
  aol::ForwardMail(u"Bob", u"fyi", false);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]["to"], json({"Bob"}));
  EXPECT_EQ(Sent()[0]["text"], "fyi");
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child abc") && !IsShown(*sim_, "AOL Child Fwd: abc"); }));
}

TEST_P(MailSendTest, ScreenNameAliveWithoutAnErrorWindowEndsAtItsBoundAndClosesWhatItOpened) {
  Setup({{"ignoreSend", true}});
  std::u16string name = u"Some Body";
  EXPECT_FALSE(aol::ScreenNameAlive(name));
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child Write Mail"); }));
  EXPECT_FALSE(IsShown(*sim_, "#32770 America Online"));
  EXPECT_EQ(sim_->Events({{"event", "mail.discarded"}}).size(), 1u);
}

TEST_P(MailSendTest, FindersTellWritingAndReadingWindowsFromLookalikes) {
  if (SkipWithUserWindows()) GTEST_SKIP() << "the user's unsent instant message looks like a reading window";
  // Created last, found first: each lookalike stands before the real one.
  Setup(json::object(), {{{"kind", "mailread"}, {"subject", "Real reader"}},
                         {{"caption", "Two rich"}, {"children", {"RICHCNTL", "RICHCNTL"}}},
                         {{"caption", "Combo"}, {"children", {"RICHCNTL", "_AOL_Combobox"}}},
                         {{"caption", "Fonts"}, {"children", {"RICHCNTL", "_AOL_FontCombo"}}},
                         {{"kind", "mailwrite"}},
                         {{"caption", "Later"}, {"children", {{{"class", "_AOL_Static"}, {"text", "Send Later"}}}}}});
  EXPECT_EQ(aol::GetText(aol::FindMailRead()), u"Real reader");
  EXPECT_EQ(aol::GetText(aol::FindMailWrite()), u"Write Mail");
  Setup(json::object(), {{{"caption", "Two rich"}, {"children", {"RICHCNTL", "RICHCNTL"}}}});
  EXPECT_EQ(aol::FindMailRead(), 0u);
  EXPECT_EQ(aol::FindMailWrite(), 0u);
}

TEST_P(MailSendTest, CloseMailWindowsClosesTheWritingAndTheReadingWindow) {
  if (SkipWithUserWindows()) GTEST_SKIP() << "the user's unsent instant message looks like a reading window";
  Setup(json::object(), {{{"kind", "mailread"}, {"subject", "abc"}}, {{"kind", "mailwrite"}}});
  aol::CloseMailWindows();
  EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child abc") && !IsShown(*sim_, "AOL Child Write Mail"); }));
  const auto closes = sim_->Messages({{"msg", "WM_CLOSE"}});
  ASSERT_GE(closes.size(), 2u);
  EXPECT_EQ(closes[0]["owner"], "Write Mail");
  EXPECT_EQ(closes[1]["owner"], "abc");
  EXPECT_TRUE(IsShown(*sim_, "AOL Child Lobby"));
}

TEST_P(MailSendTest, CloseMailWindowsAsksAWindowHoldingAnUnsentMailOnceAndKeepsItsBound) {
  if (SkipWithUserWindows()) GTEST_SKIP() << "the user's unsent instant message looks like a reading window";
  // The client keeps the window while it asks whether to keep the mail.
  Setup(json::object(), {{{"kind", "mailwrite"}, {"to", "Bob"}, {"subject", "draft"}, {"text", "unsent"}}});
  const double t0 = platform::Monotonic();
  aol::CloseMailWindows();
  EXPECT_LT(platform::Monotonic() - t0, platform::Bounds().window + 1.0);
  EXPECT_EQ(sim_->Messages({{"msg", "WM_CLOSE"}}).size(), 1u);
  EXPECT_TRUE(IsShown(*sim_, "AOL Child Write Mail"));
}


namespace mailwindows {

// The user's unsent instant message, open before the operation: the same
// children as a window in which a mail is read (a first RICHCNTL, no second,
// no combo box), but an instant message window by its caption.
const json kDraftIm = {{"kind", "im"}, {"draftTo", "BestFriend"}, {"text", "see you at eight?"}};

// Nothing but reads reached the instant message windows.
void ExpectOnlyReadsTo(corvix::sim::Client& sim, const char* owner) {
  for (const json& m : sim.Messages({{"owner", owner}}))
    EXPECT_NE(m.value("msg", "").find("GET"), std::string::npos) << m.dump();
}

}  // namespace mailwindows

TEST_P(MailSendTest, ForwardNeverTakesTheUsersUnsentInstantMessageForTheMailBeingRead) {
  // Only the draft is open (the user's own window, checked after the test):
  // nothing is being read, so nothing is clicked or sent. With the user's
  // windows of the last profile a mail of theirs is being read, and that one
  // the forward would send on by its definition.
  if (!Profile().own) {
    Setup({{"known", {"Bob"}}}, json::array(), {{"own", {mailwindows::kDraftIm}}});
    aol::ForwardMail(u"Bob", u"fyi", false);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(sim_->Messages({{"msg", {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_SETTEXT"}}}).empty());
  }
  // A mail is being read and the user's newer draft stands in front of it:
  // the mail is forwarded, the draft only looked at.
  Setup({{"known", {"Bob"}}}, {{{"kind", "mailread"}, {"subject", "abc"}}, mailwindows::kDraftIm});
  aol::ForwardMail(u"Bob", u"fyi", false);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0]["to"], json({"Bob"}));
  EXPECT_EQ(sim_->Messages({{"msg", "WM_LBUTTONUP"}, {"owner", "abc"}, {"index", 7}}).size(), 1u);
  mailwindows::ExpectOnlyReadsTo(*sim_, "Send Instant Message");
  EXPECT_TRUE(IsShown(*sim_, "AOL Child Send Instant Message"));
}

TEST_P(MailSendTest, CloseMailWindowsLeavesTheUsersUnsentInstantMessageOpen) {
  if (SkipWithUserWindows()) GTEST_SKIP() << "the user's mail windows are what it closes";
  // With a reading window, and without one; the draft is the user's own
  // window, so the check after the test sees that it got nothing but reads
  // and is still open, unchanged.
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "with a reading window" : "without one");
    const json windows = reading ? json{{{"kind", "mailread"}, {"subject", "abc"}}} : json::array();
    Setup(json::object(), windows, {{"own", {mailwindows::kDraftIm}}});
    aol::CloseMailWindows();
    if (reading) {
      EXPECT_TRUE(Eventually([&] { return !IsShown(*sim_, "AOL Child abc"); }));
    }
    EXPECT_EQ(sim_->Messages({{"msg", "WM_CLOSE"}}).size(), reading ? 1u : 0u);
    CheckUserWindows();
  }
}

}  // namespace
