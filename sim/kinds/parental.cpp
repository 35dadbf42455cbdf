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
ParentalState g;

void OpenModal(Core& core) {
  HWND d = core.CreateTop(u"_AOL_Modal", g.caption, {u"_AOL_Static", ChildSpec(u"_AOL_Icon", u"OK")}, 380, 180);
  HWND offer = Core::NthChild(d, u"_AOL_Static", 1);
  g.modal = d;
  core.Event("parental.modal");
  if (g.fillDelayMs == 0) {
    SetWindowTextW(offer, W(g.text));
  } else if (g.fillDelayMs > 0) {
    std::u16string text = g.text;
    core.After(g.fillDelayMs, [offer, text] {
      if (IsWindow(offer)) SetWindowTextW(offer, W(text));
    });
  }
  core.On(d).onClick = [&core, d](HWND icon) {
    if (icon == Core::NthChild(d, u"_AOL_Icon", 1)) core.Close(d);
  };
  core.On(d).onDestroy = [d](HWND) {
    if (g.modal == d) g.modal = nullptr;
  };
}

void OpenControls(Core& core) {
  HWND w = core.CreateChild(u"Parental Controls",
                            {ChildSpec(u"_AOL_Static", u"Parental Controls"), ChildSpec(u"_AOL_Icon", u"Set Parental Controls"),
                             ChildSpec(u"_AOL_Icon", u"Help")},
                            420, 220);
  g.clicked = 0;
  core.Event("parental.open");
  core.On(w).onClick = [&core, w](HWND icon) {
    if (icon != Core::NthChild(w, u"_AOL_Icon", 1)) return;
    ++g.clicked;
    core.Event("parental.click", {{"click", g.clicked}, {"of", g.clicks}});
    if (g.clicked >= g.clicks && !g.modal)
      core.React("parental", [&core] {
        if (!g.modal) OpenModal(core);
      });
  };
}

void Open(Core& core) {
  core.React("parental", [&core] { OpenControls(core); }, g.openDelayMs);
}

const KindRegistrar reg{[] {
  Kind k;
  k.name = "parental";
  k.reset = [](Core&) { g = ParentalState{}; };
  k.setup = [](Core&, const json& e) {
    if (!e.is_object()) return;
    if (e.contains("text")) g.text = U16(e["text"]);
    if (e.contains("caption")) g.caption = U16(e["caption"]);
    g.clicks = e.value("clicks", 1);
    g.fillDelayMs = e.value("fillDelayMs", 0);
    g.openDelayMs = e.value("openDelayMs", 0);
    g.ignoreLink = e.value("ignoreLink", false);
  };
  k.keywords.push_back({u"aol://4344:1580.prntcon.12263709.564517913", [](Core& core, const std::u16string&) {
                          if (!g.ignoreLink) Open(core);
                        }});
  k.commands["open"] = [](Core& core, const json&) -> json {
    Open(core);
    return json::object();
  };
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
