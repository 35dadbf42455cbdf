// Member profiles, mail preferences and parental controls: each operation
// opens one of the client's windows, works it and closes what it opened.
#pragma once

#include <string>
#include <string_view>

#include <corvix/aol/model.h>

namespace corvix::aol {

inline constexpr std::u16string_view kNoProfile = u"< No Profile >";
inline constexpr std::u16string_view kParentalControlsLink = u"aol://4344:1580.prntcon.12263709.564517913";
inline constexpr std::u16string_view kSetParentalControls = u"Set Parental Controls";

namespace caption {
inline constexpr std::u16string_view ProfileSearch = u"Get a Member's Profile";
inline constexpr std::u16string_view Profile = u"Member Profile";
inline constexpr std::u16string_view Preferences = u"Preferences";
inline constexpr std::u16string_view MailPreferences = u"Mail Preferences";
inline constexpr std::u16string_view ParentalControls = u"Parental Controls";
}  // namespace caption

// The profile of `name` (only a "Member Profile" that names this member, as
// the client compares screen names, or names nobody) as its view shows it in the
// turn the window and its view are first both found (empty if the view was
// still empty then); "< No Profile >" when the client answers with its
// message box instead. The empty text when the client's windows do not come
// within the bounds.
std::u16string GetProfile(std::u16string_view name);

// Unchecks the 1st and 6th and checks the 2nd check box of the client's mail
// preferences and confirms them. Stopping before the confirming click (the
// client hung, or its windows did not come), it cancels the mail
// preferences instead (closed unconfirmed, now or as they come), so no
// setting is half changed.
void SetMailPreferences();

// Whether the client's parental controls offer "Set Parental Controls" to the
// signed-on screen name (line breaks in the offer ignored). False when the
// client's windows do not come within the bounds.
bool CanSetParentalControls();

}  // namespace corvix::aol
