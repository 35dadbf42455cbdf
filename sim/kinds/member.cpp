// The member window the client opens for an entry of the chat room's people
// list on a double click: caption = the entry's text; children _AOL_Static
// (the name), _AOL_Glyph, _AOL_Checkbox "Ignore Member", _AOL_Icon "Send
// Message", _AOL_Icon "Get Info". A click on the check box (button down,
// then up) toggles it.
//
// Scenario entry "member" (its presence turns the double click on):
// {"checked": false (the box starts checked), "delayMs": 0 (a click shows
// its new state this late), "stuck": false (clicks never change it),
// "openDelayMs": 0 (the window comes this late), "never": false (no window
// comes at all)}. Window entry {"kind": "member", "name"}: that member's
// window, open already. Events: "member.open" {name, index}, "member.click"
// {name}, "member.toggle" {name, checked}.
#include <set>

#include "sim/kind.h"

namespace corvix::sim {
namespace {

struct MemberState {
  bool checked = false, stuck = false, never = false;
  int delayMs = 0, openDelayMs = 0;
  std::set<HWND> pressed;  // boxes with a button down seen
};
MemberState memberState;

void Toggle(Core& core, HWND box, const std::u16string& name) {
  if (!IsWindow(box)) return;
  core.SetChecked(box, !core.Checked(box));
  core.Event("member.toggle", {{"name", U8(name)}, {"checked", core.Checked(box)}});
}

void OpenMember(Core& core, const std::u16string& name) {
  HWND w = core.CreateChild(name,
                            {ChildSpec(u"_AOL_Static", name), u"_AOL_Glyph", ChildSpec(u"_AOL_Checkbox", u"Ignore Member"),
                             ChildSpec(u"_AOL_Icon", u"Send Message"), ChildSpec(u"_AOL_Icon", u"Get Info")},
                            300, 180);
  HWND box = Core::NthChild(w, u"_AOL_Checkbox", 1);
  core.SetChecked(box, memberState.checked);
  core.On(box).onMessage = [&core, box, name](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN) {
      memberState.pressed.insert(box);
      return 0;
    }
    if (m != WM_LBUTTONUP) return std::nullopt;
    if (!memberState.pressed.erase(box)) return 0;
    core.Event("member.click", {{"name", U8(name)}});
    if (memberState.stuck) return 0;
    core.React("member", [&core, box, name] { Toggle(core, box, name); }, memberState.delayMs);
    return 0;
  };
  core.On(w).onDestroy = [box](HWND) { memberState.pressed.erase(box); };
}

// The double click opens the window of the selected entry; the list keeps
// its selection (the click carries no position of its own).
void HandlePeopleListDoubleClick(Core& core) {
  HWND list = core.ChatRoom().people;
  if (!list || !IsWindow(list)) return;
  core.On(list).onMessage = [&core, list](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_LBUTTONDBLCLK) return std::nullopt;
    int i = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    if (i < 0) return 0;
    std::u16string name(static_cast<std::size_t>(std::max<LRESULT>(SendMessageW(list, LB_GETTEXTLEN, i, 0), 0)) + 1,
                        u'\0');
    name.resize(static_cast<std::size_t>(
        std::max<LRESULT>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name.data())), 0)));
    core.Event("member.open", {{"name", U8(name)}, {"index", i}});
    if (memberState.never) return 0;
    core.React("member", [&core, name] { OpenMember(core, name); }, memberState.openDelayMs);
    return 0;
  };
}

const KindRegistrar memberRegistrar{[] {
  Kind k;
  k.name = "member";
  k.reset = [](Core&) { memberState = MemberState{}; };
  // {"kind": "member", "name": N}: N's member window, open already.
  k.window = [](Core& core, const json& e) { OpenMember(core, U16(e.value("name", json("Buddy")))); };
  k.setup = [](Core& core, const json& e) {
    memberState.checked = e.value("checked", false);
    memberState.stuck = e.value("stuck", false);
    memberState.never = e.value("never", false);
    memberState.delayMs = e.value("delayMs", 0);
    memberState.openDelayMs = e.value("openDelayMs", 0);
    HandlePeopleListDoubleClick(core);
    core.OnRoomChanged([&core] { HandlePeopleListDoubleClick(core); });
  };
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
