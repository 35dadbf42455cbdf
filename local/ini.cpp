#include "local/ini.h"

#include <optional>

#include "local/ini_text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/profile.h"

namespace corvix::local {

namespace {

constexpr std::size_t kReadBuffer = 750;  // characters, its last one kept for the zero

// The names as the profile functions take them, and the file they use:
// nothing when a name would not stay itself in the file (see IniSectionKept
// and IniKeyKept), is longer than the functions handle, or is not exactly in
// the code page, and when the file names a device or a path they cannot hold.
struct Names {
  std::string section, key, file;
  std::u16string fullPath;
};

std::optional<std::string> Exact(std::u16string_view text) {
  if (text.size() > kMaxIniText) return std::nullopt;
  std::optional<std::string> bytes = platform::ToAnsiExact(text);
  if (!bytes || bytes->size() > kMaxIniText) return std::nullopt;
  return bytes;
}

std::optional<Names> ProfileNames(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view file) {
  if (!IniSectionKept(section) || !IniKeyKept(key)) return std::nullopt;
  std::optional<std::u16string> full = platform::ProfileFilePath(file);
  if (!full || platform::NamesDevice(*full)) return std::nullopt;
  auto s = Exact(section), k = Exact(key);
  auto f = platform::ToAnsiExact(file);
  if (!s || !k || !f || !platform::ToAnsiExact(*full)) return std::nullopt;
  return Names{*s, *k, *f, *full};
}

// The most characters of a file the check of a write reads back.
constexpr std::uint64_t kMaxIniFile = 0x7FFFFFFE;

}  // namespace

bool WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file) {
  const std::u16string upperKey = platform::PlatformUpper(key);
  const std::optional<Names> names = ProfileNames(section, upperKey, file);
  if (!names || !IniValueKept(value)) return false;
  const std::optional<std::string> v = Exact(value);
  if (!v) return false;
  // The profile functions write into a copy beside the file; the file gets
  // the copy's contents only when it holds everything the file held and the
  // value.
  return platform::ReplaceThroughCopy(names->fullPath, [&](const std::u16string& copy, std::string_view old) {
    if (!IsIniText(old)) return false;
    std::optional<std::string> copyName = platform::ToAnsiExact(copy);
    if (!copyName || copyName->size() >= platform::kMaxProfilePath) return false;
    if (!platform::WriteProfileText(names->section, names->key, *v, *copyName)) return false;
    platform::FileRead written = platform::ReadDiskFile(copy, kMaxIniFile);
    return written.result == platform::ReadResult::kRead && IsIniText(written.bytes) &&
           IniHoldsAllPlus(platform::FromAnsi(old), platform::FromAnsi(written.bytes), section, upperKey, value);
  });
}

std::u16string ReadIniValue(std::u16string_view section, std::u16string& key, std::u16string_view file) {
  key = platform::PlatformLower(key);
  const std::optional<Names> names = ProfileNames(section, key, file);
  // Only a disk file (or none) is handed to the profile functions: a pipe or
  // a terminal would block the read.
  if (!names || platform::KindOf(names->fullPath) == platform::PathKind::kOther) return {};
  std::string value;
  platform::ReadWhileSteady(names->fullPath, [&] {
    value = platform::ReadProfileText(names->section, names->key, "", kReadBuffer, names->file);
  });
  return platform::FromAnsi(value);
}

}  // namespace corvix::local
