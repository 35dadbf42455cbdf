// The client's mail lists: the tabbed mailbox (three pages, each a list) and
// the "Incoming/Saved Mail" window. Counting, opening, copying, reading
// columns and removing items the way a user does: select, click the
// window's removal icon. Items count from 0; their text is tab-separated
// columns (date, sender, subject).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <corvix/aol/model.h>

namespace corvix::aol {

// The first AOL Child of the MDIClient with an _AOL_TabControl that holds an
// _AOL_TabPage, or 0.
Window FindMailbox();

std::int32_t MailCount1();
std::int32_t MailCount2();
std::int32_t MailCount3();

// Selects item n and posts Enter to the list (the client opens the mail);
// nothing for an n outside the list.
void MailOpen1(std::int32_t n);
void MailOpen2(std::int32_t n);
void MailOpen3(std::int32_t n);

// Adds column 3 (the subject) of every item, in order, to `listBox`, a list
// box of the system's own windows.
void MailList1(Window listBox);
void MailList2(Window listBox);
void MailList3(Window listBox);

// Column 2 (sender) and column 3 (subject) of page 1's item n; the empty text
// for an n outside the list. Column 2 is the second tab-separated field (the
// empty text without a tab); column 3 is everything after the second tab, or
// the whole text when it has fewer than two tabs.
std::u16string MailColumn2(std::int32_t n);
std::u16string MailColumn3(std::int32_t n);

// Removes page 1's item n.
void MailRemove(std::int32_t n);
// Removes every page 1 item whose column 2 equals `text`, ignoring case.
void MailRemoveMatching(std::u16string_view text);
// Removes every page 1 item whose column 2 differs from `text` (ignoring
// case); stops at the first item with an empty column 2.
void MailKeepMatching(std::u16string_view text);
// Removes every page 1 item whose columns 2 and 3 repeat an earlier item's
// exactly. With `showProgress` the caption of `window` tells which pair is
// being compared; it is restored at the end.
void MailRemoveDuplicates(Window window, bool showProgress);

// The same for the "Incoming/Saved Mail" window.
std::int32_t SavedMailCount();
void SavedMailOpen(std::int32_t n);
void SavedMailRemove(std::int32_t n);
void SavedMailList(Window listBox);
std::u16string SavedMailColumn2(std::int32_t n);
std::u16string SavedMailColumn3(std::int32_t n);
void SavedMailRemoveDuplicates(Window window, bool showProgress);

}  // namespace corvix::aol
