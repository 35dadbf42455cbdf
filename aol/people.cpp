#include "aol/people.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "aol/core.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {

constexpr std::u16string_view kOkCaption = u"OK";
// Time the client gets to handle one click on the member's check box before
// it is read again and clicked once more (the click loops click once a second).
constexpr double kClickInterval = 1.0;

// Layout of a people-list entry in the client's memory: the item data is the
// address of a record that holds, at kNameRecordOffset, the 32-bit address of
// a block with the screen name at kNameOffset, kNameBytes long at most.
constexpr std::uint64_t kNameRecordOffset = 24;
constexpr std::uint64_t kNameOffset = 6;
constexpr std::size_t kNameBytes = 16;

Window PeopleList(Window room) { return FirstChild(room, cls::Listbox); }

// The screen name of entry n. A read that fails leaves its buffer as it was,
// so an unreadable record gives an empty name. False when the list gave no
// item data for n: the list ended (it may hold fewer entries than it said),
// went, or its client did not answer.
bool ReadRoomEntry(const ProcessReader& process, Window list, std::int32_t n, std::u16string& out) {
  // The client's addresses are 32-bit. Item data comes back pointer-sized
  // (and from a 32-bit list possibly sign-extended), so the record address
  // is its low 32 bits.
  LResult data = 0;
  if (!TrySend(list, LB_GETITEMDATA, static_cast<WParam>(n), 0, &data) || data == -1 /* LB_ERR */) return false;
  const std::uint64_t record = static_cast<std::uint32_t>(data);
  unsigned char link[4] = {};
  char name[kNameBytes] = {};
  if (process.Read(record + kNameRecordOffset, link, sizeof link)) {
    const std::uint64_t block = static_cast<std::uint32_t>(link[0]) |
                                static_cast<std::uint32_t>(link[1]) << 8 |
                                static_cast<std::uint32_t>(link[2]) << 16 |
                                static_cast<std::uint32_t>(link[3]) << 24;
    process.Read(block + kNameOffset, name, sizeof name);
  }
  const std::size_t len = std::find(name, name + kNameBytes, '\0') - name;
  out = FromAnsi(std::string_view(name, len));
  return true;
}

enum class Opening { NoRoom, NotOpened, Read };

// The opening shared by the readers: finds the chat room and its people
// list, opens the client's process for reading and calls `each` with every
// entry's number and name, in list order, and the signed-on user's name,
// until `each` gives true. The process handle is closed before this returns.
// The count is the client's word: the walk reads at most Bounds().listItems
// entries, ends where the list gives no more item data or has gone, and
// dispatches events between entries.
Opening ForEachRoomEntry(
    const std::function<bool(std::int32_t, const std::u16string&, const std::u16string&)>& each) {
  const Window room = FindChatRoom();
  if (room == 0) return Opening::NoRoom;
  const Window list = PeopleList(room);
  ProcessReader process(WindowProcessId(list));
  if (!process.IsOpen()) return Opening::NotOpened;
  LResult reported = 0;
  if (!TrySend(list, LB_GETCOUNT, 0, 0, &reported)) return Opening::Read;
  const auto count = static_cast<std::int32_t>(
      std::clamp<LResult>(reported, 0, std::max(0, Bounds().listItems)));
  const std::u16string user = GetUser();
  std::u16string name;
  for (std::int32_t n = 0; n < count; ++n) {
    if (n > 0) DoEvents();
    if (QuitRequested() || !IsWindow(list) || !ReadRoomEntry(process, list, n, name)) break;
    if (each(n, name, user)) break;
  }
  return Opening::Read;
}

// The names of the people list, in list order, the signed-on user's own
// only with `includeSelf`; and whether a room was found and its client's
// process opened.
struct RoomRead {
  Opening opening = Opening::NoRoom;
  std::vector<std::u16string> names;
};
RoomRead ReadRoomNames(bool includeSelf) {
  RoomRead read;
  read.opening = ForEachRoomEntry([&](std::int32_t, const std::u16string& name, const std::u16string& user) {
    if (includeSelf || name != user) read.names.push_back(name);
    return false;
  });
  return read;
}

