#include "spy/window.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/resource.h"
#include "text/utf.h"

namespace corvix::spy {

namespace {

constexpr wchar_t kCaption[] = L"CorvixSpy - can Corvix Idle post here?";
constexpr int kHeadline = 100, kReport = 101, kRefresh = 102, kSave = 103;

// Sizes in dialog units.
constexpr int kWidth = 400, kHeight = 250, kMargin = 7, kHeadlineHeight = 20, kButtonWidth = 50,
              kButtonHeight = 14, kGap = 4;

std::wstring Wide(std::string_view utf8) {
  const std::u16string u = text::FromUtf8Lossy(utf8);
  return std::wstring(u.begin(), u.end());
}

// The report's lines with CR LF, as a text box shows them.
std::wstring WithCrLf(std::string_view utf8) {
  std::wstring out;
  for (wchar_t c : Wide(utf8)) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// A dialog template, built in memory: the dialog, then each item
// DWORD-aligned (DLGTEMPLATE / DLGITEMTEMPLATE).
class Template {
 public:
  Template(DWORD style, DWORD exStyle, int items, int cx, int cy, const wchar_t* caption) {
    Dword(style);
    Dword(exStyle);
    words_.push_back(static_cast<WORD>(items));
    Shorts(0, 0, cx, cy);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the dialog class
    String(caption);
    words_.push_back(8);  // DS_SETFONT: points, then the face
    String(L"MS Shell Dlg");
  }
  // `cls`: 0x0080 button, 0x0081 edit, 0x0082 static.
  void Item(WORD cls, int id, const wchar_t* text, DWORD style, int x, int y, int cx, int cy) {
    if (words_.size() % 2) words_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Shorts(x, y, cx, cy);
    words_.push_back(static_cast<WORD>(id));
    words_.push_back(0xFFFF);
    words_.push_back(cls);
    String(text);
    words_.push_back(0);  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Dword(DWORD v) {
    words_.push_back(LOWORD(v));
    words_.push_back(HIWORD(v));
  }
  void Shorts(int x, int y, int cx, int cy) {
    for (int v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(static_cast<short>(v)));
  }
  void String(const wchar_t* s) {
    for (; *s; ++s) words_.push_back(static_cast<WORD>(*s));
    words_.push_back(0);
  }
  std::vector<WORD> words_;
};

// The report box takes no dialog keys, so Tab, Enter and Esc work as in any
// dialog while it has the focus (it still takes the arrows and Ctrl+C).
WNDPROC reportBoxProc = nullptr;
LRESULT CALLBACK ReportBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = CallWindowProcW(reportBoxProc, h, msg, wp, lp);
  if (msg == WM_GETDLGCODE) r &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
  return r;
}

bool WriteUtf8(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

class ReportDialog {
 public:
  explicit ReportDialog(const std::function<ReportRun()>& run) : run_(run) {}

  int Show() {
    Template t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT |
                   DS_CENTER,
               WS_EX_APPWINDOW, 5, kWidth, kHeight, kCaption);
    const int buttonsY = kHeight - kMargin - kButtonHeight;
    const int reportY = kMargin + kHeadlineHeight + kGap;
    t.Item(0x0082, kHeadline, L"", SS_LEFT | SS_NOPREFIX, kMargin, kMargin, kWidth - 2 * kMargin, kHeadlineHeight);
    t.Item(0x0081, kReport, L"",
           ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kMargin, reportY,
           kWidth - 2 * kMargin, buttonsY - kGap - reportY);
    int x = kWidth - kMargin - 3 * kButtonWidth - 2 * kGap;
    t.Item(0x0080, kRefresh, L"&Refresh", BS_PUSHBUTTON | WS_TABSTOP, x, buttonsY, kButtonWidth, kButtonHeight);
    x += kButtonWidth + kGap;
    t.Item(0x0080, kSave, L"&Save...", BS_PUSHBUTTON | WS_TABSTOP, x, buttonsY, kButtonWidth, kButtonHeight);
    x += kButtonWidth + kGap;
    t.Item(0x0080, IDCANCEL, L"Close", BS_DEFPUSHBUTTON | WS_TABSTOP, x, buttonsY, kButtonWidth, kButtonHeight);
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), nullptr, &ReportDialog::Proc,
                            reinterpret_cast<LPARAM>(this));
    if (bold_) DeleteObject(bold_);
    return status_;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) SetWindowLongPtrW(h, DWLP_USER, lp);
    auto* self = reinterpret_cast<ReportDialog*>(GetWindowLongPtrW(h, DWLP_USER));
    return self ? self->Handle(h, msg, wp, lp) : FALSE;
  }

