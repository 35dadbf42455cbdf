// The main window's fixed texts, exactly as they are posted and shown.
#pragma once

#include <string_view>

namespace corvix::app::form1_texts {

// "Corvix Idler" -- the application's title: caption of the welcome box
inline constexpr std::u16string_view kAppTitle = u"Corvix Idler";
// "Thanks For downloading Corvix Idler.. This is the first Idler I have ever made and it has some good options -Perrick-"
inline constexpr std::u16string_view kWelcomeText = u"Thanks For downloading Corvix Idler.. This is the first Idler I have ever made and it has some good options -Perrick-";
// "···•(_.·´¯)··•¦ Çôrvíx Ídlêr•· " -- faded with FadeRedBlackRed
inline constexpr std::u16string_view kBannerLoad1 = u"\u00B7\u00B7\u00B7\u2022(_.\u00B7\u00B4\u00AF)\u00B7\u00B7\u2022\u00A6 \u00C7\u00F4rv\u00EDx \u00CDdl\u00EAr\u2022\u00B7 ";
// "·•By Çôrvîx•·" -- faded with FadeBlackGreenBlack
inline constexpr std::u16string_view kBannerLoad2 = u"\u00B7\u2022By \u00C7\u00F4rv\u00EEx\u2022\u00B7";
// "···•(_.·´¯)··•¦ Án Âôl 6.0 †ërròr•·" -- faded with FadeBlueBlackBlue
inline constexpr std::u16string_view kBannerLoad3 = u"\u00B7\u00B7\u00B7\u2022(_.\u00B7\u00B4\u00AF)\u00B7\u00B7\u2022\u00A6 \u00C1n \u00C2\u00F4l 6.0 \u2020\u00EBrr\u00F2r\u2022\u00B7";
// "—» Corvix Idle [on]" -- faded with FadeBlackYellowBlack
inline constexpr std::u16string_view kBannerOn = u"\u2014\u00BB Corvix Idle [on]";
// " —» Corvix Idle [off] " -- faded with FadeYellowBlackYellow
inline constexpr std::u16string_view kBannerOff = u" \u2014\u00BB Corvix Idle [off] ";
// "(_.·´¯)Corvix Idle Reason:  " -- followed by the reason, faded with FadeBlackBlueBlack
inline constexpr std::u16string_view kReasonPrefix = u"(_.\u00B7\u00B4\u00AF)Corvix Idle Reason:  ";
// " ·•Idle for: "
inline constexpr std::u16string_view kIdleFor = u" \u00B7\u2022Idle for: ";
// " day(s) - "
inline constexpr std::u16string_view kDays = u" day(s) - ";
// " hour(s) - "
inline constexpr std::u16string_view kHours = u" hour(s) - ";
// " min(s)"
inline constexpr std::u16string_view kMins = u" min(s)";
// " .·´ Hollow idle²·³ by zarmo"
inline constexpr std::u16string_view kClose1 = u" .\u00B7\u00B4 Hollow idle\u00B2\u00B7\u00B3 by zarmo";
// " `·. unloaded by " -- followed by the signed-on screen name
inline constexpr std::u16string_view kClose2 = u" `\u00B7. unloaded by ";
// " .·´ < a href=" -- followed by the download page address
inline constexpr std::u16string_view kClose3Head = u" .\u00B7\u00B4 < a href=";
// "></u>downloadable here</a>"
inline constexpr std::u16string_view kClose3Tail = u"></u>downloadable here</a>";

}  // namespace corvix::app::form1_texts
