// The link poster window, hosted in this process, posting into the
// simulated client running as a process of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/form88.h"
#include "local/gradient.h"
#include "platform/platform.h"
#include "sim/client.h"
#include "text/gradient.h"
#include "text/utf.h"
#include "tests/expected_fades.h"
#include "tests/helpers.h"
#include "tests/sim_log.h"

namespace {

using corvix::sim::json;
using corvix::app::Form88;
namespace local = corvix::local;
namespace platform = corvix::platform;
namespace text = corvix::text;
namespace expected = corvix::testing::expected;
using corvix::testing::Faded;

using corvix::testing::U8;
using corvix::testing::U16;
using corvix::testing::Pump;

// On Windows wchar_t is 16 bits wide, so UTF-16 units can be passed on without conversion. The
// pointer belongs to s and is good only while s lives.
const wchar_t* Wc(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

constexpr wchar_t kCaption[] = L"Corvix Auto Linker...";

// Counts from 1 in sibling Z order, and gives null when the parent has fewer than k children.
HWND ChildAt(HWND parent, int k) {
  HWND c = GetWindow(parent, GW_CHILD);
  for (int i = 1; c && i < k; ++i) c = GetWindow(c, GW_HWNDNEXT);
  return c;
}
std::wstring ClassOf(HWND h) {
  wchar_t b[64] = {};
  GetClassNameW(h, b, 64);
  return b;
}
std::wstring TextOf(HWND h) {
  wchar_t b[256] = {};
  GetWindowTextW(h, b, 256);
  return b;
}
HWND ButtonNamed(HWND form, const wchar_t* caption) { return FindWindowExW(form, nullptr, L"Button", caption); }
// Each search resumes after the edit found last, so k counts from 1 and k = 0 gives null. Keep k
// within the number of edits, since a null result makes the next search begin again at the first.
HWND EditAt(HWND form, int k) {
  HWND e = nullptr;
  for (int i = 0; i < k; ++i) e = FindWindowExW(form, e, L"Edit", nullptr);
  return e;
}
void Type(HWND edit, const std::u16string& s) { SetWindowTextW(edit, Wc(s)); }
// SendMessageW returns once the button has handled the click, so a caller can look at the results
// straight away without pumping.
void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// Converts twips, 1440 to the inch, to pixels at the screen's own resolution, so the layout checks
// hold at other DPI settings. At 96 dpi, 3465 twips become 3465 * 96 / 1440 = 231 pixels.
int Px(int twips, int index) {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, index);
  ReleaseDC(nullptr, dc);
  return MulDiv(twips, dpi, 1440);
}

const std::u16string kBanner = u"  .\u00B7\u00B4\u00AF`\u00B7.[Corvix Auto Linker [loaded]";

// One simulator and the single Form88 instance are shared by all tests in the suite. Independence
// comes from resetting the simulator before each test and closing the form after it.
class Form88Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim_ = std::make_unique<corvix::sim::Sim>(); }
  static void TearDownTestSuite() { sim_.reset(); }
  void SetUp() override { Setup({}); }
  // Open on a form that is still open returns the same window and posts no banner, so a form left
  // over here would change what the next test sees.
  void TearDown() override {
    Form88::Get().Close();
    Pump(0.02);
  }
  // An empty brace argument arrives as a null json, which is turned into an empty object here. The
  // log is cleared last, so that what a test reads starts after the setup. Calling this after Open
  // also drops the banner from the transcript.
  void Setup(json scenario) {
    sim_->Setup(scenario.is_object() ? scenario : json::object());
    sim_->ClearLog();
  }
  HWND Open() {
    HWND h = Form88::Get().Open();
    Pump();
    return h;
  }
  // A transcript entry without "html" becomes an empty string instead of being skipped, so the
  // size still equals the number of entries.
  std::vector<std::u16string> Posted() {
    std::vector<std::u16string> out;
    for (const json& l : sim_->Transcript()) out.push_back(U16(l.value("html", "")));
    return out;
  }
  // Static because googletest builds a new fixture object for each test, while the simulator has
  // to outlast them.
  static std::unique_ptr<corvix::sim::Sim> sim_;
};
std::unique_ptr<corvix::sim::Sim> Form88Test::sim_;

