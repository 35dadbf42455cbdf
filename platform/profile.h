// Private profile (INI) files through kernel32's 8-bit calls, and the
// platform's own letter-case mapping used for their keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvix::platform {

// WritePrivateProfileStringA(section, key, value, file); gives the call's
// status. The texts go to the platform as they are: a caller keeps out what
// the file's lines cannot hold.
bool WriteProfileText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& file);
// GetPrivateProfileStringA(section, key, def, buffer of `bufferSize` zeros,
// bufferSize, file): the first n bytes of the buffer, n being the call's result.
std::string ReadProfileText(const std::string& section, const std::string& key, const std::string& def,
                            std::size_t bufferSize, const std::string& file);

// The longest path the 8-bit profile functions take, with its terminating zero.
inline constexpr std::size_t kMaxProfilePath = 260;

// The full path of the file the profile functions use for `file`: a bare
// name (no folder) is in the Windows folder, anything else is resolved as the
// platform resolves paths. Nothing when it cannot be resolved or is longer
// than the 8-bit profile functions hold (MAX_PATH less the terminating zero),
// as such a path would silently write nothing.
std::optional<std::u16string> ProfileFilePath(std::u16string_view file);

// The platform's one-to-one case mapping (CharUpperBuffW / CharLowerBuffW).
std::u16string PlatformUpper(std::u16string_view text);
std::u16string PlatformLower(std::u16string_view text);

}  // namespace corvix::platform
