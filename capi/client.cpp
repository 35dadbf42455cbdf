// The client automation behind the C interface.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "aol/commands.h"
#include "aol/core.h"
#include "aol/im.h"
#include "aol/mailbox.h"
#include "aol/mailsend.h"
#include "aol/people.h"
#include "aol/profile.h"
#include "aol/rooms.h"
#include "capi/boundary.h"
#include "platform/platform.h"

namespace corvix::capi {

namespace {

using aol::Window;

// 0 or 1 from the caller, else CORVIX_E_ARGUMENT.
bool Switch(int value) {
  // Strict on purpose of the interface: 2 or -1 fails instead of counting as yes.
  if (value != 0 && value != 1) Fail(CORVIX_E_ARGUMENT);
  return value == 1;
}

// The chat room, or CORVIX_E_NOT_FOUND.
Window ChatRoom() {
  const Window room = aol::FindChatRoom();
  if (room == 0) Fail(CORVIX_E_NOT_FOUND);
  return room;
}
// Turns a missing message window into a status. Without it the callers would go on to read from or
// answer a window that is not there.
void RequireIM() {
  if (aol::FindIM() == 0) Fail(CORVIX_E_NOT_FOUND);
}

// In the order of the CORVIX_ numbers.
constexpr aol::ImSwitch kImSwitches[] = {aol::ImSwitch::Off,   aol::ImSwitch::On,        aol::ImSwitch::OffFor,
                                         aol::ImSwitch::OnFor, aol::ImSwitch::OffTagged, aol::ImSwitch::OnTagged};
// The position is the caller's CORVIX_ROOM_ number, so kind 1 picks Room21. Reordering the entries
// would change what existing callers get.
constexpr aol::RoomLink kRoomLinks[] = {aol::RoomLink::Private, aol::RoomLink::Room21, aol::RoomLink::Room61};
constexpr aol::ToolbarMenu kToolbarMenus[] = {aol::ToolbarMenu::Menu3Down5,    aol::ToolbarMenu::Menu3Down4,
                                              aol::ToolbarMenu::Menu3UpRight,  aol::ToolbarMenu::Menu3Down2,
                                              aol::ToolbarMenu::MemberProfile, aol::ToolbarMenu::MailPreferences};

// The mail lists by their numbers (1 to 3, CORVIX_MAIL_SAVED); the
// operations a list does not have are null.
struct MailList {
  // Set in every row, unlike the four below it, so a count fails only for a list number outside
  // the table.
  std::int32_t (*count)();
  std::u16string (*column2)(std::int32_t);
  std::u16string (*column3)(std::int32_t);
  void (*remove)(std::int32_t);
  void (*removeDuplicates)(Window, bool);
};
// Row i serves list i + 1: list 1 is the first row and CORVIX_MAIL_SAVED, 4, the last.
constexpr MailList kMailLists[] = {
    {aol::MailCount1, aol::MailColumn2, aol::MailColumn3, aol::MailRemove, aol::MailRemoveDuplicates},
    {aol::MailCount2, nullptr, nullptr, nullptr, nullptr},
    {aol::MailCount3, nullptr, nullptr, nullptr, nullptr},
    {aol::SavedMailCount, aol::SavedMailColumn2, aol::SavedMailColumn3, aol::SavedMailRemove,
     aol::SavedMailRemoveDuplicates},
};
// Stops the build when a row is added or dropped without the saved mail staying last.
static_assert(std::size(kMailLists) == CORVIX_MAIL_SAVED);
// The operation of mail list `list`, or CORVIX_E_ARGUMENT.
template <typename Op>
Op MailOp(int list, Op MailList::*op) {
  // Lists count from 1 and rows from 0. List 0 becomes row -1, which Row refuses; list 2 with
  // remove reaches a row but finds null, and fails with the same status.
  const Op found = Row(kMailLists, list - 1).*op;
  if (found == nullptr) Fail(CORVIX_E_ARGUMENT);
  return found;
}

// The wait bounds by their numbers: seconds held, milliseconds given; the
// list items a count.
struct BoundRow {
  // Exactly one of the two is set in each row. The readers test count and take seconds when it is
  // null, so a row with neither would dereference a null member pointer.
  double platform::WaitBounds::*seconds;
  std::int32_t platform::WaitBounds::*count;
};
// In the order of the CORVIX_BOUND_ numbers; listItems must stay at index 6, the one row that is
// not a time.
constexpr BoundRow kBounds[] = {
    {&platform::WaitBounds::window, nullptr},     {&platform::WaitBounds::text, nullptr},
    {&platform::WaitBounds::popupMenu, nullptr},  {&platform::WaitBounds::clickLoop, nullptr},
    {&platform::WaitBounds::pollStep, nullptr},   {&platform::WaitBounds::listChange, nullptr},
    {nullptr, &platform::WaitBounds::listItems},  {&platform::WaitBounds::send, nullptr},
    {&platform::WaitBounds::alive, nullptr},      {&platform::WaitBounds::frameForward, nullptr},
};
constexpr int kLongestBoundMs = 86400000;  // a day

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The break goes before each line but the first, so "Ann" and "Bob" give "Ann\r\nBob" with
    // nothing trailing, and an empty list gives the empty text.
    if (i > 0) joined += u"\r\n";
    joined += lines[i];
  }
  return joined;
}

}  // namespace

}  // namespace corvix::capi

