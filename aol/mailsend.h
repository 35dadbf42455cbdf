// Writing, sending and forwarding mail through the client's own windows, and
// probing whether a screen name exists by mailing it.
#pragma once

#include <string>
#include <string_view>

#include <corvix/aol/model.h>

namespace corvix::aol {

// The first AOL Child with an _AOL_Static "Send Now" (a mail being written),
// or 0.
Window FindMailWrite();
// The first AOL Child with exactly one RICHCNTL and no _AOL_Combobox or
// _AOL_FontCombo (a mail being read), or 0.
Window FindMailRead();
// The tests of those finders as the operations that act on a mail window
// make them (ForwardMail, CloseMailWindows): an instant message window
// (aol/im.h) is never one, whatever children the client gives it.
bool IsMailWriteWindow(Window w);
bool IsMailReadWindow(Window w);

// Opens "Write Mail" from toolbar icon 2, fills in the recipients (names
// separated by ", "), the subject and the message, and clicks send. Returns
// without waiting for the client to send.
void SendMail(std::u16string_view recipients, std::u16string_view subject, std::u16string_view message);

// Forwards the mail being read to `recipients` with `message`; with
// `dropPrefix` the subject loses its first 5 characters (the "Fwd: " the
// client puts in front). Clicks send once a second until the writing window
// goes (then the reading window is closed) or the client reports failed
// recipients (then both stay open).
void ForwardMail(std::u16string_view recipients, std::u16string_view message, bool dropPrefix);

// Closes the client's mail windows, writing and reading (never an instant
// message window): passes until one finds neither kind, each window asked
// once (WM_CLOSE, looked at again first) while the client closes it, within
// the window bound; a hung client is asked no more.
void CloseMailWindows();

// Mails `name` together with the invalid recipient "*" and looks for the
// name, without blanks and ignoring case, in the client's "Error" window.
// True when it is not listed there (the name exists). Only an "Error" window
// that lists "*" is read: another mail's is left as it is. `name` is left
// without its blanks. Closes the windows it opened and discards the unsent
// mail, on a hung client once it wakes.
bool ScreenNameAlive(std::u16string& name);

}  // namespace corvix::aol
