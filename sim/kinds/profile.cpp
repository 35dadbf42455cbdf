// Member profiles: "Get a Member's Profile" (an _AOL_Edit for the name, its
// first _AOL_Icon searches). A known name opens "Member Profile" with the
// profile in its _AOL_View; an unknown one answers with the "America Online"
// message box.
//
// Scenario entry "profile": {"profiles": {"Bob": "text", ...} (names match
//   case-blind), "openDelayMs": 0 (the search window comes this late),
//   "answerDelayMs": 0 (the profile window or box comes this late),
//   "fillDelayMs": 0 (the view stays empty this long; -1: for ever),
//   "both": [names] (the box and the profile window come together),
//   "userOpens": {"name", "text"} (right behind each answer the user opens
//   that member's profile: another "Member Profile" comes as the answer does)}.
// Window entry {"kind": "profile", "name", "text"}: that member's "Member
// Profile", open already (its view filled at once).
// Command "profile.open" opens the search window (the pop-up menu of toolbar
// icon 10 runs it). Events: "profile.open", "profile.search" {name},
// "profile.shown" {name}, "profile.none" {name}.
#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "sim/kind.h"

namespace corvix::sim {
namespace {

struct ProfileState {
  std::map<std::u16string, std::u16string> profiles;  // lower-case name -> text
  std::set<std::u16string> both;                       // lower case
  int openDelayMs = 0, answerDelayMs = 0, fillDelayMs = 0;
  std::optional<std::pair<std::u16string, std::u16string>> userOpens;  // name, text
};
ProfileState profileState;

void ShowProfile(Core& core, const std::u16string& name, const std::u16string& text) {
  HWND w = core.CreateChild(u"Member Profile", {ChildSpec(u"_AOL_Static", u"Member Profile: " + name), u"_AOL_View",
                                                ChildSpec(u"_AOL_Icon", u"OK")});
  HWND view = Core::NthChild(w, u"_AOL_View", 1);
  core.Event("profile.shown", {{"name", U8(name)}});
  if (profileState.fillDelayMs == 0) {
    SetWindowTextW(view, W(text));
  } else if (profileState.fillDelayMs > 0) {
    core.After(profileState.fillDelayMs, [view, text] {
      if (IsWindow(view)) SetWindowTextW(view, W(text));
    });
  }
}

void ShowNone(Core& core, const std::u16string& name) {
  core.Event("profile.none", {{"name", U8(name)}});
  BoxSpec box;
  box.text = name + u" is not a known member.";
  core.ShowBox(box);
}

void Answer(Core& core, const std::u16string& name) {
  const std::u16string key = Lower(name);
  auto it = profileState.profiles.find(key);
  if (profileState.both.count(key)) {
    ShowProfile(core, name, it != profileState.profiles.end() ? it->second : std::u16string());
    ShowNone(core, name);
  } else if (it != profileState.profiles.end()) {
    ShowProfile(core, name, it->second);
  } else {
    ShowNone(core, name);
  }
  if (profileState.userOpens) ShowProfile(core, profileState.userOpens->first, profileState.userOpens->second);
}

void OpenSearch(Core& core) {
  HWND w = core.CreateChild(u"Get a Member's Profile",
                            {ChildSpec(u"_AOL_Static", u"Screen Name:"), u"_AOL_Edit", ChildSpec(u"_AOL_Icon", u"Search"),
                             ChildSpec(u"_AOL_Icon", u"Cancel")},
                            360, 160);
  core.Event("profile.open");
  core.On(w).onClick = [&core, w](HWND icon) {
    if (icon == Core::NthChild(w, u"_AOL_Icon", 2)) {
      core.Close(w);
      return;
    }
    if (icon != Core::NthChild(w, u"_AOL_Icon", 1)) return;
    const std::u16string name = TextOf(Core::NthChild(w, u"_AOL_Edit", 1));
    core.Event("profile.search", {{"name", U8(name)}});
    core.React("profile", [&core, name] { Answer(core, name); }, profileState.answerDelayMs);
  };
}

const KindRegistrar profileRegistrar{[] {
  Kind k;
  k.name = "profile";
  k.reset = [](Core&) { profileState = ProfileState{}; };
  // {"kind": "profile", "name", "text"}: a "Member Profile" open already.
  k.window = [](Core& core, const json& e) {
    ShowProfile(core, U16(e.value("name", json("Buddy"))), U16(e.value("text", json())));
  };
  k.setup = [](Core&, const json& e) {
    if (!e.is_object()) return;
    if (e.contains("profiles") && e["profiles"].is_object())
      for (auto& [name, text] : e["profiles"].items()) profileState.profiles[Lower(U16(name))] = U16(text);
    if (e.contains("both") && e["both"].is_array())
      for (const auto& n : e["both"]) profileState.both.insert(Lower(U16(n)));
    profileState.openDelayMs = e.value("openDelayMs", 0);
    profileState.answerDelayMs = e.value("answerDelayMs", 0);
    profileState.fillDelayMs = e.value("fillDelayMs", 0);
    if (e.contains("userOpens") && e["userOpens"].is_object())
      profileState.userOpens.emplace(U16(e["userOpens"].value("name", json("Alice"))),
                                     U16(e["userOpens"].value("text", json())));
  };
  k.commands["open"] = [](Core& core, const json&) -> json {
    core.React("profile", [&core] { OpenSearch(core); }, profileState.openDelayMs);
    return json::object();
  };
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
