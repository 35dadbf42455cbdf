; post_faded.ahk: posts a faded line into the AOL client's open chat room
; through corvix.dll, with AutoHotkey v2's DllCall. Put corvix.dll beside
; this script (the 64-bit one for 64-bit AutoHotkey, the 32-bit one for
; 32-bit AutoHotkey: its functions are __stdcall, DllCall's default).
#Requires AutoHotkey v2.0
CORVIX_E_NOT_FOUND := -5

dll := DllCall("LoadLibrary", "Str", A_ScriptDir "\corvix.dll", "Ptr")
if !dll {
    MsgBox "corvix.dll is not beside the script"
    ExitApp 2
}
line := "Hello from Corvix"
; Ask for the length first, then fade into a buffer of that size.
length := DllCall("corvix\corvix_fade", "WStr", "FadeBlackGreenBlack", "WStr", line, "Ptr", 0, "Int", 0, "Int")
faded := Buffer((length + 1) * 2)
DllCall("corvix\corvix_fade", "WStr", "FadeBlackGreenBlack", "WStr", line, "Ptr", faded, "Int", length + 1, "Int")
status := DllCall("corvix\corvix_chat_send", "Ptr", faded, "Int")
if (status = CORVIX_E_NOT_FOUND)
    MsgBox "No chat room is open."
else if (status != 0)
    MsgBox "The client did not take the line (" status ")."
