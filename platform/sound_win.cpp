// winmm implementation of platform/sound.h.
#include <windows.h>
#include <mmsystem.h>

#include "platform/sound.h"

#include <utility>

namespace corvix::platform {
namespace {
SoundHook g_hook;

bool HasZero(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }
}  // namespace

void PlaySoundFile(std::u16string_view path, unsigned flags) {
  if (HasZero(path)) return;
  if (g_hook) {
    g_hook("sndPlaySoundW", path, flags);
    return;
  }
  std::wstring p(path.begin(), path.end());
  sndPlaySoundW(p.c_str(), flags);
}

void SendMediaCommand(std::u16string_view command) {
  if (HasZero(command)) return;
  if (g_hook) {
    g_hook("mciSendStringW", command, 0);
    return;
  }
  std::wstring c(command.begin(), command.end());
  mciSendStringW(c.c_str(), nullptr, 0, nullptr);
}

void SetSoundHookForTest(SoundHook hook) { g_hook = std::move(hook); }

}  // namespace corvix::platform
