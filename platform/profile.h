// Private profile (INI) files through kernel32's 8-bit calls, and the
// platform's own letter-case mapping used for their keys.
#pragma once

#include <cstddef>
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

// The platform's one-to-one case mapping (CharUpperBuffW / CharLowerBuffW).
std::u16string PlatformUpper(std::u16string_view text);
std::u16string PlatformLower(std::u16string_view text);

}  // namespace corvix::platform