TEST_F(Form88Test, OpensWithItsBannerFrameAndControls) {
  HWND h = Open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindWindowW(nullptr, kCaption), h);
  EXPECT_EQ(Posted(), std::vector<std::u16string>{Faded(kBanner, expected::kBlackRedBlack)});

  const LONG style = GetWindowLongW(h, GWL_STYLE), ex = GetWindowLongW(h, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. A plain bit test would pass with
  // either one, hence the comparison with the whole mask.
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(h));
  RECT c{}, w{};
  GetClientRect(h, &c);
  GetWindowRect(h, &w);
  // The size is checked on the client area and the position on the outer window, so the frame's
  // thickness doesn't enter into either. At 96 dpi this expects a 231 by 114 client area at screen
  // position 370, 285.
  EXPECT_EQ(c.right, Px(3465, LOGPIXELSX));
  EXPECT_EQ(c.bottom, Px(1710, LOGPIXELSY));
  EXPECT_EQ(w.left, Px(5550, LOGPIXELSX));
  EXPECT_EQ(w.top, Px(4275, LOGPIXELSY));

  struct Child {
    const wchar_t* cls;
    const wchar_t* text;
    int left, top, width, height;
  };
  const Child children[] = {
      {L"Static", L"Link URL:", 120, 120, 735, 255}, {L"Edit", L"", 960, 120, 2415, 330},
      {L"Static", L"Description:", 120, 480, 975, 255}, {L"Edit", L"", 1200, 480, 2175, 330},
      {L"Button", L"Exit", 360, 960, 1095, 255}, {L"Button", L"Send", 1680, 960, 1095, 255},
  };
  for (int i = 0; i < 6; ++i) {
    const Child& e = children[i];
    HWND ch = ChildAt(h, i + 1);
    ASSERT_NE(ch, nullptr) << i;
    EXPECT_EQ(_wcsicmp(ClassOf(ch).c_str(), e.cls), 0) << i;
    EXPECT_EQ(TextOf(ch), e.text) << i;
    RECT r{};
    GetWindowRect(ch, &r);
    // A RECT is laid out as two POINTs, so both corners are moved from screen to client
    // coordinates in one call.
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, Px(e.left, LOGPIXELSX)) << i;
    EXPECT_EQ(r.top, Px(e.top, LOGPIXELSY)) << i;
    EXPECT_EQ(r.right - r.left, Px(e.width, LOGPIXELSX)) << i;
    EXPECT_EQ(r.bottom - r.top, Px(e.height, LOGPIXELSY)) << i;
    // Low style bits mean different things per class: the value of ES_CENTER is BS_DEFPUSHBUTTON
    // on a button. The check is therefore limited to the edits.
    if (_wcsicmp(e.cls, L"Edit") == 0) {
      EXPECT_TRUE(GetWindowLongW(ch, GWL_STYLE) & ES_CENTER) << i;
    }
    LOGFONTW lf{};
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(ch, WM_GETFONT, 0, 0));
    ASSERT_TRUE(f && GetObjectW(f, sizeof lf, &lf)) << i;
    EXPECT_STREQ(lf.lfFaceName, L"Comic Sans MS") << i;
    // Px(1440, ...) is the DPI itself, and 7200 is 72 points times 100, so 825 counts hundredths
    // of a point. At 96 dpi that is 825 * 96 / 7200 = 11, negative because lfHeight then gives the
    // character height without internal leading.
    EXPECT_EQ(lf.lfHeight, -MulDiv(825, Px(1440, LOGPIXELSY), 7200)) << i;
  }

  // Asked again while open: the same window, no second banner.
  EXPECT_EQ(Form88::Get().Open(), h);
  EXPECT_EQ(Posted().size(), 1u);
}

