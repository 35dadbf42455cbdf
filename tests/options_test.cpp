// The main window's "Options" entries: the instant message switches and the
// link poster.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/form88.h"
#include "app/options.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "tests/expected_fades.h"
#include "tests/helpers.h"
#include "tests/profiles.h"
#include "text/utf.h"

namespace {

using corvix::sim::json;
namespace app = corvix::app;
namespace platform = corvix::platform;

using corvix::testing::Pump;

BOOL CALLBACK CountLinkPoster(HWND h, LPARAM p) {
  wchar_t b[64] = {};
  GetWindowTextW(h, b, 64);
  if (std::wstring(b) == L"Corvix Auto Linker...") ++*reinterpret_cast<int*>(p);
  return TRUE;
}

int LinkPosters() {
  int n = 0;
  EnumWindows(CountLinkPoster, reinterpret_cast<LPARAM>(&n));
  return n;
}

class OptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<corvix::sim::Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override {
    sim_->Setup(json::object());
    sim_->ClearLog();
  }
  void TearDown() override {
    app::CloseLinker();
    Pump(0.02);
  }
  static std::unique_ptr<corvix::sim::Sim> sim_;
};
std::unique_ptr<corvix::sim::Sim> OptionsTest::sim_;

TEST_F(OptionsTest, ImsOffTwiceSendsTwoInstantMessagesAndImsOnOne) {
  app::OptionsImsOff();
  app::OptionsImsOff();
  app::OptionsImsOn();
  json kw = sim_->Events({{"event", "keyword"}});
  ASSERT_EQ(kw.size(), 3u);
  EXPECT_EQ(kw[0]["text"], "aol://9293:$IM_OFF");
  EXPECT_EQ(kw[1]["text"], "aol://9293:$IM_OFF");
  EXPECT_EQ(kw[2]["text"], "aol://9293:$IM_ON");
  json sw = sim_->Events({{"event", "im.switch"}});
  ASSERT_EQ(sw.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sw[i]["on"], i == 2);
    EXPECT_EQ(sw[i]["text"], "krabe!");
  }
  EXPECT_EQ(sim_->Events({{"event", "box"}}).size(), 3u);  // each answer of the client answered
  EXPECT_TRUE(sim_->Transcript().empty());                 // nothing posted into the room
}

// The user's own windows of every kind the switches look for are open: an
// unsent instant message and an old "America Online" box. The switch
// answers only the box the client showed for it, and fills in only the
// window its link opened; the user's windows get nothing but reads.
TEST_F(OptionsTest, TheSwitchesAnswerOnlyTheirOwnBoxAndLeaveTheUsersWindowsAlone) {
  sim_->Setup(corvix::testing::Live(
      {{"live",
        {{"own",
          {{{"kind", "box"}, {"text", "Your download is complete."}},
           {{"kind", "im"}, {"draftTo", "BestFriend"}, {"text", "see you at eight?"}}}}}}}));
  corvix::testing::UserWindows user;
  user.Snap(*sim_);
  app::OptionsImsOff();
  app::OptionsImsOn();
  ASSERT_EQ(sim_->Events({{"event", "im.switch"}}).size(), 2u);
  EXPECT_EQ(sim_->Events({{"event", "box"}}).size(), 2u);  // the client's two answers, not the user's box
  Pump(0.1);
  user.Check();
}

TEST_F(OptionsTest, LinkerTwiceOpensOneWindowWithOneBannerAndClosingPostsNothing) {
  app::OptionsLinker(0);
  Pump();
  app::OptionsLinker(0);
  Pump();
  EXPECT_EQ(LinkPosters(), 1);
  HWND h = FindWindowW(nullptr, L"Corvix Auto Linker...");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsWindowVisible(h));
  const std::string banner = corvix::text::ToUtf8(corvix::testing::Faded(
      u"  .\u00B7\u00B4\u00AF`\u00B7.[Corvix Auto Linker [loaded]", corvix::testing::expected::kBlackRedBlack));
  json lines = sim_->Transcript();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["html"], banner);

  // The main window closing closes the link poster, which posts nothing.
  app::CloseLinker();
  Pump();
  EXPECT_EQ(LinkPosters(), 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(sim_->Transcript().size(), 1u);
  app::CloseLinker();  // nothing open: nothing happens

  // Opened anew: its opening sequence runs again.
  app::OptionsLinker(0);
  Pump();
  EXPECT_EQ(LinkPosters(), 1);
  EXPECT_EQ(sim_->Transcript().size(), 2u);
}

TEST_F(OptionsTest, UserClosingTheLinkPosterLetsLinkerOpenItAgain) {
  app::OptionsLinker(0);
  Pump();
  HWND h = FindWindowW(nullptr, L"Corvix Auto Linker...");
  ASSERT_NE(h, nullptr);
  SendMessageW(h, WM_CLOSE, 0, 0);  // its close box
  Pump();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(app::Form88::Get().isOpen());
  app::OptionsLinker(0);
  Pump();
  EXPECT_EQ(LinkPosters(), 1);
  EXPECT_EQ(sim_->Transcript().size(), 2u);
}

}  // namespace
