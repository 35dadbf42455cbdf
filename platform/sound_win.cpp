// winmm implementation of platform/sound.h.
#include <windows.h>
#include <mmsystem.h>

#include "platform/sound.h"

#include <utility>

namespace corvix::platform {
namespace {
SoundHook g_hook;
}  // namespace

void PlaySoundFile(const std::string& path, unsigned flags) {
  if (g_hook) {
    g_hook("sndPlaySoundA", path, flags);
    return;
  }
  sndPlaySoundA(path.c_str(), flags);
}

void SendMediaCommand(const std::string& command) {
  if (g_hook) {
    g_hook("mciSendStringA", command, 0);
    return;
  }
  mciSendStringA(command.c_str(), nullptr, 0, nullptr);
}

void SetSoundHookForTest(SoundHook hook) { g_hook = std::move(hook); }

}  // namespace corvix::platform
