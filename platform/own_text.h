// The text of the system's own controls read as UTF-16, with no code page in
// between, so a save can tell which characters the code page will lose.
#pragma once

#include <string>

#include <corvix/platform/platform.h>

namespace corvix::platform {

// WM_GETTEXTLENGTH, then WM_GETTEXT (wide) with room for the whole text.
std::u16string ReadOwnText(Window w);
// A list or combo box item: length by `lenMsg`, text by the wide form of
// `textMsg`. A box of another process is read as ReadListItem reads it.
std::u16string ReadOwnListItem(Window list, WParam index, unsigned lenMsg, unsigned textMsg);

}  // namespace corvix::platform
