// Sound through winmm's wide calls: paths and commands reach winmm as UTF-16,
// never through the code page. A test may catch the calls instead of letting
// them reach winmm, so no sound device is needed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvix::platform {

// sndPlaySoundW(path, flags); the result is not read. A path holding a zero
// character is not passed on.
void PlaySoundFile(std::u16string_view path, unsigned flags);
// mciSendStringW(command, no return buffer, length 0, no callback window);
// the result is not read. A command holding a zero character is not passed on.
void SendMediaCommand(std::u16string_view command);

// While set, each call above goes to the hook instead of winmm: `call` is
// "sndPlaySoundW" or "mciSendStringW", `text` the path or command, `flags`
// the sound flags (0 for a media command). nullptr restores winmm.
using SoundHook = std::function<void(std::string_view call, std::u16string_view text, unsigned flags)>;
void SetSoundHookForTest(SoundHook hook);

}  // namespace corvix::platform