TEST_F(Form88Test, EachSendPostsOneLinkFadedWithOneOfFivePresetsEvenly) {
  HWND h = Open();
  Setup({{"visible", false}});  // a fresh room; the client's windows stay hidden and unpainted
  Type(EditAt(h, 1), u"http://corvix.example/");
  Type(EditAt(h, 2), u"ab");
  const std::u16string head = u"< a href=http://corvix.example/>";
  // "ab" in each preset: the level is 255 at the first character, 0 at the last.
  const std::array<std::u16string, 5> faded = {
      u"<Font Color=#0000FF>a<Font Color=#000000>b", u"<Font Color=#FF0000>a<Font Color=#000000>b",
      u"<Font Color=#00FF00>a<Font Color=#000000>b", u"<Font Color=#FF00FF>a<Font Color=#000000>b",
      u"<Font Color=#FFFF00>a<Font Color=#000000>b"};
  const int clicks = 5000, batch = 100;
  HWND send = ButtonNamed(h, L"Send");
  // In batches, each into a fresh room, so that the client's transcript
  // stays short.
  std::vector<std::u16string> posted;
  // 5000 clicks make 50 rooms of 100 lines. The log is cleared after the room change, so each
  // batch must hold exactly its own 100 posts.
  for (int done = 0; done < clicks; done += batch) {
    sim_->Command("room", {{"name", "Batch " + std::to_string(done / batch)}});
    sim_->ClearLog();
    for (int i = 0; i < batch; ++i) Click(send);
    const std::vector<std::u16string> lines = Posted();
    ASSERT_EQ(lines.size(), static_cast<size_t>(batch)) << "batch from click " << done;
    posted.insert(posted.end(), lines.begin(), lines.end());
  }
  std::array<int, 5> used{};
  for (const std::u16string& line : posted) {
    // The five fades differ from one another, so a line matches at most one. A value still at -1
    // means the line fits no preset, and the line itself is printed.
    int which = -1;
    for (int k = 0; k < 5; ++k)
      if (line == head + faded[k] + u"</a>") which = k;
    ASSERT_GE(which, 0) << U8(line);
    ++used[which];
  }
  for (int k = 0; k < 5; ++k) {
    // An even choice gives about 1000 uses per preset, with a standard deviation of sqrt(5000 *
    // 0.2 * 0.8), about 28. The margin of 150 is over five deviations, so chance failures are very
    // rare while a skewed choice shows up.
    EXPECT_GE(used[k], 850) << "preset " << k + 1;
    EXPECT_LE(used[k], 1150) << "preset " << k + 1;
  }
}

TEST_F(Form88Test, TextsAreReadAtEachClickAndExitDoesNothing) {
  HWND h = Open();
  Setup({});
  HWND url = EditAt(h, 1), desc = EditAt(h, 2);
  const std::u16string plainB = u"< a href=b.example>";
  Type(url, u"a.example");
  Type(desc, u"");
  Click(ButtonNamed(h, L"Send"));
  Type(url, u"b.example");
  Type(desc, u"\u00E9t\u00E9 <&>");
  Click(ButtonNamed(h, L"Send"));
  Click(ButtonNamed(h, L"Exit"));
  EXPECT_TRUE(IsWindow(h) && IsWindowVisible(h));

  std::vector<std::u16string> posted = Posted();
  // Two posts for three clicks: the Exit click added none, and the window is still there.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], u"< a href=a.example></a>");  // an empty description fades to nothing
  // rfind with start position 0 can match only at the beginning, which makes it a prefix test.
  ASSERT_EQ(posted[1].rfind(plainB, 0), 0u);
  const std::u16string middle = posted[1].substr(plainB.size(), posted[1].size() - plainB.size() - 4);
  // The preset is picked at random, so the length is checked instead of the text. Each character
  // carries a 20-character font tag plus itself, 21 in all, and the description has 7 characters,
  // giving 147. The characters <, & and > count once each, so they go in unescaped.
  EXPECT_EQ(middle.size(), 21u * 7);
  EXPECT_EQ(posted[1].substr(posted[1].size() - 4), u"</a>");

  // Both calls read the same two boxes as Send but post the description unfaded.
  Form88::Get().PlainLink();
  Form88::Get().PlainLinkU();
  posted = Posted();
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[2], u"< a href=b.example>\u00E9t\u00E9 <&></a>");
  EXPECT_EQ(posted[3], u"< a href=b.example></u>\u00E9t\u00E9 <&></a>");
}

namespace {
// Keys as a user types them, through the input queue to the window in
// front (this program's), then handled by this thread's event loop.
void Press(std::initializer_list<WORD> keys) {
  for (WORD vk : keys) {
    for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = vk;
      i.ki.dwFlags = flags;
      SendInput(1, &i, sizeof i);
    }
    Pump(0.03);
  }
  Pump(0.1);
}
}  // namespace

