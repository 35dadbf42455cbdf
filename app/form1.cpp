#include "app/form1.h"

#include <cwctype>
#include <string>

#include "aol/check.h"
#include "aol/core.h"
#include "platform/platform.h"
#include "app/form1_texts.h"
#include "app/window_units.h"
#include "app/options.h"
#include "app/resource.h"
#include "text/fade.h"
#include "text/strings.h"

namespace corvix::app {

namespace t = form1_texts;

namespace {

int X(int twips) { return TwipsX(twips); }
int Y(int twips) { return TwipsY(twips); }

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;  // fixed single border, no min/max box

struct ControlSpec {
  int id;
  const wchar_t* cls;
  std::u16string_view text;
  int left, top, width, height;  // twips, within the client area
  DWORD style;
};

const ControlSpec kControls[] = {
    {Form1::kText1, L"EDIT", u"reason idle?", 120, 120, 1215, 285, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
    {Form1::kCommand1, L"BUTTON", u"Start Idler", 120, 480, 1215, 255, BS_PUSHBUTTON | WS_TABSTOP},
    // Owner-drawn: a standard push button ignores the brush it is given.
    {Form1::kCommand2, L"BUTTON", u"Stop Idler", 120, 720, 1215, 255, BS_OWNERDRAW | WS_TABSTOP},
    // The counters: below the bottom of the client area, never seen.
    {Form1::kLabel1, L"STATIC", u"0", 240, 2880, 1215, 495, SS_LEFT},
    {Form1::kLabel2, L"STATIC", u"0", 360, 2040, 1215, 495, SS_LEFT},
    {Form1::kLabel3, L"STATIC", u"0", 120, 2520, 1215, 495, SS_LEFT},
};

#ifndef CORVIX_VERSION
#define CORVIX_VERSION "0.0.0"
#endif
#ifndef CORVIX_COPYRIGHT
#define CORVIX_COPYRIGHT ""
#endif
constexpr UINT kAboutCommand = 0x0010;  // system menu items: below 0xF000, low four bits clear
constexpr UINT kCheckCommand = 0x0020;
// The About box: the version and the copyright line of the licence.
constexpr wchar_t kAboutText[] = L"Corvix Idle " CORVIX_VERSION "\n" CORVIX_COPYRIGHT;

// The black face of "Stop Idler": the button's edge sunk while pressed, its
// caption in white, the focus rectangle while it has the focus.
void DrawBlackButton(const DRAWITEMSTRUCT& d) {
  RECT r = d.rcItem;
  HDC dc = d.hDC;
  const bool pressed = d.itemState & ODS_SELECTED;
  HBRUSH face = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(dc, &r, face);
  DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  wchar_t caption[64] = {};
  int n = GetWindowTextW(d.hwndItem, caption, 64);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, (d.itemState & ODS_DISABLED) ? RGB(128, 128, 128) : RGB(255, 255, 255));
  RECT t = r;
  if (pressed) OffsetRect(&t, 1, 1);
  DrawTextW(dc, caption, n, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (d.itemState & ODS_FOCUS) {
    RECT f = r;
    InflateRect(&f, -4, -4);
    DrawFocusRect(dc, &f);
  }
}

}  // namespace

// The window goes first; its brush, font and icons after it (members).
Form1::~Form1() {
  if (hwnd_ && !destroyed_) DestroyWindow(hwnd_);
}

bool Form1::Open(HINSTANCE instance) {
  instance_ = instance;
  blackBrush_.reset(CreateSolidBrush(RGB(0, 0, 0)));
  icon_.reset(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_CORVIX), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
  smallIcon_.reset(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_CORVIX), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Form1::Proc;
  wc.hInstance = instance;
  wc.hIcon = icon_.get();
  wc.hIconSm = smallIcon_.get();
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = blackBrush_.get();
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);

  platform::OwnedMenu bar(CreateMenu());
  HMENU options = CreatePopupMenu();
  AppendMenuW(options, MF_STRING, kImsOff, L"Ims Off");
  AppendMenuW(options, MF_STRING, kImsOn, L"Ims On");
  AppendMenuW(options, MF_STRING, kLinker, L"Linker");
  AppendMenuW(bar.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(options), L"Options");

