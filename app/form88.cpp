#include "app/form88.h"

#include <random>

#include "aol/core.h"
#include "aol/im.h"
#include "aol/rooms.h"
#include "app/options.h"
#include "app/resource.h"
#include "app/window_units.h"
#include "local/gradient.h"
#include "text/fade.h"
#include "text/gradient.h"

namespace corvix::app {

namespace t = form88_texts;

namespace {

// At 96 DPI a pixel is 15 twips, so the client width of 3465 becomes 231 pixels.
int X(int twips) { return TwipsX(twips); }
int Y(int twips) { return TwipsY(twips); }

// Fixed single border, close box, no minimise or maximise box. Children are
// clipped: the labels paint the gradient behind their own text.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

struct ControlSpec {
  int id;
  const wchar_t* cls;
  std::u16string_view text;
  int left, top, width, height;  // twips, within the client area
  DWORD style, exStyle;
};

const ControlSpec kControls[] = {
    {Form88::kLabel1, L"STATIC", u"Link URL:", 120, 120, 735, 255, SS_LEFT, 0},
    {Form88::kText1, L"EDIT", u"", 960, 120, 2415, 330, ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
    {Form88::kLabel2, L"STATIC", u"Description:", 120, 480, 975, 255, SS_LEFT, 0},
    {Form88::kText2, L"EDIT", u"", 1200, 480, 2175, 330, ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
    // The buttons say when they get the focus (BS_NOTIFY), so that the one
    // Enter clicks is drawn as the default: "Send", or "Exit" while it has
    // the focus.
    {Form88::kCommand3, L"BUTTON", u"Exit", 360, 960, 1095, 255, BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 0},
    {Form88::kCommand2, L"BUTTON", u"Send", 1680, 960, 1095, 255, BS_DEFPUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 0},
};

using Preset = std::u16string (*)(std::u16string_view);
// "Send"'s presets, numbered 1 to 5 in this order.
constexpr std::array<Preset, 5> kSendPresets{
    &text::FadeBlackBlueBlack, &text::FadeBlackRedBlack, &text::FadeBlackGreenBlack,
    &text::FadeBlackMagentaBlack, &text::FadeBlackYellowBlack,
};

std::mt19937& Generator() {
  static std::mt19937 gen = [] {
    std::random_device rd;
    std::seed_seq seed{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937(seed);
  }();
  return gen;
}

}  // namespace

// The static object outlives its window, so a queued command that captured `this` stays valid
// after a close.
Form88& Form88::Get() {
  static Form88 form;
  return form;
}

int Form88::ChoosePreset() {
  std::uniform_int_distribution<int> pick(1, static_cast<int>(kSendPresets.size()));
  return pick(Generator());
}

HWND Form88::Open(HINSTANCE instance) {
  if (hwnd_) {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
    return hwnd_;
  }
  instance_ = instance ? instance : GetModuleHandleW(nullptr);
  if (!blackBrush_) blackBrush_.reset(CreateSolidBrush(RGB(0, 0, 0)));
  // The program's icon, as the main window has it (none where the program
  // has no icon resource).
  if (!icon_) {
    icon_.reset(static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CORVIX), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
    smallIcon_.reset(static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_CORVIX), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(instance_, kClassName, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Form88::Proc;
    wc.hInstance = instance_;
    wc.hIcon = icon_.get();
    wc.hIconSm = smallIcon_.get();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = blackBrush_.get();
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) return nullptr;
  }

  // Placed at 5550, 4275 twips with a client area of 3465 x 1710 twips.
  clientWidth_ = X(3465);
  clientHeight_ = Y(1710);
  RECT r{0, 0, clientWidth_, clientHeight_};
  AdjustWindowRectEx(&r, kStyle, FALSE, 0);
  HWND h = CreateWindowExW(0, kClassName, Wz(t::kCaption).c_str(), kStyle, X(5550), Y(4275), r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, instance_, this);
  if (!h) return nullptr;
  RECT c;
  GetClientRect(hwnd_, &c);
  clientWidth_ = c.right - c.left;
  clientHeight_ = c.bottom - c.top;
  CreateControls();

  Load();
  if (!hwnd_) return nullptr;  // closed while opening
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  return hwnd_;
}

// DestroyWindow delivers WM_NCDESTROY before it returns, so hwnd_ is null afterwards and a second
// call does nothing.
void Form88::Close() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void Form88::CreateControls() {
  // The window's font, Comic Sans MS at 8.25 points, for every control.
  LOGFONTW lf{};
  // 825 is hundredths of a point and 7200 is 72 points times 100: at 96 DPI this gives -11. The
  // minus sign asks for character height, not cell height.
  lf.lfHeight = -MulDiv(825, ScreenDpi(LOGPIXELSY), 7200);
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, L"Comic Sans MS", LF_FACESIZE);
  if (!comicSansFont_) comicSansFont_.reset(CreateFontIndirectW(&lf));
  HFONT font = comicSansFont_ ? comicSansFont_.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ControlSpec& c : kControls) {
    // For a child window the menu argument carries the control's identifier, which GetDlgItem and
    // WM_COMMAND rely on.
    HWND ch = CreateWindowExW(c.exStyle, c.cls, Wz(c.text).c_str(), WS_CHILD | WS_VISIBLE | c.style, X(c.left),
                              Y(c.top), X(c.width), Y(c.height), hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
    SendMessageW(ch, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

void Form88::Load() {
  // The gradient is painted once, into the bitmap the window paints from.
  {
    // The bitmap takes its colour format from the window's DC; a fresh memory DC would give a
    // monochrome one.
    const platform::WindowDC screen(hwnd_);
    background_.reset(CreateCompatibleBitmap(screen.get(), clientWidth_, clientHeight_));
    if (background_) {
      {
        const platform::OwnedMemoryDC memory(CreateCompatibleDC(screen.get()));
        HDC mem = memory.get();
        // Declared after the memory DC, so it is destroyed first; both are gone before the brush
        // is made from the bitmap.
        const platform::Selection drawingInto(mem, background_.get());
        RECT all{0, 0, clientWidth_, clientHeight_};
        FillRect(mem, &all, blackBrush_.get());  // rows below the last strip keep the black background
        local::DrawGradient(text::Gradient::Magenta, reinterpret_cast<std::uintptr_t>(mem), clientWidth_, clientHeight_);
      }
      backgroundBrush_.reset(CreatePatternBrush(background_.get()));
    }
  }

  aol::FormOnTop(WinOf(hwnd_));
  aol::ChatSend(text::FadeBlackRedBlack(t::kLoaded));
}

void Form88::Command2Click() {
  const int preset = ChoosePreset();
  const std::u16string url = LinkUrl(), description = Description();
  std::u16string line(t::kLinkHead);
  line += url;
  line += t::kLinkClose;
  // Presets count from 1: a draw of 3 takes index 2, FadeBlackGreenBlack. Only the description is
  // faded; the address goes in unchanged.
  line += kSendPresets[static_cast<size_t>(preset - 1)](description);
  line += t::kLinkTail;
  aol::ChatSend(line);
}

void Form88::Command3Click() {}

void Form88::PostLink(std::u16string_view close, std::u16string_view description) const {
  std::u16string line(t::kLinkHead);
  line += LinkUrl();
  line += close;
  line += description;
  line += t::kLinkTail;
  aol::ChatSend(line);
}

void Form88::PlainLink() {
  RunInOrder([this] { PostLink(t::kLinkClose, Description()); });
}
void Form88::PlainLinkU() {
  RunInOrder([this] { PostLink(t::kLinkCloseU, Description()); });
}

// The row is checked before queueing, since Bail indexes the table without a check of its own.
void Form88::BailToRoom(int row) {
  if (row < 1 || row > static_cast<int>(kBailRows.size())) return;
  RunInOrder([this, row] { Bail(row); });
}

void Form88::Bail(int row) {
  const BailRow& r = kBailRows[static_cast<size_t>(row - 1)];
  aol::FormOnTop(WinOf(hwnd_));
  std::u16string banner(t::kBailPrefix);
  banner += r.suffix;
  // Sent before the hop, so the banner is posted ahead of entering the new room. Row 5, for
  // example, enters "art".
  aol::ChatSend(banner);
  aol::EnterPrivateRoom(r.room);
}

void Form88::ImsOff() { RunInOrder(&aol::IMsOff); }
void Form88::ImsOn() { RunInOrder(&aol::IMsOn); }

// Gives an empty text when the window is closed. The count GetWindowTextW returns sets the final
// length, because the length asked for first may be larger than the text.
std::u16string Form88::Text(int id) const {
  HWND h = hwnd_ ? GetDlgItem(hwnd_, id) : nullptr;
  if (!h) return {};
  int n = GetWindowTextLengthW(h);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(h, s.data(), n + 1);
  return std::u16string(reinterpret_cast<const char16_t*>(s.data()), static_cast<size_t>(n > 0 ? n : 0));
}

std::u16string Form88::LinkUrl() const { return Text(kText1); }
std::u16string Form88::Description() const { return Text(kText2); }

void Form88::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (background_) {
    const platform::OwnedMemoryDC mem(CreateCompatibleDC(dc));
    const platform::Selection copyingFrom(mem.get(), background_.get());
    // Bitmap and client area share coordinates, so the invalid rectangle serves as both source and
    // destination.
    const RECT& u = ps.rcPaint;
    BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, mem.get(), u.left, u.top, SRCCOPY);
  } else {
    FillRect(dc, &ps.rcPaint, blackBrush_.get());
  }
  EndPaint(hwnd_, &ps);
}

void Form88::Release() {
  backgroundBrush_.reset();
  background_.reset();
  hwnd_ = nullptr;
}

LRESULT CALLBACK Form88::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return FormProc<Form88>(h, msg, wp, lp); }

LRESULT Form88::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT r = 0; focus_.Handle(hwnd_, msg, wp, &r)) return r;
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        switch (LOWORD(wp)) {
          // In the order given, and not once the main window is closing.
          case kCommand2: RunInOrder([this] { Command2Click(); }); return 0;
          case kCommand3: Command3Click(); return 0;
          // Esc (the dialog manager's IDCANCEL): what the close box does.
          case IDCANCEL: SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0); return 0;
        }
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area from the bitmap
    case WM_PAINT:
      Paint();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
      if (id == kLabel1 || id == kLabel2) {
        // Green text on the gradient: the label's background is the part of
        // the bitmap that lies behind it.
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, RGB(0, 255, 0));
        SetBkMode(dc, TRANSPARENT);
        if (!backgroundBrush_) return reinterpret_cast<LRESULT>(blackBrush_.get());
        POINT at{0, 0};
        MapWindowPoints(reinterpret_cast<HWND>(lp), hwnd_, &at, 1);
        SetBrushOrgEx(dc, -at.x, -at.y, nullptr);
        return reinterpret_cast<LRESULT>(backgroundBrush_.get());
      }
      break;
    }
    case WM_NCDESTROY: {
      HWND h = hwnd_;
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      Release();
      return DefWindowProcW(h, msg, wp, lp);
    }
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace corvix::app
