#include "aol/profile.h"

#include <algorithm>
#include <cmath>

#include "aol/commands.h"
#include "aol/core.h"
#include "platform/messages.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {

// What each operation watches for once it gave up on a hung client.
constexpr std::u16string_view kProfileWatch = u"GetProfile";
constexpr std::u16string_view kMailPreferencesWatch = u"SetMailPreferences";
constexpr std::u16string_view kParentalWatch = u"CanSetParentalControls";

constexpr std::u16string_view kProfileTitle = u"Member Profile: ";

void PostClick(Window w) {
  Post(w, WM_LBUTTONDOWN, 0, 0);
  Post(w, WM_LBUTTONUP, 0, 0);
}

// A "Member Profile" window of `name`: the member it names where the
// client shows it (an _AOL_Static "Member Profile: " + name) is that name.
// A window that names no member is known by its caption alone.
bool IsProfileOf(Window w, std::u16string_view name) {
  if (!HasCaption(w, caption::Profile)) return false;
  bool named = false, same = false;
  FindChildIf(w, cls::Static, [&](Window s) {
    const std::u16string t = ReadText(s);
    if (t.compare(0, kProfileTitle.size(), kProfileTitle) != 0) return false;
    named = true;
    same = SameScreenName(std::u16string_view(t).substr(kProfileTitle.size()), name);
    return true;
  });
  return !named || same;
}

// "Mail Preferences" with the controls the operation sets and clicks: its
// 6th check box and its confirming icon.
bool IsCompleteMailPreferences(Window d) {
  return NthChild(d, cls::Checkbox, 6) != 0 && FirstChild(d, cls::Icon) != 0;
}

}  // namespace

std::u16string GetProfile(std::u16string_view name) {
  const UserPlace place;  // the user's focus, front window and foreground come back at the end
  // A window an earlier call may still see opened is dismissed first.
  if (!SettleLateWindows(kProfileWatch, Bounds().window)) return {};
  // Windows of these captions the user has open are none of this call's.
  const NewWindow searches(ChildrenCaptioned(caption::ProfileSearch));
  if (!ToolbarMenuRun(ToolbarMenu::MemberProfile)) return {};

  Window search = 0, edit = 0, icon = 0;
  const bool ready = WaitUntil(
      [&] {
        search = searches.Find();
        edit = FirstChild(search, cls::AolEdit);
        icon = FirstChild(search, cls::Icon);
        return search != 0 && edit != 0 && icon != 0;
      },
      Bounds().window);
  if (!ready) {
    // Looked for once more: a wait that ended on a hung client may not have
    // looked at all (the search asks nothing of the client); one the client
    // makes once it wakes is closed then.
    DismissBrought(kProfileWatch, searches);
    return {};
  }

  // Only the profile of the name asked for is the answer: another member's
  // that opens meanwhile is left as it is.
  const std::u16string member(name);
  const NewWindow profiles(ChildrenCaptioned(caption::Profile), [member](Window w) { return IsProfileOf(w, member); });
  const NewWindow boxes(AolBoxes());
  // The answer, a profile window or a box, that may come once a hung client
  // wakes: whichever comes is closed then, with the other should both come.
  auto dismissAnswers = [&] {
    DismissBrought(kProfileWatch, NewWindow::Either(profiles, boxes), [profiles, boxes](Window w) {
      for (Window other : {profiles.Find(), boxes.Find()})
        if (other != w) NewWindow::Close(other);
      NewWindow::Close(w);
      return true;
    });
    NewWindow::Close(search);
  };
  if (!NewWindow::IsClients(edit)) return {};
  if (!TrySendText(edit, WM_SETTEXT, 0, name) || !TryClickIcon(icon)) {
    dismissAnswers();
    return {};
  }
  DoEvents();

  // The profile text is the one read in the turn the wait ends; a view that
  // is filled later does not change the result.
  Window profile = 0, view = 0, box = 0;
  std::u16string text;
  const bool answered = WaitUntil(
      [&] {
        profile = profiles.Find();
        view = FirstChild(profile, cls::View);
        text = GetText(view);
        // Looked at again once the view is there: a window taken while the
        // client still made it may name another member by now.
        if (view != 0 && !IsProfileOf(profile, member)) profile = view = 0;
        // A box counts once its OK button is there (the client makes it
        // after the box itself).
        box = boxes.Find();
        if (FindChildCaption(box, 0, cls::Button, u"OK") == 0) box = 0;
        return (profile != 0 && view != 0) || box != 0;
      },
      Bounds().window);
  if (!answered) {
    dismissAnswers();
    return {};
  }
  DoEvents();

  if (box != 0) {
    // The client's answer for a name without a profile; it wins over a
    // profile window that came in the same turn, which is left open.
    PressButton(FindChildCaption(box, 0, cls::Button, u"OK"));
    NewWindow::Close(search);
    return std::u16string(kNoProfile);
  }
  NewWindow::Close(profile);
  NewWindow::Close(search);
  return text;
}

