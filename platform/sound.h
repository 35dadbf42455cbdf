// Sound through winmm's 8-bit calls. A test may catch the calls instead of
// letting them reach winmm, so no sound device is needed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvix::platform {

// sndPlaySoundA(path, flags); the result is not read.
void PlaySoundFile(const std::string& path, unsigned flags);
// mciSendStringA(command, no return buffer, length 0, no callback window);
// the result is not read.
void SendMediaCommand(const std::string& command);

// While set, each call above goes to the hook instead of winmm: `call` is
// "sndPlaySoundA" or "mciSendStringA", `text` the path or command, `flags`
// the sound flags (0 for a media command). nullptr restores winmm.
using SoundHook = std::function<void(std::string_view call, std::string_view text, unsigned flags)>;
void SetSoundHookForTest(SoundHook hook);

}  // namespace corvix::platform
