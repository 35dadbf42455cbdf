// Chat rooms by name, multi-line posts, and the client's "Error" window
// (the recipients a mail did not reach).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <corvix/aol/model.h>

namespace corvix::aol {

// The client's room links: a prefix followed directly by the room name.
enum class RoomLink { Private, Room21, Room61 };
struct RoomLinkRow {
  RoomLink which;
  std::u16string_view prefix;
};
std::u16string_view RoomLinkPrefix(RoomLink which);
// Runs the room's link in the keyword box; entering is the client's work.
void EnterRoomBy(RoomLink which, std::u16string_view room);
void EnterPrivateRoom(std::u16string_view room);  // "aol://2719:2-2-"
void EnterRoom21(std::u16string_view room);       // "aol://2719:21-2-"
void EnterRoom61(std::u16string_view room);       // "aol://2719:61-2-"

// Posts each line of the text longer than 3 characters, pausing 1 second
// behind each post, and 0 seconds more behind every fourth line (posted or
// not). Nothing, and no pause, without a chat room or for an empty text.
// It stops at the first line the client does not take (the room has gone,
// the client ended or is hung), and before a line once the room it began in
// is no longer the open one (gone, switched, or left for another).
void ChatSendLines(std::u16string_view text);
// The same, with the pause given by the caller (Pause in the form above).
void ChatSendLines(std::u16string_view text, const std::function<void(std::int32_t)>& pause);

inline constexpr std::u16string_view kErrorCaption = u"Error";
// The client's "Error" window (the first AOL Child captioned "Error"), or 0.
Window FindErrorWindow();
// Entries of its list (the lines below the two heading lines); 0 without the
// window or with nothing below the heading.
int ErrorCount();
// The screen name of entry k (from 1): the entry line up to the blank before
// its first "-". Empty without the window, for k outside 1..ErrorCount(),
// and for a line whose first "-" has no blank in front of it.
std::u16string ErrorName(int k);

}  // namespace corvix::aol
