// The main window's "Options" menu entries and the link poster they open.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace corvix::app {

void OptionsImsOff();                          // "Ims Off"
void OptionsImsOn();                           // "Ims On"
void OptionsLinker(platform::Window owner);    // "Linker": open or bring forward the link poster
void CloseLinker();                            // closes an open link poster (main window closing)

// The menu's and the link poster's commands in the order given. A command
// runs at once when no other one is running; one given while another waits
// for the client (its waits dispatch events) runs after it, and after those
// given before it, so the user's last choice is the one that stands. Once
// the main window's closing sequence has begun, commands are dropped.
void RunInOrder(std::function<void()> command);
// Whether a command given to RunInOrder is running (the caller may be
// inside one of its waits).
bool CommandRunning();
// Runs `then` once the running command and those queued behind it are done;
// at once when none is running.
void AfterCommands(std::function<void()> then);
// The main window's closing sequence has begun: commands queued or given
// from now on do not run.
void BeginClosing();
bool ClosingBegun();

}  // namespace corvix::app
