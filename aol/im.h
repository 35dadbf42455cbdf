// Instant messages through the AOL client: sending (and the client's
// instant message switches, which are instant messages to its command
// names), the availability question, and the window of a received message.
#pragma once

#include <string>
#include <string_view>

#include <corvix/aol/model.h>

namespace corvix::aol {

// The client's instant message link: followed directly by a screen name, it
// opens "Send Instant Message" to that name.
inline constexpr std::u16string_view kImLink = u"aol://9293:";
inline constexpr std::u16string_view kSendImCaption = u"Send Instant Message";
inline constexpr int kSendImSendIcon = 9;     // the 9th _AOL_Icon sends
inline constexpr int kSendImQueryIcon = 10;   // the 10th asks whether the name can receive

// Runs the link for the recipient, fills in the message, clicks send and
// answers the "America Online" box the client may show (closing the window
// with it). Each wait is bounded by Bounds().window; when one runs out, a
// "Send Instant Message" window that came is closed and nothing else is done.
void SendIM(std::u16string_view recipient, std::u16string_view message);

// Asks the client whether the name is online and able to receive instant
// messages. False too when the client does not answer within the bounds
// (Bounds().window for the windows, Bounds().text for the box's text); what
// was opened is closed then.
bool IMAvailable(std::u16string_view screenName);

// The received instant message window: the first AOL Child whose caption has
// its first "Instant Message" at character 1, 2 or 3 and that is no chat
// room by its children (IsChatRoom); 0 when none.
Window FindIM();
// Whether w is an instant message window as these operations know it by its
// caption: "Send Instant Message" (being written) or a received one. Other
// operations never take such a window for one of theirs, whatever children
// the client gives it.
bool IsInstantMessageWindow(Window w);
// The conversation of that window (its first RICHCNTL); empty without one.
std::u16string ReadIM();
// The last message of the conversation: what follows the last tab, without
// its first and last characters; empty when the text is too short for that.
std::u16string LastIMLine();
// Types the reply into the window's reply line and clicks its send icon.
void IMRespond(std::u16string_view reply);

// The client's instant message switches: one row each, one SendIM each.
enum class ImSwitch {
  OffTagged,  // "$IM_OFF", "ØRBÎTÅLÏX 4.0"
  OnTagged,   // "$IM_ON", "ØRBÎTÅLÏX 4.0"
  OffFor,     // "$IM_OFF, " + name, "=)"
  OnFor,      // "$IM_ON, " + name, "=)"
  Off,        // "$IM_OFF", "krabe!" (the windows' "Ims Off")
  On,         // "$IM_ON", "krabe!" (the windows' "Ims On")
};
struct ImSwitchRow {
  ImSwitch which;
  std::u16string_view recipient;  // the name, for the rows that take one, follows directly
  bool takesName;
  std::u16string_view message;
};
const ImSwitchRow& ImSwitchOf(ImSwitch which);
// The recipient of a switch for an optional screen name.
std::u16string ImSwitchRecipient(ImSwitch which, std::u16string_view name = {});
void SendImSwitch(ImSwitch which, std::u16string_view name = {});

void IMsOffTagged();
void IMsOnTagged();
void IMsOffFor(std::u16string_view screenName);
void IMsOnFor(std::u16string_view screenName);
void IMsOff();
void IMsOn();

}  // namespace corvix::aol