// Enter in either box sends (the default button is "Send"), on "Exit" it
// clicks "Exit"; the button Enter clicks is drawn as the default; Esc does
// what the close box does: the window goes without a line, and the next
// opening runs the opening sequence again.
TEST_F(Form88Test, EnterSendsFromTheBoxesAndEscClosesTheWindow) {
  HWND h = Open();
  ASSERT_NE(h, nullptr);
  SetForegroundWindow(h);
  platform::WaitUntil([&] { return GetForegroundWindow() == h; }, 3.0, true);
  Pump(0.3);
  Type(EditAt(h, 1), u"a.example");
  HWND send = ButtonNamed(h, L"Send"), exit = ButtonNamed(h, L"Exit");
  auto isDefault = [](HWND b) { return (GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; };
  struct Case {
    const char* what;
    std::initializer_list<WORD> keys;
    int focus;          // the control with the focus after
    size_t posted;      // lines in the room after (the banner first)
    bool sendDefault;   // "Send" drawn as the default (else "Exit")
  } cases[] = {
      {"shown", {}, Form88::kText1, 1, true},
      {"Enter in the link box", {VK_RETURN}, Form88::kText1, 2, true},
      {"Tab, Enter in the description", {VK_TAB, VK_RETURN}, Form88::kText2, 3, true},
      {"Tab to Exit, Enter", {VK_TAB, VK_RETURN}, Form88::kCommand3, 3, false},
      {"Tab to Send, Enter", {VK_TAB, VK_RETURN}, Form88::kCommand2, 4, true},
      {"Tab back to the link box, Enter", {VK_TAB, VK_RETURN}, Form88::kText1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Press(c.keys);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focus);
    const std::vector<std::u16string> posted = Posted();
    ASSERT_EQ(posted.size(), c.posted);
    if (c.posted > 1) {
      EXPECT_EQ(posted.back().rfind(u"< a href=a.example>", 0), 0u);
    }
    EXPECT_EQ(isDefault(send), c.sendDefault);
    EXPECT_EQ(isDefault(exit), !c.sendDefault);
  }
  Press({VK_ESCAPE});
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(Form88::Get().isOpen());
  EXPECT_EQ(Posted().size(), 5u) << "closing posts nothing";
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Posted().size(), 6u) << "opened anew: the banner again";
}

TEST_F(Form88Test, BailToRoomAnnouncesTheMoveAndEntersThePrivateRoom) {
  HWND h = Open();
  const std::u16string prefix =
      u"\u2022\u00B7'\u00AF`v\u203A <B>b</b>\u00E1\u00EDli\u00F1g <b>t</b>\u00F8 <b>p</b>r - ";
  struct Row {
    std::u16string suffix;
    std::string room;
  };
  // Row k - 1 belongs to BailToRoom(k). The announced text and the room name are separate values:
  // "Pokemon" is shown while "PoKeMoN" is entered, with its case kept.
  const Row rows[] = {
      {u"<b>Progs", "progs"},     {u"<b>progz", "progz"}, {u"<b>v</b>b5", "vb5"},
      {u"<b>v</b>b4", "vb4"},     {u"<b>\u00E1</b>rt", "art"}, {u"<b>v</b>b6", "vb6"},
      {u"<b>\u00E1</b>rt\u00B2", "art2"}, {u"<b>Pokemon", "PoKeMoN"},
  };
  for (int k = 1; k <= 8; ++k) {
    const Row& r = rows[k - 1];
    SCOPED_TRACE(r.room);
    Setup({{"room", {{"name", "Lobby"}}}});
    // Takes the form out of the topmost band first, so that the check after the call proves
    // BailToRoom put it back.
    SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Form88::Get().BailToRoom(k);
    EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    json chat = sim_->Events({{"event", "chat"}});
    ASSERT_EQ(chat.size(), 1u);
    // The chat line is logged under the old room, which shows that it was sent before the move.
    EXPECT_EQ(chat[0]["room"], "Lobby");
    EXPECT_EQ(U16(chat[0]["html"]), prefix + r.suffix);
    json kw = sim_->Events({{"event", "keyword"}});
    ASSERT_EQ(kw.size(), 1u);
    EXPECT_EQ(kw[0]["text"], "aol://2719:2-2-" + r.room);
    json room = sim_->Events({{"event", "room"}});
    ASSERT_EQ(room.size(), 1u);
    EXPECT_EQ(room[0]["name"], r.room);
    // The banner goes first, into the room's input line, then the link.
    const std::vector<std::string> expected = corvix::testing::Join({
        {"Lobby/RICHCNTL#2 WM_SETTEXT " + U8(prefix + r.suffix), "Lobby/RICHCNTL#2 WM_CHAR 13"},
        corvix::testing::RoomEntry("aol://2719:2-2-", r.room),
    });
    // The whole sequence is compared, so an extra, missing or reordered message fails. WM_CHAR 13
    // is the Enter key that follows the text.
    EXPECT_EQ(corvix::testing::MessageLines(*sim_, {}, {{"msg", {"WM_SETTEXT", "WM_CHAR"}}}), expected);
  }
  Setup({});
  // 0 and 9 lie just outside the valid range 1 to 8 and must not send the client a single message.
  Form88::Get().BailToRoom(0);
  Form88::Get().BailToRoom(9);
  EXPECT_TRUE(sim_->Messages().empty());
}