  // Placed at 6120, 2880 twips with a client area of 2115 x 1125 twips.
  RECT r{0, 0, X(2115), Y(1125)};
  AdjustWindowRectEx(&r, kStyle, TRUE, 0);
  hwnd_ = CreateWindowExW(0, kClassName, L"Corvix Idle", kStyle, X(6120), Y(2880), r.right - r.left,
                          r.bottom - r.top, nullptr, bar.get(), instance, this);
  if (!hwnd_) return false;
  bar.release();  // the window's now: it goes with the window
  // A long menu bar may wrap: make sure the client area keeps its size.
  RECT c;
  GetClientRect(hwnd_, &c);
  if (c.bottom != Y(1125)) {
    RECT w;
    GetWindowRect(hwnd_, &w);
    SetWindowPos(hwnd_, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + Y(1125) - c.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CreateControls();
  // The client check and the version, where a user looks for them: the
  // window's system menu.
  if (HMENU sys = GetSystemMenu(hwnd_, FALSE)) {
    AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sys, MF_STRING, kCheckCommand, L"Check the client...");
    AppendMenuW(sys, MF_STRING, kAboutCommand, L"About Corvix Idle...");
  }

  Load();
  if (closing_ || destroyed_) return false;
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  return true;
}

void Form1::CreateControls() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0))
    messageFont_.reset(CreateFontIndirectW(&m.lfMessageFont));
  HFONT font = messageFont_ ? messageFont_.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ControlSpec& c : kControls) {
    HWND h = CreateWindowExW(0, c.cls, Wz(c.text).c_str(), WS_CHILD | WS_VISIBLE | c.style, X(c.left), Y(c.top),
                             X(c.width), Y(c.height), hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

LRESULT CALLBACK Form1::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return FormProc<Form1>(h, msg, wp, lp); }

LRESULT Form1::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r = 0; focus_.Handle(hwnd_, msg, wp, &r)) return r;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kCommand1: if (HIWORD(wp) == BN_CLICKED) StartClick(); return 0;
        case kCommand2: if (HIWORD(wp) == BN_CLICKED) StopClick(); return 0;
        // The menu's commands run in the order they were given (one that
        // comes while another waits for the client runs after it).
        case kImsOff: if (!closing_) RunInOrder(&OptionsImsOff); return 0;
        case kImsOn: if (!closing_) RunInOrder(&OptionsImsOn); return 0;
        case kLinker: if (!closing_) RunInOrder([this] { OptionsLinker(WinOf(hwnd_)); }); return 0;
      }
      break;
    case WM_TIMER:
      if (wp == kTimer1) {
        Tick();
        return 0;
      }
      break;
    case kRunWaitingTicks:
      ticksHeld_ = false;
      RunTicks();
      return 0;
    case WM_CTLCOLOREDIT:
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == kText1) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, RGB(0, 255, 0));
        SetBkColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(blackBrush_.get());
      }
      break;
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (d && d->CtlType == ODT_BUTTON && d->CtlID == static_cast<UINT>(kCommand2)) {
        DrawBlackButton(*d);
        return TRUE;
      }
      break;
    }
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == kAboutCommand) {
        MessageBoxW(hwnd_, kAboutText, L"About Corvix Idle", MB_OK);
        return 0;
      }
      // Only when asked: whether Corvix Idle can post here and, if not, what to do.
      if ((wp & 0xFFF0) == kCheckCommand) {
        if (closing_) return 0;
        const aol::ClientCheck check = aol::CheckClient();
        MessageBoxW(hwnd_, Wz(aol::CheckText(check)).c_str(), L"Check the client",
                    MB_OK | (check.CanPost() ? MB_ICONINFORMATION : MB_ICONWARNING));
        return 0;
      }
      break;
    case WM_CLOSE:
      Unload();  // the close is never cancelled
      return 0;
    case WM_DESTROY:
      destroyed_ = true;
      if (timerEnabled_) KillTimer(hwnd_, kTimer1);
      timerEnabled_ = false;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

std::u16string Form1::Caption(int id) const {
  HWND h = GetDlgItem(hwnd_, id);
  int n = GetWindowTextLengthW(h);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(h, s.data(), n + 1);
  return std::u16string(reinterpret_cast<const char16_t*>(s.data()), static_cast<size_t>(n));
}

void Form1::SetCaption(int id, std::u16string_view text) {
  SetWindowTextW(GetDlgItem(hwnd_, id), Wz(text).c_str());
}

long long Form1::CounterValue(int id) const {
  // The caption read as a number: leading blanks, then digits; anything
  // else reads as 0, as a number box would take it.
  std::u16string c = Caption(id);
  size_t i = 0;
  while (i < c.size() && (c[i] == u' ' || c[i] == u'\t')) ++i;
  long long v = 0;
  for (; i < c.size() && c[i] >= u'0' && c[i] <= u'9' && v < 100000000000000000LL; ++i) v = v * 10 + (c[i] - u'0');
  return v;
}

void Form1::SetTimerEnabled(bool on) {
  if (on && !timerEnabled_) SetTimer(hwnd_, kTimer1, kTimerInterval, nullptr);
  if (!on && timerEnabled_) KillTimer(hwnd_, kTimer1);
  timerEnabled_ = on;
}

