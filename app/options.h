// The main window's "Options" menu entries and the link poster they open.
#pragma once

#include "platform/platform.h"

namespace corvix::app {

void OptionsImsOff();                          // "Ims Off"
void OptionsImsOn();                           // "Ims On"
void OptionsLinker(platform::Window owner);    // "Linker": open or bring forward the link poster
void CloseLinker();                            // closes an open link poster (main window closing)

}  // namespace corvix::app
