// Parental controls: the link "aol://4344:1580.prntcon.12263709.564517913"
// opens "Parental Controls"; its first _AOL_Icon opens a top-level
// _AOL_Modal whose first _AOL_Static holds the offer for the signed-on name.
//
// Scenario entry "parental": {"text": "Set Parental Controls" (the offer),
//   "caption": "Parental Controls Settings" (the modal's), "clicks": 1
//   (clicks before the modal opens), "fillDelayMs": 0 (the offer stays empty
//   this long; -1: for ever), "openDelayMs": 0 ("Parental Controls" comes
//   this late), "ignoreLink": false (the link opens nothing)}.
// Command "parental.open" opens "Parental Controls" (as the link does).
// Events: "parental.open", "parental.click" {click, of}, "parental.modal".
#include "sim/kind.h"

namespace corvix::sim {
namespace {

struct ParentalState {
  std::u16string text = u"Set Parental Controls";
  std::u16string caption = u"Parental Controls Settings";
  int clicks = 1, fillDelayMs = 0, openDelayMs = 0;
  bool ignoreLink = false;
  int clicked = 0;
  HWND modal = nullptr;
};
ParentalState parentalState;

void OpenModal(Core& core) {
  HWND d = core.CreateTop(u"_AOL_Modal", parentalState.caption, {u"_AOL_Static", ChildSpec(u"_AOL_Icon", u"OK")}, 380, 180);
  HWND offer = Core::NthChild(d, u"_AOL_Static", 1);
  parentalState.modal = d;
  core.Event("parental.modal");
  if (parentalState.fillDelayMs == 0) {
    SetWindowTextW(offer, W(parentalState.text));
  } else if (parentalState.fillDelayMs > 0) {
    std::u16string text = parentalState.text;
    core.After(parentalState.fillDelayMs, [offer, text] {
      if (IsWindow(offer)) SetWindowTextW(offer, W(text));
    });
  }
  core.On(d).onClick = [&core, d](HWND icon) {
    if (icon == Core::NthChild(d, u"_AOL_Icon", 1)) core.Close(d);
  };
  core.On(d).onDestroy = [d](HWND) {
    if (parentalState.modal == d) parentalState.modal = nullptr;
  };
}

void OpenControls(Core& core) {
  HWND w = core.CreateChild(u"Parental Controls",
                            {ChildSpec(u"_AOL_Static", u"Parental Controls"), ChildSpec(u"_AOL_Icon", u"Set Parental Controls"),
                             ChildSpec(u"_AOL_Icon", u"Help")},
                            420, 220);
  parentalState.clicked = 0;
  core.Event("parental.open");
  core.On(w).onClick = [&core, w](HWND icon) {
    if (icon != Core::NthChild(w, u"_AOL_Icon", 1)) return;
    ++parentalState.clicked;
    core.Event("parental.click", {{"click", parentalState.clicked}, {"of", parentalState.clicks}});
    if (parentalState.clicked >= parentalState.clicks && !parentalState.modal)
      core.React("parental", [&core] {
        if (!parentalState.modal) OpenModal(core);
      });
  };
}

void Open(Core& core) {
  core.React("parental", [&core] { OpenControls(core); }, parentalState.openDelayMs);
}

const KindRegistrar parentalRegistrar{[] {
  Kind k;
  k.name = "parental";
  k.reset = [](Core&) { parentalState = ParentalState{}; };
  k.setup = [](Core&, const json& e) {
    if (!e.is_object()) return;
    if (e.contains("text")) parentalState.text = U16(e["text"]);
    if (e.contains("caption")) parentalState.caption = U16(e["caption"]);
    parentalState.clicks = e.value("clicks", 1);
    parentalState.fillDelayMs = e.value("fillDelayMs", 0);
    parentalState.openDelayMs = e.value("openDelayMs", 0);
    parentalState.ignoreLink = e.value("ignoreLink", false);
  };
  k.keywords.push_back({u"aol://4344:1580.prntcon.12263709.564517913", [](Core& core, const std::u16string&) {
                          if (!parentalState.ignoreLink) Open(core);
                        }});
  k.commands["open"] = [](Core& core, const json&) -> json {
    Open(core);
    return json::object();
  };
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
