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

void PostClick(Window w) {
  Post(w, WM_LBUTTONDOWN, 0, 0);
  Post(w, WM_LBUTTONUP, 0, 0);
}

void PressSpace(Window w) {
  Send(w, WM_KEYDOWN, VK_SPACE, 0);
  Send(w, WM_KEYUP, VK_SPACE, 0);
}

}  // namespace

std::u16string GetProfile(std::u16string_view name) {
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
    // looked at all (the search asks nothing of the client).
    NewWindow::Close(searches.Find());
    return {};
  }

  const NewWindow profiles(ChildrenCaptioned(caption::Profile));
  const NewWindow boxes(AolBoxes());
  if (!NewWindow::IsClients(edit)) return {};
  SendText(edit, WM_SETTEXT, 0, name);
  ClickIcon(icon);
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
        // A box counts once its OK button is there (the client makes it
        // after the box itself).
        box = boxes.Find();
        if (FindChildCaption(box, 0, cls::Button, u"OK") == 0) box = 0;
        return (profile != 0 && view != 0) || box != 0;
      },
      Bounds().window);
  if (!answered) {
    NewWindow::Close(profile);
    NewWindow::Close(search);
    return {};
  }
  DoEvents();

  if (box != 0) {
    // The client's answer for a name without a profile; it wins over a
    // profile window that came in the same turn, which is left open.
    PressSpace(FindChildCaption(box, 0, cls::Button, u"OK"));
    NewWindow::Close(search);
    return std::u16string(kNoProfile);
  }
  NewWindow::Close(profile);
  NewWindow::Close(search);
  return text;
}

void SetMailPreferences() {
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
    NewWindow::Close(prefs);
    return;
  }

  // A slow client opens the mail preferences only after a few clicks. A
  // "Mail Preferences" the user had open before is not the one to fill in.
  const NewWindow dialogs(TopWindows(cls::Modal, caption::MailPreferences));
  const Window mailIcon = NthChild(prefs, cls::Icon, 3);
  Window dialog = 0;
  const HangWatch watch;  // a client that stops answering, or its window gone, ends the clicking
  for (int turn = 0, turns = Bounds().ClickTurns(); dialog == 0 && turn < turns && !watch.hit() && IsWindow(prefs); ++turn) {
    DoEvents();
    if (!NewWindow::IsClients(mailIcon)) break;
    ClickIcon(mailIcon);
    dialog = dialogs.Find();
    Pause(1);
    // Looked at again after the pause: a slow client's window that came
    // meanwhile is not sent another click.
    if (dialog == 0) dialog = dialogs.Find();
  }
  if (dialog == 0 || !NewWindow::IsClients(dialog)) {
    NewWindow::Close(prefs);
    return;
  }

  Send(NthChild(dialog, cls::Checkbox, 1), BM_SETCHECK, 0, 0);
  Send(NthChild(dialog, cls::Checkbox, 2), BM_SETCHECK, static_cast<WParam>(-1), 0);  // all bits set
  Send(NthChild(dialog, cls::Checkbox, 6), BM_SETCHECK, 0, 0);
  ClickIcon(FirstChild(dialog, cls::Icon));  // confirms and closes the mail preferences
  DoEvents();
  NewWindow::Close(prefs);
}

bool CanSetParentalControls() {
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
    NewWindow::Close(controls);
    return false;
  }
  Pause(0);

  // The modal window may come, or be filled, only after a few clicks. Only
  // a modal that was not open before the first click is read and closed.
  const NewWindow modals(TopWindows(cls::Modal));
  Window dialog = 0;
  std::u16string text;
  bool filled = false;
  const HangWatch watch;  // a client that stops answering, or its window gone, ends the clicking
  for (int turn = 0, turns = Bounds().ClickTurns(); !filled && turn < turns && !watch.hit() && IsWindow(controls); ++turn) {
    DoEvents();
    if (!NewWindow::IsClients(icon)) break;
    PostClick(icon);
    Pause(1);
    dialog = modals.Find();
    Window offer = FirstChild(dialog, cls::Static);
    text = GetText(offer);
    filled = dialog != 0 && offer != 0 && !text.empty();
  }

  bool result = false;
  if (filled) {
    text::ReplaceText(text, u"\n", u"");
    text::ReplaceText(text, u"\r", u"");
    result = text == kSetParentalControls;
  }
  NewWindow::Close(dialog);
  DoEvents();
  NewWindow::Close(controls);
  return result;
}

}  // namespace corvix::aol