void Form1::Load() {
  MessageBoxW(nullptr, W(t::kWelcomeText), Wz(t::kAppTitle).c_str(), MB_OK);
  if (closing_) return;
  aol::FormOnTop(WinOf(hwnd_));
  // A client that does not answer takes no banners: the rest are dropped
  // rather than paused for.
  const platform::HangWatch hung;
  aol::ChatSend(text::FadeRedBlackRed(t::kBannerLoad1));
  if (hung.hit()) return;
  aol::Pause(0);
  if (closing_) return;
  aol::ChatSend(text::FadeBlackGreenBlack(t::kBannerLoad2));
  if (hung.hit()) return;
  aol::Pause(1);
  if (closing_) return;
  aol::ChatSend(text::FadeBlueBlackBlue(t::kBannerLoad3));
}

void Form1::StartClick() {
  if (closing_) return;
  SetTimerEnabled(true);
  aol::ChatSend(text::FadeBlackYellowBlack(t::kBannerOn));
}

void Form1::StopClick() {
  if (closing_) return;
  SetTimerEnabled(false);
  aol::ChatSend(text::FadeYellowBlackYellow(t::kBannerOff));
}

void Form1::Tick() {
  if (closing_) return;
  ++ticksWaiting_;
  RunTicks();
}

// Runs the waiting ticks one after another. A tick that comes while a tick
// is still posting (its pauses dispatch the timer) waits for it, so the
// lines of two ticks never interleave. Inside a command's wait (sending an
// instant message dispatches the timer too) only the ticks waiting when the
// run began are run, then the command goes on: ticks that keep coming while
// the last one pauses would otherwise hold it for good. Those held back run
// once the commands are done, so every tick is counted.
void Form1::RunTicks() {
  if (ticking_ || closing_) return;
  ticking_ = true;
  const bool inCommand = CommandRunning();
  int mayRun = ticksWaiting_;
  while (ticksWaiting_ > 0 && !closing_) {
    if (inCommand && mayRun-- == 0) break;
    --ticksWaiting_;
    TickOnce();
  }
  ticking_ = false;
  if (closing_) {
    ticksWaiting_ = 0;
    return;
  }
  if (ticksWaiting_ > 0 && !ticksHeld_) {
    ticksHeld_ = true;
    HWND self = hwnd_;
    AfterCommands([self] { PostMessageW(self, kRunWaitingTicks, 0, 0); });
  }
}

void Form1::TickOnce() {
  // Minutes (kLabel1) roll over into hours (kLabel2) at 60, hours into
  // days (kLabel3) at 24.
  SetCaption(kLabel1, text::Decimal(CounterValue(kLabel1) + 1));
  if (CounterValue(kLabel1) == 60) {
    SetCaption(kLabel1, u"0");
    SetCaption(kLabel2, text::Decimal(CounterValue(kLabel2) + 1));
    if (CounterValue(kLabel2) == 24) {
      SetCaption(kLabel2, u"0");
      SetCaption(kLabel3, text::Decimal(CounterValue(kLabel3) + 1));
    }
  }
  // The idle line shows the counters as this tick left them.
  const std::u16string mins = Caption(kLabel1), hours = Caption(kLabel2), days = Caption(kLabel3);

  std::u16string reason(t::kReasonPrefix);
  reason += Caption(kText1);
  const platform::HangWatch hung;
  const aol::RoomAtStart room;  // the tick's two lines go to one room
  aol::TryChatSendIn(room.window(), text::FadeBlackBlueBlack(reason));
  if (hung.hit()) return;  // the client does not answer: the counters went on, the lines cannot
  aol::Pause(1);
  if (closing_) return;  // the window closed meanwhile: nothing more from this tick
  if (!room.Still()) return;  // the user switched rooms, or left: the idle line would go elsewhere

  std::u16string idle(t::kIdleFor);
  idle += days;
  idle += t::kDays;
  idle += hours;
  idle += t::kHours;
  idle += mins;
  idle += t::kMins;
  aol::TryChatSendIn(room.window(), idle);
  aol::Pause(1);
}

void Form1::Unload() {
  if (closing_) return;
  closing_ = true;
  BeginClosing();          // the menu's and the link poster's commands stop
  SetTimerEnabled(false);  // the idler stops with the window

  // With a client that does not answer, the closing lines are dropped: the
  // window closes within one send bound instead of waiting on the client.
  const platform::HangWatch hung;
  aol::ChatSend(t::kClose1);
  if (!hung.hit()) {
    aol::Pause(1);
    std::u16string who(t::kClose2);
    who += aol::GetUser();
    if (!hung.hit()) aol::ChatSend(who);
  }
  if (!hung.hit()) {
    aol::Pause(1);
    std::u16string link(t::kClose3Head);
    link += kDownloadPage;
    link += t::kClose3Tail;
    aol::ChatSend(link);
  }

  CloseLinker();
  DestroyWindow(hwnd_);
}

}  // namespace corvix::app
