// The chat room's people list, whose screen names are read out of the AOL
// client's process memory, the member window the client opens for an entry,
// and the client's "America Online" message box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/aol/core.h>
#include <corvix/aol/model.h>

namespace corvix::aol {

// Number of entries of the chat room's people list; 0 without a chat room.
std::int32_t ChatRoomCount();

// The first AOL Child with an _AOL_Checkbox, an _AOL_Static, an _AOL_Glyph
// and two _AOL_Icon children, or 0.
Window FindMemberWindow();

// Opens the member window of people-list entry n (from 0) by a double click,
// clicks its check box until it reads checked, then closes the window. The
// window ticked is the one of the member whose entry was double-clicked
// (named by its caption or first _AOL_Static); a member window the user
// opens meanwhile is left alone. An n outside the list (negative included)
// does nothing.
void TickRoomMember(std::int32_t n);

// Ticks the first entry whose name matches `name` without regard to case;
// the signed-on user's own entry is never ticked. The entry is looked at
// again right before its double click: when it is no longer that member
// (someone ahead of it left the room) it is looked for again.
void TickRoomMemberByName(std::u16string_view name);

// The screen names of the people list, in list order; the signed-on user's
// own name only when includeSelf is set. Empty without a chat room or when
// the client's memory cannot be read; an entry whose name cannot be read
// gives an empty name in its place.
std::vector<std::u16string> RoomNames(bool includeSelf);

// Adds RoomNames(includeSelf) to one of the system's own list boxes / combo
// boxes. The combo box's text then becomes its first item (also when the
// names cannot be read, as long as there is a chat room).
void RoomNamesToList(Window listBox, bool includeSelf);
void RoomNamesToCombo(Window comboBox, bool includeSelf);

// Normalises `text` in place (blanks removed, lower case), then presses the
// OK button of the client's "America Online" message box until that box is
// gone. Only a box of the client's process is pressed (another program's box
// of that caption never), and only the one found first: the boxes behind it
// are left alone. The second form follows an action of the caller's: it
// presses only a box that was not among `before` (noted before the action,
// NewWindow(AolBoxes())), so a box that was open before stays.
void DismissAOLBox(std::u16string& text);
void DismissAOLBox(std::u16string& text, const NewWindow& before);

}  // namespace corvix::aol
