// An "America Online" message box among the scenario's windows, as one the
// client showed earlier and the user left open. Window entry {"kind": "box",
// "text", "yesNo": false, "presses": 1}; the box is the one the "box"
// command shows.
#include "sim/kind.h"

namespace corvix::sim {
namespace {
const KindRegistrar boxRegistrar{[] {
  Kind k;
  k.name = "box";
  k.window = [](Core& core, const json& e) {
    BoxSpec box;
    box.text = U16(e.value("text", json("")));
    box.yesNo = e.value("yesNo", false);
    box.presses = e.value("presses", 1);
    core.ShowBox(box);
  };
  return k;
}()};
}  // namespace
}  // namespace corvix::sim
