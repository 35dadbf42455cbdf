#include "aol/im.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "aol/core.h"
#include "platform/messages.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {

std::u16string Link(std::u16string_view name) {
  std::u16string s(kImLink);
  s += name;
  return s;
}

// "Send Instant Message" with its first RICHCNTL and its k-th _AOL_Icon, as
// found in one search; all three or `window` alone (or nothing).
struct SendImParts {
  Window window = 0, message = 0, icon = 0;
  bool complete() const { return window && message && icon; }
};

// Whether a "Send Instant Message" window is addressed to the name asked
// for: its first _AOL_Edit holds the recipient, compared as the client
// compares screen names. A window addressed to someone else (the user's own,
// opened meanwhile) is remembered and never read again; one whose recipient
// is not there yet is looked at again on the next turn.
class AddressedTo {
 public:
  explicit AddressedTo(std::u16string_view name) : name_(name) {}
  bool operator()(Window w) { return Check(w) == Is::Ours; }
  // After a wait that ran out (a hung client, say): a window whose recipient
  // cannot be read yet is taken too, so that it is closed rather than left
  // behind; one addressed to someone else still never is.
  bool MayBeOurs(Window w) { return Check(w) != Is::Someone; }

 private:
  enum class Is { Ours, Someone, Unknown };
  Is Check(Window w) {
    if (std::find(refused_.begin(), refused_.end(), w) != refused_.end()) return Is::Someone;
    Window to = FirstChild(w, cls::AolEdit);
    const std::optional<std::u16string> recipient = to ? TryReadText(to) : std::nullopt;
    if (!recipient || recipient->empty()) return Is::Unknown;
    if (SameScreenName(*recipient, name_)) return Is::Ours;
    refused_.push_back(w);
    return Is::Someone;
  }

  std::u16string name_;
  std::vector<Window> refused_;
};

SendImParts FindSendIm(const NewWindow& windows, AddressedTo& addressed, int icon) {
  SendImParts p;
  p.window = windows.Find(std::ref(addressed));
  p.message = FirstChild(p.window, cls::RichCntl);
  p.icon = NthChild(p.window, cls::Icon, icon);
  return p;
}

// After answering the box and closing the window: waits (bounded) until both
// have gone, so that an operation that follows cannot take them for its own.
void WaitGone(Window box, Window window) {
  WaitUntil([&] { return !IsWindow(box) && !IsWindow(window); }, Bounds().window);
}

// Closes a "Send Instant Message" window this call brought (posted: a hung
// client closes it when it wakes, so the message it holds is not left
// behind) and waits for it to go.
void CloseBrought(Window window) {
  NewWindow::Close(window);
  WaitGone(0, window);
}

// Waits for a "Send Instant Message" window that was not open before the
// link ran, with its message text and its k-th icon. When they do not come
// in time, a window that came without them is closed and the result is
// incomplete. The user's own windows of that caption are never taken.
SendImParts WaitForSendIm(const NewWindow& windows, std::u16string_view to, int icon) {
  SendImParts p;
  AddressedTo addressed(to);
  if (!WaitUntil([&] { return (p = FindSendIm(windows, addressed, icon)).complete(); }, Bounds().window)) {
    // Looked for once more: a wait that ended on a hung client may not have
    // looked at all, and the window may have come without its children.
    CloseBrought(windows.Find([&](Window w) { return addressed.MayBeOurs(w); }));
    return {};
  }
  return p;
}

// Space pressed on the button by posting: nothing waits on the client, and
// the box goes once the client takes the keys.
void PostSpace(Window button) {
  Post(button, WM_KEYDOWN, VK_SPACE, 0);
  Post(button, WM_KEYUP, VK_SPACE, 0);
}

}  // namespace

void SendIM(std::u16string_view recipient, std::u16string_view message) {
  const UserPlace place;  // the user's focus, front window and foreground come back at the end
  const NewWindow windows(ChildrenCaptioned(kSendImCaption));
  RunKeyword(Link(recipient));
  SendImParts im = WaitForSendIm(windows, recipient, kSendImSendIcon);
  if (!im.complete()) return;
  const NewWindow boxes(AolBoxes());
  if (!NewWindow::IsClients(im.window)) return;
  // A client that stops answering while the window is filled in or clicked
  // has not sent it: the window goes again rather than stay with the message.
  if (!TrySendText(im.message, WM_SETTEXT, 0, message) || !TryClickIcon(im.icon)) {
    CloseBrought(im.window);
    return;
  }

  // Either the client answers with a new box (taken once its button is
  // there: a box is found while the client still makes its children), or
  // the window goes because the message went. Only the window this call
  // filled in is followed.
  Window box = 0, button = 0, window = 0;
  const bool settled = WaitUntil(
      [&] {
        box = boxes.Find();
        button = FirstChild(box, cls::Button);
        window = IsWindow(im.window) ? im.window : 0;
        return button != 0 || window == 0;
      },
      Bounds().window);
  if (!settled) {
    CloseBrought(im.window);  // neither came (or the client hung): do not leave the window behind
    return;
  }
  if (button == 0) return;
  PostSpace(button);
  NewWindow::Close(window);
  WaitGone(box, window);
}

