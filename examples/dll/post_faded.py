"""post_faded.py: posts a faded line into the AOL client's open chat room
through corvix.dll, with Python's ctypes. Put corvix.dll beside this file
(the 64-bit one for a 64-bit Python, the 32-bit one for a 32-bit Python)
and run: python post_faded.py Hello"""
import ctypes
import os
import sys

# WinDLL: __stdcall on 32-bit (the same as the one convention on 64-bit).
corvix = ctypes.WinDLL(os.path.join(os.path.dirname(os.path.abspath(__file__)), "corvix.dll"))
for name, args in {
    "corvix_version": [ctypes.c_wchar_p, ctypes.c_int],
    "corvix_fade": [ctypes.c_wchar_p, ctypes.c_wchar_p, ctypes.c_wchar_p, ctypes.c_int],
    "corvix_chat_send": [ctypes.c_wchar_p],
}.items():
    getattr(corvix, name).argtypes = args
    getattr(corvix, name).restype = ctypes.c_int

CORVIX_E_NOT_FOUND = -5


def text_of(call, *args):
    """A text result: the length asked first, then a buffer one longer."""
    length = call(*args, None, 0)
    if length < 0:
        raise OSError(f"corvix failed: {length}")
    buffer = ctypes.create_unicode_buffer(length + 1)
    call(*args, buffer, length + 1)
    return buffer.value


print("corvix", text_of(corvix.corvix_version))
line = " ".join(sys.argv[1:]) or "Hello from Corvix"
status = corvix.corvix_chat_send(text_of(corvix.corvix_fade, "FadeBlackGreenBlack", line))
if status == CORVIX_E_NOT_FOUND:
    sys.exit("no chat room is open")
print("posted" if status == 0 else f"the client did not take the line ({status})")
