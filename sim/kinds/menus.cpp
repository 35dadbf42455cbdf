// Richer client menus: more menu bar items (texts holding "Pref" in two
// menus, the first one behind items without it), and real pop-up menus
// (TrackPopupMenu, seen by other programs as a visible top-level #32768) on
// toolbar icons 3, 6 and 10. Other icons open no menu.
//
// Scenario entry "menus": {"bar": true, "popups": true,
//   "glyphs": 0 (that many _AOL_Glyph children put ahead of the toolbar
//   icons, so the k-th icon is not the k-th child),
//   "cancelMs": 5000 (a menu nobody drives is cancelled after this long)}.
// Without the entry the frame keeps the core's menus and the icons open
// nothing.
// Events: "menus.popup" {icon} when a menu opens, "menus.chosen" {icon,
// item, submenu ("" or the submenu's text)} or "menus.cancelled" {icon}.
// Chosen items "Preferences", "Get a Member's Profile" and "Parental
// Controls" run the command "open" of the kinds prefs, profile and parental.
#include <string>
#include <vector>

#include "sim/kind.h"

namespace corvix::sim {
namespace {

struct PopupItem {
  const char16_t* text;
  std::vector<const char16_t*> submenu;  // empty: a plain item
  const char* opens = nullptr;           // kind whose "open" command the item runs
};
struct Popup {
  int icon;
  std::vector<PopupItem> items;
};

const std::vector<Popup>& Popups() {
  static const std::vector<Popup> table{
      {3,
       {{u"Read Mail", {}},
        {u"Write Mail", {}},
        {u"Old Mail", {}},
        {u"Sent Mail", {}},
        {u"Address Book", {}},
        {u"Mail Signatures", {}},
        {u"Mail Extras", {u"Mail Controls", u"Auto AOL", u"Mail Waiting Sound"}}}},
      {6,
       {{u"Set Up AOL", {}},
        {u"Screen Names", {}},
        {u"Preferences", {}, "prefs"},
        {u"Passwords", {}},
        {u"Parental Controls", {}, "parental"},
        {u"Buddy List", {}}}},
      {10,
       {{u"People Connection", {}},
        {u"Chat Now", {}},
        {u"Find a Chat", {}},
        {u"Send Instant Message", {}},
        {u"Buddy List", {}},
        {u"Get a Member's Profile", {}, "profile"},
        {u"Locate Member Online", {}}}},
  };
  return table;
}

struct MenusState {
  bool popups = false;
  int cancelMs = 5000;
  int generation = 0;  // of the menu being tracked
  bool tracking = false;
};
MenusState menusState;

void RunOpen(Core& core, const char* kind) {
  for (auto& k : Kinds()) {
    if (k.name != kind) continue;
    auto it = k.commands.find("open");
    if (it != k.commands.end()) it->second(core, json::object());
  }
}

void Track(Core& core, const Popup& p) {
  if (menusState.tracking) return;
  HMENU menu = CreatePopupMenu();
  std::vector<HMENU> subs;
  UINT next = 1;
  struct Chosen { const PopupItem* item; const char16_t* sub; };
  std::vector<Chosen> byId(1, Chosen{nullptr, nullptr});
  for (const auto& item : p.items) {
    if (item.submenu.empty()) {
      AppendMenuW(menu, MF_STRING, next++, reinterpret_cast<const wchar_t*>(item.text));
      byId.push_back({&item, nullptr});
      continue;
    }
    HMENU sub = CreatePopupMenu();
    for (const auto* s : item.submenu) {
      AppendMenuW(sub, MF_STRING, next++, reinterpret_cast<const wchar_t*>(s));
      byId.push_back({&item, s});
    }
    AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub),
                reinterpret_cast<const wchar_t*>(item.text));
  }

  RECT r{};
  GetWindowRect(core.ToolbarIcon(p.icon), &r);
  core.Event("menus.popup", {{"icon", p.icon}});
  const int gen = ++menusState.generation;
  menusState.tracking = true;
  core.After(menusState.cancelMs, [gen] {
    if (menusState.tracking && menusState.generation == gen) EndMenu();
  });
  int cmd;
  {
    // Keys posted to the menu window while it is tracked are logged.
    Core::ExternalScope scope;
    cmd = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN,
                                          r.left, r.bottom, 0, core.Frame(), nullptr));
  }
  menusState.tracking = false;
  DestroyMenu(menu);  // its submenus with it

  // A cancelled menu may answer -2 as well as 0.
  if (cmd <= 0 || cmd >= static_cast<int>(byId.size())) {
    core.Event("menus.cancelled", {{"icon", p.icon}});
    return;
  }
  const Chosen& c = byId[static_cast<std::size_t>(cmd)];
  core.Event("menus.chosen", {{"icon", p.icon},
                              {"item", U8(c.sub ? c.sub : c.item->text)},
                              {"submenu", c.sub ? U8(c.item->text) : std::string()}});
  if (!c.sub && c.item->opens) RunOpen(core, c.item->opens);
}

void AddBar(Core& core) {
  // "pref" first matches late in the second menu, before the new menu's items.
  core.AddMenuItem(u"&Edit", u"Spelling PREFS");
  core.AddMenuItem(u"&Members", u"Member &Directory");
  core.AddMenuItem(u"&Members", u"&Preferences");
  core.AddMenuItem(u"&Members", u"Parental &Controls");
}

void AddGlyphs(Core& core, int n) {
  for (int i = 0; i < n; ++i) {
    ChildSpec s(u"_AOL_Glyph", u"|");
    s.x = 0, s.y = 0, s.w = 2, s.h = 36;
    HWND glyph = core.AddChild(core.Toolbar(), s);
    // Ahead of every icon in child order.
    SetWindowPos(glyph, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

const KindRegistrar menusRegistrar{[] {
  Kind k;
  k.name = "menus";
  k.reset = [](Core&) { menusState = MenusState{}; };
  k.setup = [](Core& core, const json& e) {
    const json entry = e.is_object() ? e : json::object();
    if (entry.value("bar", true)) AddBar(core);
    menusState.popups = entry.value("popups", true);
    menusState.cancelMs = entry.value("cancelMs", 5000);
    AddGlyphs(core, entry.value("glyphs", 0));
  };
  for (const auto& p : Popups()) {
    k.icons.push_back({p.icon, [&p](Core& core) {
                         if (menusState.popups) core.React("menus", [&core, &p] { Track(core, p); });
                       }});
  }
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
