// Corvix Idle: the main window and its message loop.
#include <windows.h>

#include "app/form1.h"
#include "platform/platform.h"
#include "text/events.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The text styles that pause for pending events use the platform's dispatch.
  corvix::text::SetEventDispatch(&corvix::platform::DoEvents);

  corvix::app::Form1 form;
  if (!form.Open(instance)) return 0;

  // Pauses dispatch events themselves and may take the quit message off the
  // queue; the loop then ends as if it had seen it.
  MSG m;
  while (!corvix::platform::QuitRequested()) {
    BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r <= 0) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
