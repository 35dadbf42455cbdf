#include "local/ini.h"

#include <optional>

#include "platform/platform.h"
#include "platform/profile.h"

namespace corvix::local {

namespace {

constexpr std::size_t kReadBuffer = 750;  // characters, its last one kept for the zero

bool Holds(std::u16string_view text, std::u16string_view chars) {
  return text.find_first_of(chars) != std::u16string_view::npos;
}

// The names as the profile file holds them, or nothing when a name would not
// stay itself in the file: a line end or zero would cut its line, "]" would
// end a section header early, "=" would end a key early, and a leading "["
// or ";" would make the key's line read as a section header or a comment.
struct Names {
  std::string section, key, file;
};

constexpr std::u16string_view kLineBreakers{u"\r\n\0", 3};

std::optional<std::string> Exact(std::u16string_view text) {
  if (text.size() > kMaxIniText) return std::nullopt;
  std::optional<std::string> bytes = platform::ToAnsiExact(text);
  if (!bytes || bytes->size() > kMaxIniText) return std::nullopt;
  return bytes;
}

std::optional<Names> ProfileNames(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view file) {
  if (Holds(section, kLineBreakers) || Holds(section, u"]")) return std::nullopt;
  if (Holds(key, kLineBreakers) || Holds(key, u"=")) return std::nullopt;
  if (!key.empty() && (key.front() == u'[' || key.front() == u';')) return std::nullopt;
  if (Holds(file, std::u16string_view(u"\0", 1))) return std::nullopt;
  auto s = Exact(section), k = Exact(key);
  auto f = platform::ToAnsiExact(file);
  if (!s || !k || !f) return std::nullopt;
  return Names{*s, *k, *f};
}

}  // namespace

bool WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file) {
  const std::optional<Names> names = ProfileNames(section, platform::PlatformUpper(key), file);
  if (!names || Holds(value, kLineBreakers)) return false;
  const std::optional<std::string> v = Exact(value);
  if (!v) return false;
  return platform::WriteProfileText(names->section, names->key, *v, names->file);
}

std::u16string ReadIniValue(std::u16string_view section, std::u16string& key, std::u16string_view file) {
  key = platform::PlatformLower(key);
  const std::optional<Names> names = ProfileNames(section, key, file);
  if (!names) return {};
  return platform::FromAnsi(platform::ReadProfileText(names->section, names->key, "", kReadBuffer, names->file));
}

}  // namespace corvix::local
