#include "local/ini.h"

#include "platform/platform.h"
#include "platform/profile.h"

namespace corvix::local {

namespace {
constexpr std::size_t kReadBuffer = 750;  // characters, its last one kept for the zero
}  // namespace

void WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file) {
  using platform::ToAnsi;
  platform::WriteProfileText(ToAnsi(section), ToAnsi(platform::PlatformUpper(key)), ToAnsi(value), ToAnsi(file));
}

std::u16string ReadIniValue(std::u16string_view section, std::u16string& key, std::u16string_view file) {
  using platform::ToAnsi;
  key = platform::PlatformLower(key);
  return platform::FromAnsi(platform::ReadProfileText(ToAnsi(section), ToAnsi(key), "", kReadBuffer, ToAnsi(file)));
}

}  // namespace corvix::local