// List boxes and combo boxes of the system's own windows differ only in
// their messages.
struct NameBox {
  unsigned add, count, itemLength, itemText;
};
constexpr NameBox kListBox{LB_ADDSTRING, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT};
constexpr NameBox kComboBox{CB_ADDSTRING, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT};

void AddNames(Window box, const std::vector<std::u16string>& names, const NameBox& kind) {
  for (const std::u16string& name : names) SendText(box, kind.add, 0, name);
}

bool IsChecked(Window box) { return Send(box, BM_GETCHECK, 0, 0) != 0; }

// Clicks the check box until it reads checked. After each click the client
// gets up to kClickInterval to show the new state, so a slow client is not
// sent a second click that would untick it again. Bounded by clickLoop.
bool ClickUntilChecked(Window box) {
  const double end = Monotonic() + Bounds().clickLoop;
  const HangWatch watch;
  for (;;) {
    DoEvents();
    if (!NewWindow::IsClients(box)) return false;  // the window went meanwhile
    if (IsChecked(box)) return true;
    const double left = end - Monotonic();
    // A box that has gone, or a client that stopped answering, takes no clicks.
    if (left <= 0 || QuitRequested() || watch.hit() || !IsWindow(box)) return false;
    Post(box, WM_LBUTTONDOWN, 0, 0);
    DoEvents();
    Post(box, WM_LBUTTONUP, 0, 0);
    DoEvents();
    WaitUntil([&] { return IsChecked(box); }, std::min(kClickInterval, left));
  }
}

Window FindOkButton(Window box) { return FindChildCaption(box, 0, cls::Button, kOkCaption); }

}  // namespace

std::int32_t ChatRoomCount() {
  return static_cast<std::int32_t>(Send(PeopleList(FindChatRoom()), LB_GETCOUNT, 0, 0));
}

namespace {
bool IsMemberWindow(Window w) {
  return FirstChild(w, cls::Checkbox) != 0 && FirstChild(w, cls::Static) != 0 && FirstChild(w, cls::Glyph) != 0 &&
         NthChild(w, cls::Icon, 2) != 0;
}
}  // namespace

Window FindMemberWindow() { return FindChildWhere(IsMemberWindow); }

namespace {

// Whether member window w is `member`'s: its caption or its first
// _AOL_Static names that member. Both are read as the platform keeps them,
// with no message to the client: the check is made on every turn of the
// wait, and holds while the client hangs.
bool IsMembersWindow(Window w, std::u16string_view member) {
  return SameScreenName(KeptText(w), member) || SameScreenName(KeptText(FirstChild(w, cls::Static)), member);
}

// The name of people-list entry n, read afresh (empty when it cannot be read).
std::u16string EntryName(Window list, std::int32_t n) {
  std::u16string name;
  const ProcessReader process(WindowProcessId(list));
  if (process.IsOpen()) ReadRoomEntry(process, list, n, name);
  return name;
}

enum class Ticking { Done, EntryMoved };

// Selects entry n, reads its name again and, unless `wanted` is given and
// the entry is no longer that member (someone ahead of it left or came) or
// is the user's own, double-clicks it. Only the window of the member whose
// entry was double-clicked is taken: a member window that the user opens
// meanwhile, or one for another member, is left as it is. An entry whose
// name cannot be read cannot be checked so: then the member window the
// double click brought is taken.
Ticking TickEntry(std::int32_t n, const std::u16string* wanted) {
  const UserPlace place;  // the user's focus, front window and foreground come back at the end
  if (n < 0 || n >= ChatRoomCount()) return Ticking::Done;
  const Window list = PeopleList(FindChatRoom());
  // No double click for a list that did not take the selection (gone, or
  // its client hung): the window would open for whatever is selected.
  if (!TrySend(list, LB_SETCURSEL, static_cast<WParam>(n), 0)) return Ticking::Done;
  const std::u16string name = EntryName(list, n);
  if (wanted != nullptr && (text::LowerText(name) != *wanted || name == GetUser())) return Ticking::EntryMoved;
  // Member windows the user has open are not the one the double click opens.
  const NewWindow members(ChildrenWhere(
      [&](Window w) { return IsMemberWindow(w) && (name.empty() || IsMembersWindow(w, name)); }));
  Post(list, WM_LBUTTONDBLCLK, 0, 0);
  Window member = 0;
  if (!WaitUntil([&] { return (member = members.Find()) != 0; }, Bounds().window)) return Ticking::Done;
  DoEvents();
  const Window box = FirstChild(member, cls::Checkbox);
  DoEvents();
  ClickUntilChecked(box);
  // Checked or not, the window this opened is closed again.
  DoEvents();
  NewWindow::Close(member);
  return Ticking::Done;
}

// Times the entry is looked for again when it moved before its double click.
constexpr int kFindAttempts = 3;

}  // namespace

