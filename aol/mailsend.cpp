#include "aol/mailsend.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "aol/core.h"
#include "aol/im.h"
#include "platform/messages.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {

constexpr std::u16string_view kWriteMail = u"Write Mail";
constexpr std::u16string_view kError = u"Error";

// A writing window and the controls the operations fill in; `ready` when all
// that the client shows in a complete one is there.
struct Writer {
  Window window = 0, to = 0, subject = 0, body = 0, send = 0, forwardSend = 0;
  bool ready = false;
};

Writer Examine(Window w) {
  Writer r;
  r.window = w;
  if (w == 0) return r;
  r.to = FirstChild(w, cls::AolEdit);
  Window copy = r.to ? FindChild(w, r.to, cls::AolEdit) : 0;  // left untouched
  r.subject = copy ? FindChild(w, copy, cls::AolEdit) : 0;
  r.body = FirstChild(w, cls::RichCntl);
  r.forwardSend = NthChild(w, cls::Icon, 12);
  r.send = r.forwardSend ? NthChild(w, cls::Icon, 14) : 0;
  r.ready = r.subject != 0 && r.body != 0 && FirstChild(w, cls::Combobox) != 0 && r.send != 0;
  return r;
}

constexpr std::u16string_view kProbeWatch = u"ScreenNameAlive";
constexpr std::u16string_view kWriterWatch = u"SendMail";

// Closes a writing window and answers the client's question whether to keep
// the unsent mail with "&No". A window that closes without asking ends the
// wait at once. Only a box that comes after the close is answered. A hung
// client asks once it wakes: the question about a probe mail (`probe`,
// Corvix's own) is answered then too; about any other mail it is left to
// the user, whose mail it may be worth keeping.
void Discard(Window w, bool probe = false) {
  if (w == 0 || !NewWindow::IsClients(w)) return;
  const NewWindow boxes(AolBoxes());
  Post(w, WM_CLOSE, 0, 0);
  DoEvents();
  Window no = 0;
  WaitUntil(
      [&] {
        no = FindChildCaption(boxes.Find(), 0, cls::Button, u"&No");
        return no != 0 || !IsWindow(w);
      },
      Bounds().window);
  // The question about the probe comes while its window is still there (the
  // box stands over it): a box that comes once it has gone is another
  // mail's, and ends the watch untouched.
  if (no == 0 && probe && IsWindow(w) && ClientHung())
    DismissWhenItComes(kProbeWatch, boxes, [w](Window box) { return !IsWindow(w) || PostNo(box); },
                       Bounds().window);
  PressButton(no);  // a client that hangs now answers once it wakes
}

// "Error" windows that may answer a mail to the invalid recipient "*": one
// whose list names "*", or one still without a list (being made). One whose
// list leaves "*" out answers another mail, and is left as it is.
bool MayAnswerProbe(Window w) {
  if (!HasCaption(w, kError)) return false;
  const Window view = FirstChild(w, cls::View);
  const std::u16string listed = view != 0 ? GetText(view) : std::u16string();
  return listed.empty() || listed.find(u'*') != std::u16string::npos;
}

bool IsMailWrite(Window w) { return FindChildCaption(w, 0, cls::Static, u"Send Now") != 0; }

bool IsMailRead(Window w) {
  Window first = FirstChild(w, cls::RichCntl);
  return first != 0 && FindChild(w, first, cls::RichCntl) == 0 && FirstChild(w, cls::Combobox) == 0 &&
         FirstChild(w, cls::FontCombo) == 0;
}

// Writing windows: the "Write Mail" windows, or every window in which a mail
// is written. A wait for the window a click opens looks only at windows that
// were not open before the click, so it never takes (and fills in and sends)
// a mail the user was already writing.
NewWindow::Lister WriteMailWindows() { return ChildrenCaptioned(kWriteMail); }
NewWindow::Lister MailWritingWindows() { return ChildrenWhere(IsMailWriteWindow); }

void Fill(Window control, std::u16string_view text) {
  TrySendText(control, WM_SETTEXT, 0, text);
  DoEvents();
}