void SetMailPreferences() {
  const UserPlace place;  // the user's focus, front window and foreground come back at the end
  if (!SettleLateWindows(kMailPreferencesWatch, Bounds().window)) return;
  const NewWindow preferences(ChildrenCaptioned(caption::Preferences));
  if (!ToolbarMenuRun(ToolbarMenu::MailPreferences)) return;

  static constexpr std::u16string_view kTabs[] = {u"General", u"Mail", u"Font", u"Marketing"};
  Window prefs = 0;
  const bool ready = WaitUntil(
      [&] {
        prefs = preferences.Find();
        return prefs != 0 && std::all_of(std::begin(kTabs), std::end(kTabs), [&](std::u16string_view t) {
                 return FindChildCaption(prefs, 0, cls::Static, t) != 0;
               });
      },
      Bounds().window);
  if (!ready) {
    DismissBrought(kMailPreferencesWatch, preferences);
    return;
  }

  // A slow client opens the mail preferences only after a few clicks: the
  // icon is clicked once a second until they are there. A "Mail
  // Preferences" the user had open before is not the one to fill in.
  const NewWindow dialogs(TopWindows(cls::Modal, caption::MailPreferences));
  const Window mailIcon = NthChild(prefs, cls::Icon, 3);
  Window dialog = 0;
  bool hung = false;     // a click or a pause found the client hung
  bool clicked = false;  // the icon took a click
  for (int turn = 0, turns = Bounds().ClickTurns(); dialog == 0 && turn < turns && IsWindow(prefs); ++turn) {
    DoEvents();
    if (!NewWindow::IsClients(mailIcon)) break;
    clicked = true;
    // The pause ends as soon as the window is there, so a slow client's
    // window that came meanwhile is not sent another click.
    hung = !TryClickIcon(mailIcon) ||
           !PauseWatching(1, [&] { return (dialog = dialogs.Find()) != 0; });
    if (hung) break;
  }
  // The dialog is set only once it is complete; stopping before its
  // confirming click, the operation cancels it (WM_CLOSE, posted behind
  // whatever the client still has to handle), so no setting is half
  // changed once a hung client wakes. One that a click asked for and that
  // has not come is cancelled as it comes.
  auto cancel = [&] {
    if (dialog != 0) NewWindow::Close(dialog);
    else DismissBrought(kMailPreferencesWatch, dialogs, PostClose, clicked ? Late::Always : Late::WhileHung);
    NewWindow::Close(prefs);
  };
  if (dialog == 0 || hung || !NewWindow::IsClients(dialog)) {
    cancel();
    return;
  }
  if (!WaitUntil([&] { return IsCompleteMailPreferences(dialog); }, Bounds().window)) {
    cancel();
    return;
  }

  const HangWatch watch;
  const bool set = TrySend(NthChild(dialog, cls::Checkbox, 1), BM_SETCHECK, 0, 0) &&
                   TrySend(NthChild(dialog, cls::Checkbox, 2), BM_SETCHECK, static_cast<WParam>(-1), 0) &&  // all bits set
                   TrySend(NthChild(dialog, cls::Checkbox, 6), BM_SETCHECK, 0, 0);
  if (!set || watch.hit() || !NewWindow::IsClients(dialog)) {
    cancel();
    return;
  }
  // Confirms and closes the mail preferences. A press that did not get
  // through is followed by the cancel: a client that wakes takes the press
  // first (all three boxes are set by then) or, having only the button's
  // down, closes the dialog unconfirmed.
  if (!TryClickIcon(FirstChild(dialog, cls::Icon))) {
    cancel();
    return;
  }
  DoEvents();
  NewWindow::Close(prefs);
}

bool CanSetParentalControls() {
  const UserPlace place;  // the user's focus, front window and foreground come back at the end
  if (!SettleLateWindows(kParentalWatch, Bounds().window)) return false;
  const NewWindow controlsWindows(ChildrenCaptioned(caption::ParentalControls));
  RunKeyword(kParentalControlsLink);

  Window controls = 0, icon = 0;
  const bool ready = WaitUntil(
      [&] {
        controls = controlsWindows.Find();
        icon = FirstChild(controls, cls::Icon);
        return controls != 0 && icon != 0;
      },
      Bounds().window);
  if (!ready) {
    // Looked for once more: a hang that began while the client made the
    // window ended the wait before its first look.
    DismissBrought(kParentalWatch, controlsWindows);
    return false;
  }

  // The modal window may come, or be filled, only after a few clicks. Only
  // a modal that was not open before the first click is read and closed.
  const NewWindow modals(TopWindows(cls::Modal));
  Window dialog = 0;
  std::u16string text;
  bool filled = false;
  auto look = [&] {
    dialog = modals.Find();
    Window offer = FirstChild(dialog, cls::Static);
    text = offer != 0 ? GetText(offer) : std::u16string();
    filled = dialog != 0 && offer != 0 && !text.empty();
    return filled;
  };
  // Each pause notices a client that stops answering, and ends once the
  // offer is there.
  bool hung = !PauseWatching(0);
  bool clicked = false;
  for (int turn = 0, turns = Bounds().ClickTurns(); !hung && !filled && turn < turns && IsWindow(controls); ++turn) {
    DoEvents();
    if (!NewWindow::IsClients(icon)) break;
    PostClick(icon);
    clicked = true;
    hung = !PauseWatching(1, look);  // its last turn looked last
  }

  bool result = false;
  if (filled) {
    text::ReplaceText(text, u"\n", u"");
    text::ReplaceText(text, u"\r", u"");
    result = text == kSetParentalControls;
  }
  // A modal the clicks asked for that has not come (a hung client, or one
  // slower than the loop) is closed as it comes.
  if (!filled) DismissBrought(kParentalWatch, modals, PostClose, clicked ? Late::Always : Late::WhileHung);
  else NewWindow::Close(dialog);
  DoEvents();
  NewWindow::Close(controls);
  return result;
}

}  // namespace corvix::aol