using namespace corvix;
using capi::Fail;
using capi::Flag;
using capi::Guarded;
using capi::In;
using capi::TextResult;

extern "C" {

int CORVIX_CALL corvix_chat_room(wchar_t* out, int size) {
  return TextResult(out, size, [] { return aol::GetText(capi::ChatRoom()); });
}

int CORVIX_CALL corvix_chat_send(const wchar_t* text) {
  return Guarded([&] {
    // The room is looked for only after a failed send, to choose the status: no room now means not
    // found, a room still there means the line was refused.
    if (aol::TryChatSend(In(text))) return 0;
    return aol::FindChatRoom() == 0 ? CORVIX_E_NOT_FOUND : CORVIX_E_REFUSED;
  });
}

int CORVIX_CALL corvix_chat_send_lines(const wchar_t* text) {
  return Guarded([&] {
    const std::u16string_view lines = In(text);
    // Called only for its failure; the window it returns is dropped. It comes after In, so a NULL
    // text is reported as a bad argument even when no room is open.
    capi::ChatRoom();
    aol::ChatSendLines(lines);
    return 0;
  });
}

int CORVIX_CALL corvix_keyword(const wchar_t* text) {
  return Guarded([&] { return aol::TryRunKeyword(In(text)) ? 0 : CORVIX_E_REFUSED; });
}

int CORVIX_CALL corvix_user(wchar_t* out, int size) {
  return TextResult(out, size, [] { return aol::GetUser(); });
}

int CORVIX_CALL corvix_im_send(const wchar_t* recipient, const wchar_t* message) {
  return Guarded([&] {
    // Both texts are checked before SendIM starts, so a NULL message cannot leave a half-done
    // send.
    aol::SendIM(In(recipient), In(message));
    return 0;
  });
}

int CORVIX_CALL corvix_im_switch(int which, const wchar_t* name) {
  return Guarded([&] {
    const aol::ImSwitch row = capi::Row(capi::kImSwitches, which);
    const std::u16string_view n = In(name);
    // A name given to a switch that takes none is refused rather than ignored. NULL fails for
    // every switch, so callers pass "" when there is no name.
    if (!aol::ImSwitchOf(row).takesName && !n.empty()) Fail(CORVIX_E_ARGUMENT);
    aol::SendImSwitch(row, n);
    return 0;
  });
}

int CORVIX_CALL corvix_im_available(const wchar_t* name) {
  return Guarded([&] { return Flag(aol::IMAvailable(In(name))); });
}

int CORVIX_CALL corvix_im_open(void) {
  return Guarded([] { return Flag(aol::FindIM() != 0); });
}

int CORVIX_CALL corvix_im_read(wchar_t* out, int size) {
  return TextResult(out, size, [] {
    capi::RequireIM();
    return aol::ReadIM();
  });
}

int CORVIX_CALL corvix_im_last_line(wchar_t* out, int size) {
  return TextResult(out, size, [] {
    capi::RequireIM();
    return aol::LastIMLine();
  });
}

int CORVIX_CALL corvix_im_respond(const wchar_t* reply) {
  return Guarded([&] {
    const std::u16string_view text = In(reply);
    capi::RequireIM();
    aol::IMRespond(text);
    return 0;
  });
}

int CORVIX_CALL corvix_room_enter(int kind, const wchar_t* room) {
  return Guarded([&] {
    // Either argument may be evaluated first, but a bad kind and a NULL room fail with the same
    // status, so the order does not show.
    aol::EnterRoomBy(capi::Row(capi::kRoomLinks, kind), In(room));
    return 0;
  });
}

int CORVIX_CALL corvix_mail_count(int list) {
  // MailOp returns the function itself; the second pair of parentheses calls it.
  return Guarded([&] { return static_cast<int>(capi::MailOp(list, &capi::MailList::count)()); });
}

int CORVIX_CALL corvix_mail_column(int list, int n, int column, wchar_t* out, int size) {
  return TextResult(out, size, [&] {
    // Must come before the choice below, which treats whatever is not 2 as column 3. Column 3 of
    // list 2 passes here and is then refused by MailOp, as that list has no such operation.
    if (column != 2 && column != 3) Fail(CORVIX_E_ARGUMENT);
    return capi::MailOp(list, column == 2 ? &capi::MailList::column2 : &capi::MailList::column3)(n);
  });
}

int CORVIX_CALL corvix_mail_send(const wchar_t* recipients, const wchar_t* subject, const wchar_t* message) {
  return Guarded([&] {
    aol::SendMail(In(recipients), In(subject), In(message));
    return 0;
  });
}

int CORVIX_CALL corvix_mail_forward(const wchar_t* recipients, const wchar_t* message, int drop_prefix) {
  return Guarded([&] {
    // Switch runs while the arguments are built, so a drop_prefix of 2 fails before any forwarding
    // starts.
    aol::ForwardMail(In(recipients), In(message), capi::Switch(drop_prefix));
    return 0;
  });
}

int CORVIX_CALL corvix_mail_remove(int list, int n) {
  return Guarded([&] {
    capi::MailOp(list, &capi::MailList::remove)(n);
    return 0;
  });
}

int CORVIX_CALL corvix_mail_remove_sender(const wchar_t* sender, int keep) {
  return Guarded([&] {
    const std::u16string_view name = In(sender);
    // With keep 1 the matching mail stays and the rest goes; with 0 the matching mail goes. Any
    // other number fails before either removal is called.
    if (capi::Switch(keep))
      aol::MailKeepMatching(name);
    else
      aol::MailRemoveMatching(name);
    return 0;
  });
}

int CORVIX_CALL corvix_mail_remove_duplicates(int list) {
  return Guarded([&] {
    // Lists 2 and 3 have null here and fail with CORVIX_E_ARGUMENT before anything is removed.
    capi::MailOp(list, &capi::MailList::removeDuplicates)(0, false);
    return 0;
  });
}

int CORVIX_CALL corvix_people_count(void) {
  // Has no ChatRoom check, unlike corvix_people_names, so this function itself never reports a
  // missing room as CORVIX_E_NOT_FOUND.
  return Guarded([] { return static_cast<int>(aol::ChatRoomCount()); });
}

int CORVIX_CALL corvix_people_names(int include_self, wchar_t* out, int size) {
  return TextResult(out, size, [&] {
    const bool self = capi::Switch(include_self);
    // Needed because an empty list of names would otherwise look the same as having no room.
    capi::ChatRoom();
    return capi::JoinLines(aol::RoomNames(self));
  });
}

int CORVIX_CALL corvix_people_tick(int n) {
  return Guarded([&] {
    aol::TickRoomMember(n);
    return 0;
  });
}

int CORVIX_CALL corvix_people_tick_name(const wchar_t* name) {
  return Guarded([&] {
    aol::TickRoomMemberByName(In(name));
    return 0;
  });
}

int CORVIX_CALL corvix_profile(const wchar_t* name, wchar_t* out, int size) {
  // The profile is fetched before its length is compared with size, so a call with size 0 costs a
  // full request, and the next call makes another.
  return TextResult(out, size, [&] { return aol::GetProfile(In(name)); });
}

int CORVIX_CALL corvix_mail_preferences(void) {
  return Guarded([] {
    aol::SetMailPreferences();
    return 0;
  });
}

int CORVIX_CALL corvix_parental_controls(void) {
  return Guarded([] { return Flag(aol::CanSetParentalControls()); });
}

int CORVIX_CALL corvix_menu_run(int menu, int item) {
  return Guarded([&] {
    aol::RunMenuByIndex(menu, item);
    return 0;
  });
}

int CORVIX_CALL corvix_menu_run_text(const wchar_t* text) {
  return Guarded([&] {
    aol::RunMenuByText(In(text));
    return 0;
  });
}

int CORVIX_CALL corvix_toolbar_menu(int which) {
  // Two failures stay apart: a number outside the table is CORVIX_E_ARGUMENT, while a pick that
  // returns false is CORVIX_E_REFUSED.
  return Guarded([&] { return aol::ToolbarMenuRun(capi::Row(capi::kToolbarMenus, which)) ? 0 : CORVIX_E_REFUSED; });
}

int CORVIX_CALL corvix_bound(int which) {
  return Guarded([&] {
    const capi::BoundRow& row = capi::Row(capi::kBounds, which);
    const platform::WaitBounds& bounds = platform::Bounds();
    if (row.count != nullptr) return static_cast<int>(bounds.*row.count);
    // Rounded because a stored time may not multiply back exactly: 1001 ms held as 1.001 s can
    // come out just under 1001, which a plain cast would cut to 1000.
    return static_cast<int>(std::lround(bounds.*row.seconds * 1000.0));
  });
}

int CORVIX_CALL corvix_set_bound(int which, int value) {
  return Guarded([&] {
    const capi::BoundRow& row = capi::Row(capi::kBounds, which);
    // A reference, so the new value lands in the bounds that corvix_bound reads back.
    platform::WaitBounds& bounds = platform::Bounds();
    if (row.count != nullptr) {
      if (value < 0) Fail(CORVIX_E_ARGUMENT);
      bounds.*row.count = value;
    } else {
      // Checked in milliseconds before the division: 250 is stored as 0.25 s, 86400000 as 86400 s,
      // and 86400001 is refused with the old bound kept.
      if (value < 0 || value > capi::kLongestBoundMs) Fail(CORVIX_E_ARGUMENT);
      bounds.*row.seconds = value / 1000.0;
    }
    return 0;
  });
}

}  // extern "C"