  INT_PTR Handle(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_INITDIALOG: {
        hwnd_ = h;
        HINSTANCE self = GetModuleHandleW(nullptr);
        const auto icon = [&](int size) {
          return reinterpret_cast<LPARAM>(LoadImageW(self, MAKEINTRESOURCEW(IDI_CORVIX), IMAGE_ICON, size, size, 0));
        };
        SendMessageW(h, WM_SETICON, ICON_BIG, icon(GetSystemMetrics(SM_CXICON)));
        SendMessageW(h, WM_SETICON, ICON_SMALL, icon(GetSystemMetrics(SM_CXSMICON)));
        LOGFONTW lf{};
        if (GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf)) {
          lf.lfWeight = FW_BOLD;
          bold_ = CreateFontIndirectW(&lf);
          SendDlgItemMessageW(h, kHeadline, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
        }
        HWND box = GetDlgItem(h, kReport);
        SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
        reportBoxProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReportBoxProc)));
        RECT r{0, 0, kWidth, kHeight};
        MapDialogRect(h, &r);
        minSize_ = {r.right / 2, r.bottom / 2};
        Refresh();
        SetFocus(GetDlgItem(h, IDCANCEL));
        return FALSE;  // the focus is set
      }
      case WM_COMMAND:
        switch (LOWORD(wp)) {
          case kRefresh: Refresh(); return TRUE;
          case kSave: Save(); return TRUE;
          case IDCANCEL: case IDOK: EndDialog(h, 0); return TRUE;
        }
        break;
      case WM_SIZE:
        Layout(LOWORD(lp), HIWORD(lp));
        return TRUE;
      case WM_GETMINMAXINFO: {
        auto* m = reinterpret_cast<MINMAXINFO*>(lp);
        m->ptMinTrackSize.x = std::max<LONG>(m->ptMinTrackSize.x, minSize_.x);
        m->ptMinTrackSize.y = std::max<LONG>(m->ptMinTrackSize.y, minSize_.y);
        return TRUE;
      }
    }
    return FALSE;
  }

  // The controls after a change of size: the buttons at the bottom right,
  // the report box filling the rest.
  void Layout(int width, int height) {
    RECT u{kMargin, kHeadlineHeight, kButtonWidth, kButtonHeight};
    MapDialogRect(hwnd_, &u);
    RECT g{kGap, 0, 0, 0};
    MapDialogRect(hwnd_, &g);
    const int m = u.left, headline = u.top, bw = u.right, bh = u.bottom, gap = g.left;
    const int buttonsY = height - m - bh;
    const int reportY = m + headline + gap;
    HDWP d = BeginDeferWindowPos(5);
    const auto place = [&](int id, int x, int y, int cx, int cy) {
      if (d) d = DeferWindowPos(d, GetDlgItem(hwnd_, id), nullptr, x, y, std::max(cx, 0), std::max(cy, 0),
                                SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(kHeadline, m, m, width - 2 * m, headline);
    place(kReport, m, reportY, width - 2 * m, buttonsY - gap - reportY);
    int x = width - m - 3 * bw - 2 * gap;
    for (int id : {kRefresh, kSave, IDCANCEL}) {
      place(id, x, buttonsY, bw, bh);
      x += bw + gap;
    }
    if (d) EndDeferWindowPos(d);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  void Refresh() {
    HCURSOR before = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514))  /* IDC_WAIT */);
    const ReportRun r = run_();
    SetCursor(before);
    status_ = r.status;
    text_ = r.text;
    const std::string headline = text_.substr(0, text_.find('\n'));
    SetDlgItemTextW(hwnd_, kHeadline, Wide(headline).c_str());
    SetDlgItemTextW(hwnd_, kReport, WithCrLf(text_).c_str());
  }

  void Save() {
    wchar_t path[MAX_PATH] = L"CorvixSpy report.txt";
    OPENFILENAMEW f{};
    f.lStructSize = sizeof f;
    f.hwndOwner = hwnd_;
    f.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files\0*.*\0";
    f.lpstrFile = path;
    f.nMaxFile = MAX_PATH;
    f.lpstrTitle = L"Save the report";
    f.lpstrDefExt = L"txt";
    f.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&f)) return;
    // The lines as the box shows them, CR LF, in UTF-8.
    const std::wstring shown = WithCrLf(text_);
    const std::string bytes = text::ToUtf8(std::u16string(shown.begin(), shown.end()));
    if (!WriteUtf8(path, bytes)) {
      const std::wstring said = L"The report could not be written to " + std::wstring(path) + L".";
      MessageBoxW(hwnd_, said.c_str(), kCaption, MB_OK | MB_ICONWARNING);
    }
  }

  const std::function<ReportRun()>& run_;
  HWND hwnd_ = nullptr;
  HFONT bold_ = nullptr;
  POINT minSize_{};
  std::string text_;
  int status_ = 0;
};

}  // namespace

bool StartedWithoutConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_CHAR) return false;
  DWORD ids[2];
  const DWORD attached = GetConsoleProcessList(ids, 2);
  if (attached == 0) return true;  // no console at all
  // A console of its own has a window, holding this process alone. (A
  // console without a window, as Wine gives a program run from a Unix
  // terminal, is the terminal's.)
  return attached == 1 && GetConsoleWindow() != nullptr;
}

int ShowReportWindow(const std::function<ReportRun()>& run) {
  FreeConsole();  // the console a double click opened goes
  return ReportDialog(run).Show();
}

}  // namespace corvix::spy
