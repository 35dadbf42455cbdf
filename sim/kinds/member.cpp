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
// comes at all), "leave": {"name", "afterReads": k} (that member leaves the
// room, their entry taken out of the people list, right before the next
// request another program makes of the list after its k-th LB_GETITEMDATA),
// "userOpens": name (at the first double click another program makes, the
// user double-clicks that member too: their window opens at once, before
// the one asked for)}. Window entry {"kind": "member", "name"}: that member's
// window, open already. Events: "member.open" {name, index} ("user": true
// for the user's own), "member.left" {name, index}, "member.click" {name},
// "member.toggle" {name, checked}.
#include <set>

#include "sim/kind.h"

namespace corvix::sim {
namespace {

struct MemberState {
  bool checked = false, stuck = false, never = false;
  int delayMs = 0, openDelayMs = 0;
  std::set<HWND> pressed;  // boxes with a button down seen
  std::u16string leaving;  // the member who leaves the room...
  int leaveAfterReads = -1;  // ...after this many item data requests
  int reads = 0;
  bool leaveDue = false;
  std::u16string userOpens;  // the member the user double-clicks too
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

std::u16string EntryText(HWND list, int i) {
  std::u16string name(static_cast<std::size_t>(std::max<LRESULT>(SendMessageW(list, LB_GETTEXTLEN, i, 0), 0)) + 1,
                      u'\0');
  name.resize(static_cast<std::size_t>(
      std::max<LRESULT>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name.data())), 0)));
  return name;
}

// The member who leaves: their entry goes (the others keep their records,
// which are their item data, and the selection follows its entry).
void Leave(Core& core, HWND list) {
  for (int i = 0, n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
    if (EntryText(list, i) != memberState.leaving) continue;
    SendMessageW(list, LB_DELETESTRING, i, 0);
    core.Event("member.left", {{"name", U8(memberState.leaving)}, {"index", i}});
    return;
  }
}

// The double click opens the window of the selected entry; the list keeps
// its selection (the click carries no position of its own).
void HandlePeopleListDoubleClick(Core& core) {
  HWND list = core.ChatRoom().people;
  if (!list || !IsWindow(list)) return;
  core.On(list).onMessage = [&core, list](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (InSendMessage()) {
      if (memberState.leaveDue) {
        memberState.leaveDue = false;
        Leave(core, list);
      }
      if (m == LB_GETITEMDATA && ++memberState.reads == memberState.leaveAfterReads) memberState.leaveDue = true;
    }
    if (m != WM_LBUTTONDBLCLK) return std::nullopt;
    if (!memberState.userOpens.empty()) {
      const std::u16string other = std::move(memberState.userOpens);
      memberState.userOpens.clear();
      core.Event("member.open", {{"name", U8(other)}, {"user", true}});
      OpenMember(core, other);
    }
    int i = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    if (i < 0) return 0;
    const std::u16string name = EntryText(list, i);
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
    if (e.contains("leave")) {
      memberState.leaving = U16(e["leave"].value("name", json()));
      memberState.leaveAfterReads = e["leave"].value("afterReads", 1);
    }
    memberState.userOpens = U16(e.value("userOpens", json()));
    HandlePeopleListDoubleClick(core);
    core.OnRoomChanged([&core] { HandlePeopleListDoubleClick(core); });
  };
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
