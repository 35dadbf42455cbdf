// The simulated client as a live one behaves, when a scenario asks: a delay
// before each reaction (with seeded jitter), and windows the user has open
// before the test starts. Scenario key "live" and each kind's own "live"
// object; see sim/README.md.
#pragma once

#include <windows.h>

#include <string>

#include "sim/core.h"

namespace corvix::sim::live {

// Reads scenario["live"] and the "live" objects of the kinds' entries
// (scenario[kind]["live"]); forgets those of the last scenario.
void Configure(const json& scenario);
// Opens the windows of scenario["live"]["own"] (each a "windows" entry) and
// remembers every window they made as the user's own.
void OpenOwnWindows(Core& core, const json& scenario, const std::function<void(const json&)>& create);
// The delay of a reaction of `kind`, in milliseconds: its base plus a
// seeded random part up to its jitter.
int DelayMs(const std::string& kind);
// Whether h is one of the user's own windows or inside one.
bool IsOwn(HWND h);
// A message one of the user's windows received (its log entry): kept, for
// the command "live.own", unless it only asks for something (a read).
void NoteOwnMessage(const json& entry);
// An event the sim logged: runs the user's actions of scenario["live"]["user"]
// that wait for it (their "on" and "count").
void OnEvent(Core& core, const std::string& name);

}  // namespace corvix::sim::live
