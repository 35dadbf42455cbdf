// The main window: the idler. Its state lives in its controls: the idle
// counters are the captions of three labels below the client area, the
// reason is the text box's text, and the idler runs exactly while the timer
// is enabled.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "app/window_units.h"
#include "platform/gdi.h"

namespace corvix::app {

// The system's one setting: the download page the last closing line links to.
inline constexpr std::u16string_view kDownloadPage = u"https://corvix.example.org/download";

class Form1 {
 public:
  // Control, menu and timer identifiers (tests and the demo tour find the
  // controls by them).
  enum : int {
    kText1 = 1001,     // the idle reason
    kCommand1 = 1002,  // "Start Idler"
    kCommand2 = 1003,  // "Stop Idler"
    kLabel1 = 1004,    // the minutes counter (60 make an hour)
    kLabel2 = 1005,    // the hours counter (24 make a day)
    kLabel3 = 1006,    // the days counter
    kImsOff = 2001, kImsOn = 2002, kLinker = 2003,  // the "Options" menu's entries
    kTimer1 = 1,       // the idler's one-minute tick
  };
  static constexpr UINT kTimerInterval = 60000;  // Timer1: one tick a minute
  // Posted to the window to run ticks held back while a command waited.
  static constexpr UINT kRunWaitingTicks = WM_APP + 1;
  static constexpr const wchar_t* kClassName = L"CorvixIdleMain";

  Form1() = default;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;
  ~Form1();

  // Creates the window hidden, runs the start-up sequence and shows it.
  // False when the window could not be made or was closed during start-up.
  bool Open(HINSTANCE instance);
  HWND hwnd() const { return hwnd_; }
  bool timerEnabled() const { return timerEnabled_; }

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  template <typename T>
  friend LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT, WPARAM, LPARAM);
  void CreateControls();

  void Load();
  void StartClick();
  void StopClick();
  void Tick();
  void RunTicks();
  void TickOnce();
  void Unload();
  void SetTimerEnabled(bool on);

  std::u16string Caption(int id) const;
  void SetCaption(int id, std::u16string_view text);
  long long CounterValue(int id) const;

  HWND hwnd_ = nullptr;
  HINSTANCE instance_ = nullptr;
  platform::OwnedBrush blackBrush_;   // the window's and the reason box's background
  platform::OwnedFont messageFont_;   // the controls' font: the system's message font
  platform::OwnedIcon icon_, smallIcon_;
  bool timerEnabled_ = false;
  bool closing_ = false;    // the closing sequence has begun: handlers stop
  bool ticking_ = false;    // a tick is posting its lines
  int ticksWaiting_ = 0;    // ticks come and not yet run
  bool ticksHeld_ = false;  // ticks wait for the running command to finish
  bool destroyed_ = false;
  FormFocus focus_;         // Tab order, first control, Enter on buttons
};

}  // namespace corvix::app
