#include "local/sound.h"

#include <string>

#include "local/files.h"
#include "platform/sound.h"

namespace corvix::local {

namespace {

constexpr unsigned kSndAsync = 0x0001;
constexpr unsigned kSndNoDefault = 0x0002;

void SendMedia(std::u16string_view verb, std::u16string_view path) {
  // A quote inside the path would end the quoted name early and let the rest
  // of the path pass as further MCI options.
  if (path.find(u'"') != std::u16string_view::npos) return;
  if (!FindOrdinaryFile(path)) return;
  std::u16string command(verb);
  command += u" \"";
  command += path;
  command += u'"';
  platform::SendMediaCommand(command);
}

}  // namespace

void PlayWave(std::u16string_view path) {
  if (FindOrdinaryFile(path)) platform::PlaySoundFile(path, kSndAsync | kSndNoDefault);
}

void PlayMedia(std::u16string_view path) { SendMedia(u"play", path); }
void StopMedia(std::u16string_view path) { SendMedia(u"stop", path); }

}  // namespace corvix::local
