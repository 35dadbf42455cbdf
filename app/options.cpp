#include "app/options.h"

#include "app/form88.h"
#include "aol/im.h"

namespace corvix::app {

void OptionsImsOff() { aol::IMsOff(); }
void OptionsImsOn() { aol::IMsOn(); }

// The link poster is not modal: both windows stay usable. Asking for it
// while it is open brings the same window forward.
void OptionsLinker(platform::Window) { Form88::Get().Open(); }

void CloseLinker() { Form88::Get().Close(); }

}  // namespace corvix::app
