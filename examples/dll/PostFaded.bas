Attribute VB_Name = "PostFaded"
' PostFaded.bas: posts a faded line into the AOL client's open chat room
' through corvix.dll, from VBA (Office 2010 or later, 32-bit or 64-bit:
' use the corvix.dll of the same width as Office). Import this module,
' put corvix.dll in a folder on the PATH or give its full path in Lib,
' and run PostFadedLine.
Option Explicit

Private Const CORVIX_E_NOT_FOUND As Long = -5

Private Declare PtrSafe Function corvix_fade Lib "corvix.dll" (ByVal fadeName As LongPtr, ByVal source As LongPtr, _
    ByVal out As LongPtr, ByVal size As Long) As Long
Private Declare PtrSafe Function corvix_chat_send Lib "corvix.dll" (ByVal chatLine As LongPtr) As Long

' A fade by its name: the length asked first, then a buffer of that size.
Private Function Fade(ByVal fadeName As String, ByVal source As String) As String
    Dim length As Long
    length = corvix_fade(StrPtr(fadeName), StrPtr(source), 0, 0)
    If length < 0 Then Err.Raise vbObjectError + 1, , "corvix_fade failed: " & length
    Dim buffer As String
    buffer = String$(length + 1, vbNullChar)
    corvix_fade StrPtr(fadeName), StrPtr(source), StrPtr(buffer), length + 1
    Fade = Left$(buffer, length)
End Function

Public Sub PostFadedLine()
    Dim status As Long
    status = corvix_chat_send(StrPtr(Fade("FadeBlackGreenBlack", "Hello from Corvix")))
    If status = CORVIX_E_NOT_FOUND Then
        MsgBox "No chat room is open."
    ElseIf status <> 0 Then
        MsgBox "The client did not take the line (" & status & ")."
    End If
End Sub
