// Settings in INI files: one value per section and key.
#pragma once

#include <string>
#include <string_view>

namespace corvix::local {

// Stores `value` under `section` and the key in upper case in `file`
// (created if need be). Failures leave no trace.
void WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file);

// The value stored under `section` and `key` (looked up in lower case; the
// profile functions match keys without regard to case), at most 749
// characters; empty when the file, section or key is missing. `key` is left
// in lower case.
std::u16string ReadIniValue(std::u16string_view section, std::u16string& key, std::u16string_view file);

}  // namespace corvix::local