void TickRoomMember(std::int32_t n) { TickEntry(n, nullptr); }

void TickRoomMemberByName(std::u16string_view name) {
  const std::u16string wanted = text::LowerText(name);
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    std::int32_t found = -1;
    ForEachRoomEntry([&](std::int32_t n, const std::u16string& entry, const std::u16string& user) {
      if (wanted == text::LowerText(entry) && entry != user) found = n;
      return found >= 0;
    });
    if (found < 0) return;
    if (TickEntry(found, &wanted) == Ticking::Done) break;
  }
  DoEvents();
}

std::vector<std::u16string> RoomNames(bool includeSelf) { return ReadRoomNames(includeSelf).names; }

void RoomNamesToList(Window listBox, bool includeSelf) { AddNames(listBox, RoomNames(includeSelf), kListBox); }

void RoomNamesToCombo(Window comboBox, bool includeSelf) {
  const RoomRead read = ReadRoomNames(includeSelf);
  if (read.opening == Opening::NoRoom) return;
  AddNames(comboBox, read.names, kComboBox);
  if (Send(comboBox, kComboBox.count, 0, 0) < 1) return;
  SendText(comboBox, WM_SETTEXT, 0,
           ReadListItem(comboBox, 0, kComboBox.itemLength, kComboBox.itemText));
}

namespace {

// The first "America Online" box of the client's process, or 0.
Window FirstClientBox() {
  Window found = 0;
  AolBoxes()([&](Window w) {
    if (found == 0 && NewWindow::IsClients(w)) found = w;
  });
  return found;
}

// Two presses of the space key on OK a turn, until that box is gone; bounded
// for a box that keeps its button. No other box is pressed, and the box is
// looked at again (still there, still the client's) before each press.
void Dismiss(std::u16string& text, const std::function<Window()>& find) {
  text::ReplaceText(text, u" ", u"");
  text = text::LowerText(text);
  DoEvents();
  const Window box = find();
  DoEvents();
  if (box == 0) return;
  WaitUntil(
      [&] {
        if (!NewWindow::IsClients(box)) return true;
        const Window ok = FindOkButton(box);
        for (int press = 0; press < 2; ++press) {
          Send(ok, WM_KEYDOWN, VK_SPACE, 0);
          Send(ok, WM_KEYUP, VK_SPACE, 0);
        }
        return !IsWindow(box);
      },
      Bounds().window);
  DoEvents();
}

}  // namespace

void DismissAOLBox(std::u16string& text) { Dismiss(text, FirstClientBox); }

void DismissAOLBox(std::u16string& text, const NewWindow& before) {
  Dismiss(text, [&] { return before.Find(); });
}

}  // namespace corvix::aol