// What SendMail leaves behind: the "Write Mail" window whose send icon it
// clicked (0 when the window did not come; one that came incomplete is
// closed), the "Error" windows that were open before that click (for a
// probe, those that may answer it), and whether the click was made (it may
// have been taken even when the window is 0: a client that hung in it).
struct Sent {
  Window writer = 0;
  NewWindow errors;
  bool clicked = false;
};

Sent SendMailFrom(std::u16string_view recipients, std::u16string_view subject, std::u16string_view message,
                  bool probe = false) {
  const UserPlace place;  // the user's focus, front window and foreground come back at the end
  // Every "Error" window open is noted, whatever it lists (a hung client's
  // list cannot be read as the mail is sent).
  const auto errors = [probe] {
    return probe ? NewWindow(ChildrenCaptioned(kError), MayAnswerProbe) : NewWindow(ChildrenCaptioned(kError));
  };
  // A "Write Mail" an earlier call's click may still open is closed first:
  // taken for this call's, it would be filled in and sent.
  if (!SettleLateWindows(kWriterWatch, Bounds().window)) return {0, errors()};
  const NewWindow writers(WriteMailWindows());
  Window icon = ToolbarIcon(2);
  // A client that does not answer is not clicked: the window would open
  // whenever it woke, with nobody there to fill it in or close it.
  if (!TrySend(icon, WM_NULL)) return {0, errors()};
  Post(icon, WM_LBUTTONDOWN, 0, 0);
  Post(icon, WM_LBUTTONUP, 0, 0);
  DoEvents();
  Writer wr;
  if (!WaitUntil([&] { return (wr = Examine(writers.Find())).ready; }, Bounds().window)) {
    // Looked for once more: a wait that ended on a hung client may not
    // have looked at all. One the client opens once it wakes is empty and
    // closed as it comes.
    if (const Window late = writers.Find()) Discard(late, probe);
    else if (ClientHung()) DismissWhenItComes(kWriterWatch, writers, PostClose, Bounds().window);
    return {0, errors()};
  }
  const HangWatch watch;
  Fill(wr.to, recipients);
  Fill(wr.subject, subject);
  Fill(wr.body, message);
  Pause(0);
  Sent sent{wr.window, errors()};
  if (!NewWindow::IsClients(wr.window)) return {0, std::move(sent.errors)};
  // A client that stopped answering while the mail was filled in or sent
  // has not sent it: its window is closed (the client asks whether to keep
  // the mail when it wakes) rather than left as it is.
  if (watch.hit()) {
    Discard(wr.window, probe);
    return {0, std::move(sent.errors)};
  }
  sent.clicked = true;
  if (!TryClickIcon(wr.send)) {
    Discard(wr.window, probe);
    sent.writer = 0;
  }
  return sent;
}

}  // namespace

Window FindMailWrite() { return FindChildWhere(IsMailWrite); }

Window FindMailRead() { return FindChildWhere(IsMailRead); }

// The children are looked at first: the caption is read only for a window
// that has a mail window's.
bool IsMailWriteWindow(Window w) { return IsMailWrite(w) && !IsInstantMessageWindow(w); }
bool IsMailReadWindow(Window w) { return IsMailRead(w) && !IsInstantMessageWindow(w); }

void SendMail(std::u16string_view recipients, std::u16string_view subject, std::u16string_view message) {
  SendMailFrom(recipients, subject, message);
}

void CloseMailWindows() {
  // Until one pass finds neither kind of mail window. Closing is the
  // client's work: each window is asked once, and the passes go on while it
  // closes (it may first ask about an unsent mail), within the window bound.
  const double end = Monotonic() + Bounds().window;
  std::vector<Window> asked;
  auto close = [&](Window w) {
    if (w == 0 || std::find(asked.begin(), asked.end(), w) != asked.end()) return;
    asked.push_back(w);
    NewWindow::Close(w);  // looked at again: still there and the client's
  };
  for (;;) {
    DoEvents();
    // Mail windows only: an instant message window with the same children
    // (the user's unsent one) would be closed without a question.
    Window a = FindChildWhere(IsMailWriteWindow);
    Window b = FindChildWhere(IsMailReadWindow);
    if (a == 0 && b == 0) return;
    // A hung client closes nothing: each window is asked once, then no more.
    if (!asked.empty() && ClientHung()) return;
    close(a);
    DoEvents();
    close(b);
    DoEvents();
    if (Monotonic() > end) return;
    WaitForEvents(Bounds().pollStep);
  }
}