bool IMAvailable(std::u16string_view screenName) {
  const UserPlace place;
  const NewWindow windows(ChildrenCaptioned(kSendImCaption));
  RunKeyword(Link(screenName));
  SendImParts im = WaitForSendIm(windows, screenName, kSendImQueryIcon);
  if (!im.complete()) return false;
  DoEvents();
  const NewWindow boxes(AolBoxes());
  if (!NewWindow::IsClients(im.window)) return false;
  if (!TryClickIcon(im.icon)) {
    CloseBrought(im.window);
    return false;
  }

  Window box = 0, ok = 0;
  if (!WaitUntil(
          [&] {
            box = boxes.Find();
            ok = FindChildCaption(box, 0, cls::Button, u"OK");
            return box && ok;
          },
          Bounds().window)) {
    CloseBrought(im.window);
    return false;
  }

  // The box may fill its text a moment after it shows.
  std::u16string answer;
  const bool filled = WaitUntil(
      [&] {
        Window text = NthChild(box, cls::DialogStatic, 2);
        answer = text ? GetText(text) : std::u16string();
        return text != 0 && answer.size() >= 16;
      },
      Bounds().text);
  const bool result = filled && answer.find(u"is online and able to receive") != std::u16string::npos;
  // Pressed by sending; a client that stopped answering meanwhile gets the
  // press posted, so the box goes when it wakes.
  if (IsWindow(ok) && !(TrySend(ok, WM_KEYDOWN, VK_SPACE, 0) && TrySend(ok, WM_KEYUP, VK_SPACE, 0)))
    PostSpace(ok);
  NewWindow::Close(im.window);
  WaitGone(box, im.window);
  return result;
}

namespace {
bool IsReceivedImCaption(std::u16string_view caption) {
  std::size_t at = caption.find(u"Instant Message");
  return at != std::u16string_view::npos && at <= 2;  // characters 1 to 3
}
}  // namespace

Window FindIM() {
  // By its children too: a chat room is never one, whatever its name ("Instant
  // Message Help"). They are looked at first: the platform's searches cost
  // the client nothing, the caption is asked of it.
  return FindChildWhere([](Window w) { return !IsChatRoom(w) && IsReceivedImCaption(GetText(w)); });
}

bool IsInstantMessageWindow(Window w) {
  if (w == 0) return false;
  // The caption as the platform keeps it: the client is asked nothing, so
  // the test costs no message, even with the user's windows, and a hung
  // client cannot hold it.
  const std::u16string caption = Caption(w);
  // The client's captions match without regard to case, as the searches by
  // caption find "Send Instant Message".
  return text::LowerText(caption) == text::LowerText(kSendImCaption) || IsReceivedImCaption(caption);
}

std::u16string ReadIM() {
  Window w = FindIM();
  return w ? GetText(FirstChild(w, cls::RichCntl)) : std::u16string();
}

std::u16string LastIMLine() {
  const std::u16string text = ReadIM();
  const std::size_t tab = text.rfind(u'\t');
  const std::size_t afterTab = tab == std::u16string::npos ? 0 : tab + 1;  // the tab's position from 1
  // What follows the last tab without its first character, then without its
  // last: nothing is left of a text too short for both cuts.
  if (text.size() < afterTab + 3) return {};
  return text.substr(afterTab + 1, text.size() - afterTab - 2);
}

void IMRespond(std::u16string_view reply) {
  Window w = FindIM();
  if (w == 0) return;
  Window conversation = FirstChild(w, cls::RichCntl);
  Window line = conversation ? FindChild(w, conversation, cls::RichCntl) : 0;
  Window send = NthChild(w, cls::Icon, kSendImSendIcon);
  // The user's unsent reply goes back once the client has sent this one.
  UserText kept(line, reply);
  if (!TrySendText(line, WM_SETTEXT, 0, reply)) return;
  DoEvents();
  TryClickIcon(send);
}

namespace {
constexpr std::u16string_view kTag = u"\u00D8RB\u00CET\u00C5L\u00CFX 4.0";  // ØRBÎTÅLÏX 4.0
constexpr std::array<ImSwitchRow, 6> kSwitches{{
    {ImSwitch::OffTagged, u"$IM_OFF", false, kTag},
    {ImSwitch::OnTagged, u"$IM_ON", false, kTag},
    {ImSwitch::OffFor, u"$IM_OFF, ", true, u"=)"},
    {ImSwitch::OnFor, u"$IM_ON, ", true, u"=)"},
    {ImSwitch::Off, u"$IM_OFF", false, u"krabe!"},
    {ImSwitch::On, u"$IM_ON", false, u"krabe!"},
}};
}  // namespace

const ImSwitchRow& ImSwitchOf(ImSwitch which) {
  for (const ImSwitchRow& r : kSwitches)
    if (r.which == which) return r;
  return kSwitches.front();
}

std::u16string ImSwitchRecipient(ImSwitch which, std::u16string_view name) {
  const ImSwitchRow& r = ImSwitchOf(which);
  std::u16string to(r.recipient);
  if (r.takesName) to += name;
  return to;
}

void SendImSwitch(ImSwitch which, std::u16string_view name) {
  SendIM(ImSwitchRecipient(which, name), ImSwitchOf(which).message);
}

void IMsOffTagged() { SendImSwitch(ImSwitch::OffTagged); }
void IMsOnTagged() { SendImSwitch(ImSwitch::OnTagged); }
void IMsOffFor(std::u16string_view screenName) { SendImSwitch(ImSwitch::OffFor, screenName); }
void IMsOnFor(std::u16string_view screenName) { SendImSwitch(ImSwitch::OnFor, screenName); }
void IMsOff() { SendImSwitch(ImSwitch::Off); }
void IMsOn() { SendImSwitch(ImSwitch::On); }

}  // namespace corvix::aol
