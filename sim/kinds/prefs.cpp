// Preferences: "Preferences" with the _AOL_Static tabs "General", "Mail",
// "Font", "Marketing" and a row of _AOL_Icon; its 3rd icon opens the
// top-level _AOL_Modal "Mail Preferences" (6 _AOL_Checkbox, then the icons
// "OK", which saves and closes, and "Cancel").
//
// Scenario entry "prefs": {"clicks": 1 (clicks on the Mail icon before the
//   mail preferences open: a slow client), "checks": [6 booleans] (the check
//   boxes at first), "openDelayMs": 0 (Preferences comes this late),
//   "tabsDelayMs": 0 (its tabs come this long after the window)}.
// Command "prefs.open" opens "Preferences" (the pop-up menu of toolbar icon 6
// runs it). Events: "prefs.open", "prefs.mailclick" {click, of},
// "prefs.mail" when "Mail Preferences" opens, "prefs.saved" {checks}.
#include <array>

#include "sim/kind.h"

namespace corvix::sim {
namespace {

constexpr const char16_t* kTabs[] = {u"General", u"Mail", u"Font", u"Marketing"};
constexpr const char16_t* kIconCaptions[] = {u"General", u"Toolbar", u"Mail", u"Font", u"Marketing", u"OK"};
constexpr const char16_t* kChecks[] = {
    u"Confirm mail after it has been sent",
    u"Close mail after it has been sent",
    u"Retain all mail I send in my Personal Filing Cabinet",
    u"Retain all mail I read in my Personal Filing Cabinet",
    u"Use white mail headers",
    u"Perform a spelling check before sending mail",
};

struct PrefsState {
  int clicks = 1;
  std::array<bool, 6> checks{true, false, true, false, true, true};
  int openDelayMs = 0, tabsDelayMs = 0;
  int mailClicks = 0;
  HWND mail = nullptr;
};
PrefsState prefsState;

void OpenMail(Core& core) {
  std::vector<ChildSpec> children;
  for (const auto* c : kChecks) children.emplace_back(u"_AOL_Checkbox", c);
  children.emplace_back(u"_AOL_Icon", u"OK");
  children.emplace_back(u"_AOL_Icon", u"Cancel");
  HWND d = core.CreateTop(u"_AOL_Modal", u"Mail Preferences", children, 420, 300);
  for (int i = 0; i < 6; ++i) core.SetChecked(Core::NthChild(d, u"_AOL_Checkbox", i + 1), prefsState.checks[static_cast<std::size_t>(i)]);
  prefsState.mail = d;
  core.Event("prefs.mail");
  core.On(d).onClick = [&core, d](HWND control) {
    if (control == Core::NthChild(d, u"_AOL_Icon", 1)) {
      json checks = json::array();
      for (int i = 1; i <= 6; ++i) checks.push_back(core.Checked(Core::NthChild(d, u"_AOL_Checkbox", i)));
      core.Event("prefs.saved", {{"checks", checks}});
      core.Close(d);
    } else if (control == Core::NthChild(d, u"_AOL_Icon", 2)) {
      core.Close(d);
    }
  };
  core.On(d).onDestroy = [d](HWND) {
    if (prefsState.mail == d) prefsState.mail = nullptr;
  };
}

void AddTabs(Core& core, HWND w) {
  for (const auto* t : kTabs) core.AddChild(w, ChildSpec(u"_AOL_Static", t));
}

void OpenPreferences(Core& core) {
  std::vector<ChildSpec> children;
  for (const auto* i : kIconCaptions) children.emplace_back(u"_AOL_Icon", i);
  HWND w = core.CreateChild(u"Preferences", children, 460, 200);
  if (prefsState.tabsDelayMs > 0)
    core.After(prefsState.tabsDelayMs, [&core, w] {
      if (IsWindow(w)) AddTabs(core, w);
    });
  else
    AddTabs(core, w);
  prefsState.mailClicks = 0;
  core.Event("prefs.open");
  core.On(w).onClick = [&core, w](HWND icon) {
    if (icon != Core::NthChild(w, u"_AOL_Icon", 3)) return;
    ++prefsState.mailClicks;
    core.Event("prefs.mailclick", {{"click", prefsState.mailClicks}, {"of", prefsState.clicks}});
    if (prefsState.mailClicks >= prefsState.clicks && !prefsState.mail)
      core.React("prefs", [&core] {
        if (!prefsState.mail) OpenMail(core);
      });
  };
}

const KindRegistrar prefsRegistrar{[] {
  Kind k;
  k.name = "prefs";
  k.reset = [](Core&) { prefsState = PrefsState{}; };
  k.setup = [](Core&, const json& e) {
    if (!e.is_object()) return;
    prefsState.clicks = e.value("clicks", 1);
    if (e.contains("checks") && e["checks"].is_array())
      for (std::size_t i = 0; i < 6 && i < e["checks"].size(); ++i) prefsState.checks[i] = e["checks"][i].get<bool>();
    prefsState.openDelayMs = e.value("openDelayMs", 0);
    prefsState.tabsDelayMs = e.value("tabsDelayMs", 0);
  };
  k.commands["open"] = [](Core& core, const json&) -> json {
    core.React("prefs", [&core] { OpenPreferences(core); }, prefsState.openDelayMs);
    return json::object();
  };
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
