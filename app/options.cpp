#include "app/options.h"

namespace corvix::app {

// Wired up with the link poster and the instant message switches.
void OptionsImsOff() {}
void OptionsImsOn() {}
void OptionsLinker(platform::Window) {}
void CloseLinker() {}

}  // namespace corvix::app
