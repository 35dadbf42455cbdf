// The primitives through which the rest of the system drives the AOL client
// and handles its own windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "aol/model.h"

namespace corvix::aol {

// Chat.
Window FindChatRoom();
void ChatSend(std::u16string_view text);
void RunKeyword(std::u16string_view text);
std::u16string GetUser();

// Waits while the windows stay responsive: ends between seconds - 0.5 and
// seconds + 0.5 after the call (the start is the clock rounded half to even),
// sleeping on the message queue and dispatching every event that arrives.
void Pause(std::int32_t seconds);

// The system's own windows.
void FormOnTop(Window w);
void FormNotOnTop(Window w);
void ShowWin(Window w);
void HideWin(Window w);
void CloseWin(Window w);
void FormDrag(Window w);
void FormSlideDown(Window w);
void FormSlideUp(Window w);
void FormSlideLeft(Window w);
void FormSlideRight(Window w);

// Controls.
void SetText(Window w, std::u16string_view text);
std::u16string GetText(Window w);
std::u16string GetListText(Window list);
void ClickButton(Window w);
void ClickIcon(Window w);

void CloseMailWindows();

}  // namespace corvix::aol
