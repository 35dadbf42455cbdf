// Sound playback of local files through winmm.
#pragma once

#include <string_view>

namespace corvix::local {

// When the existence test passes, starts playing the wave file and returns at
// once; no default sound when it cannot be played.
void PlayWave(std::u16string_view path);
// When the existence test passes, sends the MCI command play or stop with the
// path in double quotes (the device is opened by play and addressed by the
// same path in stop). A path holding a double quote could not be quoted and
// is refused: nothing is sent.
void PlayMedia(std::u16string_view path);
void StopMedia(std::u16string_view path);

}  // namespace corvix::local
