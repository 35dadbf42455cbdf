#include "aol/rooms.h"

#include <array>

#include "aol/core.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {
constexpr std::array<RoomLinkRow, 3> kRoomLinks{{
    {RoomLink::Private, u"aol://2719:2-2-"},
    {RoomLink::Room21, u"aol://2719:21-2-"},
    {RoomLink::Room61, u"aol://2719:61-2-"},
}};
}  // namespace

std::u16string_view RoomLinkPrefix(RoomLink which) {
  for (const RoomLinkRow& r : kRoomLinks)
    if (r.which == which) return r.prefix;
  return kRoomLinks.front().prefix;
}

void EnterRoomBy(RoomLink which, std::u16string_view room) {
  std::u16string link(RoomLinkPrefix(which));
  link += room;
  RunKeyword(link);
}

void EnterPrivateRoom(std::u16string_view room) { EnterRoomBy(RoomLink::Private, room); }
void EnterRoom21(std::u16string_view room) { EnterRoomBy(RoomLink::Room21, room); }
void EnterRoom61(std::u16string_view room) { EnterRoomBy(RoomLink::Room61, room); }

void ChatSendLines(std::u16string_view text) { ChatSendLines(text, &Pause); }

void ChatSendLines(std::u16string_view text, const std::function<void(std::int32_t)>& pause) {
  // The post stays in the room it began in: it stops once that room has
  // gone or another is open (the user switched, or left and entered one).
  const RoomAtStart room;
  if (room.window() == 0 || text.empty()) return;
  const int n = text::CountLines(text);
  int k = 1;
  for (int j = 1; j <= n; ++j) {
    const std::u16string line = text::GetLine(text, j);
    if (line.size() > 3) {
      // A room that has gone, or a client that no longer takes lines, ends
      // the post: the lines left would only pause with nowhere to go.
      if (!room.Still() || !TryChatSendIn(room.window(), line)) return;
      pause(1);
    }
    if (++k > 4) {
      k = 1;
      pause(0);
    }
  }
}

Window FindErrorWindow() { return FindChildWindow(kErrorCaption); }

namespace {
// The list's text, or nothing without the window.
bool ReadErrorList(std::u16string& text) {
  Window w = FindErrorWindow();
  if (w == 0) return false;
  text = GetText(FirstChild(w, cls::View));
  return true;
}
int EntryCount(std::u16string_view list) {
  const int n = text::CountLines(list) - 2;
  return n > 0 ? n : 0;  // an empty view or the heading alone holds no entry
}
}  // namespace

int ErrorCount() {
  std::u16string list;
  return ReadErrorList(list) ? EntryCount(list) : 0;
}

std::u16string ErrorName(int k) {
  std::u16string list;
  if (k < 1 || !ReadErrorList(list) || EntryCount(list) < k) return {};
  const std::u16string line = text::GetLine(list, k + 2);
  const std::size_t dash = line.find(u'-');
  // "name - reason": the name stands before the blank in front of the "-".
  if (dash == std::u16string::npos || dash == 0 || line[dash - 1] != u' ') return {};
  return line.substr(0, dash - 1);
}

}  // namespace corvix::aol