void ForwardMail(std::u16string_view recipients, std::u16string_view message, bool dropPrefix) {
  const UserPlace place;  // the user's focus, front window and foreground come back at the end
  // The mail being read: never an instant message window, which has the
  // same children (the user's unsent one would be clicked in its place).
  const Window reader = FindChildWhere(IsMailReadWindow);
  if (reader == 0 || !NewWindow::IsClients(reader)) return;
  const NewWindow writers(MailWritingWindows());
  ClickIcon(NthChild(reader, cls::Icon, 7));
  Writer wr;
  if (!WaitUntil([&] { return (wr = Examine(writers.Find())).ready; }, Bounds().window)) {
    Discard(writers.Find());
    return;
  }

  const HangWatch filling;
  if (dropPrefix) {
    // The client's "Fwd: " prefix goes; a shorter subject is all prefix.
    std::u16string s = GetText(wr.subject);
    Fill(wr.subject, s.size() > 5 ? std::u16string_view(s).substr(5) : std::u16string_view());
  }
  Fill(wr.to, recipients);
  Fill(wr.body, message);
  if (filling.hit()) {
    Discard(wr.window);  // not sent: closed, not left behind
    return;
  }

  // Click send once a second until the writing window goes or the client
  // reports failed recipients. Only the window filled in above is clicked:
  // once it has gone, another writing window must not be sent in its place.
  // An "Error" window that was open before the first click is an old one:
  // it neither ends the loop nor is it this forward's answer.
  const NewWindow errors(ChildrenCaptioned(kError));
  Window w = wr.window, error = 0;
  const HangWatch watch;  // a client that stops answering ends the clicking
  for (int turn = 0, turns = Bounds().ClickTurns();; ++turn) {
    DoEvents();
    error = errors.Find();
    w = IsWindow(wr.window) ? wr.window : 0;
    if (error != 0 || w == 0 || turn == turns || watch.hit()) break;
    ClickIcon(NthChild(w, cls::Icon, 12));
    Pause(1);
  }
  if (w == 0) {
    NewWindow::Close(reader);  // the mail went
  } else if (error == 0) {
    Discard(w);  // the client never took it: close the window the forward opened
  }
}

bool ScreenNameAlive(std::u16string& name) {
  // An "Error" window an earlier probe may still see opened is closed first.
  if (!SettleLateWindows(kProbeWatch, Bounds().window)) {
    text::ReplaceText(name, u" ", u"");
    return false;
  }
  const Sent sent = SendMailFrom(u"*, " + name, u"You alive?", u"=)", /*probe=*/true);
  const Window writer = sent.writer;
  // From here on the caller's variable holds the name without its blanks,
  // whichever way the probe ends.
  text::ReplaceText(name, u" ", u"");
  if (writer == 0) {
    // A client that hung in the send click may be making the "Error"
    // window: closed now, or once it comes.
    if (sent.clicked) DismissBrought(kProbeWatch, sent.errors);
    return false;
  }

  Window error = 0;
  std::u16string listed;
  const bool reported = WaitUntil(
      [&] {
        error = sent.errors.Find();
        Window view = FirstChild(error, cls::View);
        listed = GetText(view);
        // Looked at again in the list read: a window taken while still
        // without its list may have got another mail's.
        return view != 0 && !listed.empty() && listed.find(u'*') != std::u16string::npos;
      },
      Bounds().window);
  bool found = false;
  if (reported) {
    text::ReplaceText(listed, u" ", u"");
    found = text::LowerText(listed).find(text::LowerText(name)) != std::u16string::npos;
  }
  if (reported) NewWindow::Close(error);
  else DismissBrought(kProbeWatch, sent.errors);  // the wait may have ended on a hung client before its first look
  DoEvents();
  Discard(writer, /*probe=*/true);
  // Without the client's answer nothing is known about the name.
  return reported && !found;
}

}  // namespace corvix::aol