TEST_F(Form88Test, InstantMessageSwitches) {
  Open();
  Setup({});
  Form88::ImsOff();
  Form88::ImsOn();
  // The events come back in call order, off and then on, and both switches carry the same message
  // text.
  json sw = sim_->Events({{"event", "im.switch"}});
  ASSERT_EQ(sw.size(), 2u);
  EXPECT_EQ(sw[0]["on"], false);
  EXPECT_EQ(sw[1]["on"], true);
  EXPECT_EQ(sw[0]["text"], "krabe!");
  EXPECT_EQ(sw[1]["text"], "krabe!");
}

// The client area's column x as colours, top to bottom.
std::vector<COLORREF> Column(HWND h, int x) {
  RECT c;
  GetClientRect(h, &c);
  HDC dc = GetDC(h);
  std::vector<COLORREF> out;
  // GetPixel returns CLR_INVALID for a point outside the clipping region, so the window has to be
  // showing when this runs.
  for (int y = 0; y < c.bottom; ++y) out.push_back(GetPixel(dc, x, y));
  ReleaseDC(h, dc);
  return out;
}

// Checks a column against the magenta gradient: red and blue at the strip's
// level, no green; black below the last strip.
void ExpectMagenta(const std::vector<COLORREF>& col) {
  const int height = static_cast<int>(col.size());
  // A failure here leaves this helper but not the test that called it. It also keeps front() and
  // back() below from being used on an empty column.
  ASSERT_GT(height, 16);
  // 256 is above every real level and marks that no row has been seen yet, so the first row passes
  // both comparisons with its predecessor.
  int previous = 256;
  for (int y = 0; y < height; ++y) {
    const int strip = text::GradientStripAt(y, height);
    const int level = strip < 0 ? 0 : 255 - strip;
    SCOPED_TRACE("row " + std::to_string(y));
    EXPECT_EQ(GetRValue(col[y]), level);
    EXPECT_EQ(GetGValue(col[y]), 0);
    EXPECT_EQ(GetBValue(col[y]), level);
    EXPECT_LE(level, previous);
    // Limits the drop from row to row, which catches gaps in the gradient. For a height of 114 the
    // limit is 256 / 114 + 2 = 4 levels.
    EXPECT_LE(previous == 256 ? 0 : previous - level, 256 / height + 2);
    previous = level;
  }
  // Full colour at the top (within the strips one row covers), black at the bottom.
  EXPECT_GE(GetRValue(col.front()), 255 - (256 / height + 2));
  EXPECT_EQ(col.back(), RGB(0, 0, 0));
}

TEST_F(Form88Test, GradientIsOnTheWindowAndSurvivesBeingCovered) {
  HWND h = Open();
  ExpectMagenta(Column(h, 2));
  // Both columns run through the margins beside the controls. At 96 dpi they are x = 2 and x =
  // 228, while the controls span 8 to 225.
  ExpectMagenta(Column(h, Px(3465, LOGPIXELSX) - 3));

  // The labels: green text on the gradient that lies behind them.
  HWND label = ChildAt(h, 3);  // "Description:"
  RECT lr;
  GetWindowRect(label, &lr);
  MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&lr), 2);
  HDC dc = GetDC(h);
  const int height = Px(1710, LOGPIXELSY);
  int green = 0, background = 0, other = 0;
  for (int y = lr.top; y < lr.bottom; ++y)
    for (int x = lr.left; x < lr.right; ++x) {
      COLORREF p = GetPixel(dc, x, y);
      // Valid without a test for -1 because the label sits well above the bottom edge, where rows
      // without a strip lie.
      const int level = 255 - text::GradientStripAt(y, height);
      if (p == RGB(level, 0, level)) ++background;
      else if (GetGValue(p) > 160 && GetRValue(p) < 100 && GetBValue(p) < 100) ++green;
      else ++other;
    }
  ReleaseDC(h, dc);
  EXPECT_GT(green, 10);
  // More than half of the label must match the gradient exactly, so a label that fills its own
  // background would fail.
  EXPECT_GT(background, (lr.right - lr.left) * (lr.bottom - lr.top) / 2);

  // Covered by another window and shown again, then repainted whole.
  RECT wr;
  GetWindowRect(h, &wr);
  // The cover is topmost because the form is too; an ordinary window would stay beneath it.
  HWND cover = CreateWindowExW(WS_EX_TOPMOST, L"Static", L"cover", WS_POPUP | WS_VISIBLE, wr.left, wr.top,
                               wr.right - wr.left, wr.bottom - wr.top, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(cover, nullptr);
  Pump();
  DestroyWindow(cover);
  Pump();
  ExpectMagenta(Column(h, 2));
  // Asks for a full repaint including the background, and UpdateWindow has it done at once instead
  // of waiting for the queue.
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  Pump();
  ExpectMagenta(Column(h, 2));
}

