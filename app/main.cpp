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

  // One way for every event, here and in the pauses: DoEvents (keys through
  // the windows' dialog manager first). A pause may take the quit message
  // off the queue; the loop then ends as if it had seen it.
  while (!corvix::platform::QuitRequested()) {
    corvix::platform::DoEvents();
    if (corvix::platform::QuitRequested()) break;
    WaitMessage();
  }
  return 0;
}