TEST(Gradient, SixGradientsOneLevelPerStrip) {
  using G = text::Gradient;
  struct Row {
    G g;
    bool r, gr, b;
  };
  const Row rows[] = {{G::Red, 1, 0, 0},     {G::Green, 0, 1, 0},  {G::Blue, 0, 0, 1},
                      {G::Magenta, 1, 0, 1}, {G::Yellow, 1, 1, 0}, {G::Grey, 1, 1, 1}};
  for (const Row& row : rows) {
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = text::GradientColour(row.g, i);
      const std::uint32_t level = 255 - i;
      // The colour has red in the low byte, then green, then blue, as in a COLORREF. Yellow at
      // index 55 has level 200, which gives 0x0000C8C8.
      EXPECT_EQ(c & 0xFF, row.r ? level : 0) << i;
      EXPECT_EQ((c >> 8) & 0xFF, row.gr ? level : 0) << i;
      EXPECT_EQ((c >> 16) & 0xFF, row.b ? level : 0) << i;
      EXPECT_EQ(c >> 24, 0u);
    }
  }
  // Strip 0 lies above the top edge; the bottom 256th lies below the last strip.
  EXPECT_EQ(text::GradientStripAt(0, 256), 1);
  EXPECT_EQ(text::GradientStripAt(254, 256), 255);
  EXPECT_EQ(text::GradientStripAt(255, 256), -1);
  // With 512 rows a strip is two rows high, so rows 0 and 1 share strip 1 and row 2 starts strip
  // 2.
  EXPECT_EQ(text::GradientStripAt(0, 512), 1);
  EXPECT_EQ(text::GradientStripAt(1, 512), 1);
  EXPECT_EQ(text::GradientStripAt(2, 512), 2);
}

TEST(Gradient, DrawsOnAnyWindowAndLeavesTheScreenAloneWithoutOne) {
  const struct {
    void (*draw)(platform::Window);
    COLORREF top;  // the colour of the top row's strip with the channels set to 1
  } cases[] = {
      {&local::FormGradientRed, RGB(1, 0, 0)},     {&local::FormGradientGreen, RGB(0, 1, 0)},
      {&local::FormGradientBlue, RGB(0, 0, 1)},    {&local::FormGradientMagenta, RGB(1, 0, 1)},
      {&local::FormGradientYellow, RGB(1, 1, 0)},  {&local::FormGradientGrey, RGB(1, 1, 1)},
  };
  HWND w = CreateWindowExW(WS_EX_TOPMOST, L"Static", L"", WS_POPUP | WS_VISIBLE, 40, 300, 120, 256, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // Lets the static control finish its own painting first. The loop below reads pixels right after
  // each draw with no pumping between, so a later paint can't replace the gradient.
  Pump();
  for (const auto& c : cases) {
    c.draw(reinterpret_cast<platform::Window>(w));
    HDC dc = GetDC(w);
    for (int y : {0, 100, 254}) {
      const int level = 255 - text::GradientStripAt(y, 256);
      COLORREF p = GetPixel(dc, 60, y);
      // The 0 or 1 in each channel acts as a switch on the level. For magenta, row 0 lies in strip
      // 1 and gives RGB(254, 0, 254); row 254 lies in strip 255 and is black for all six.
      EXPECT_EQ(p, RGB(GetRValue(c.top) * level, GetGValue(c.top) * level, GetBValue(c.top) * level)) << y;
    }
    ReleaseDC(w, dc);
  }
  DestroyWindow(w);

  HDC screen = GetDC(nullptr);
  const COLORREF before = GetPixel(screen, 700, 1);
  // GetDC on a null handle yields the whole screen, so a null window passed straight through would
  // paint over the desktop. The pixel compared lies outside the area the test window covered.
  local::FormGradientRed(0);
  local::FormGradientRed(reinterpret_cast<platform::Window>(w));  // destroyed
  EXPECT_EQ(GetPixel(screen, 700, 1), before);
  ReleaseDC(nullptr, screen);
}

}  // namespace
