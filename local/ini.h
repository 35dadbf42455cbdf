// Settings in INI files: one value per section and key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvix::local {

// The longest value (in the code page's bytes) the platform's profile
// functions handle safely; longer ones crash or corrupt the file under Wine.
// Sections and keys are held to the same limit (a longer section crashes
// there too, a longer key writes stray bytes).
inline constexpr std::size_t kMaxIniText = 32766;

// Stores `value` under `section` and the key in upper case in `file`
// (created if need be). The file stays 8-bit text in the code page.
//
// A write that would corrupt the file or store something other than what was
// asked is refused, and nothing is written: a section, key or value holding a
// carriage return, a line feed or a zero character (each would end the line
// and could plant further sections or keys); a key holding "=" or beginning
// with "[" or ";"; a section holding "]"; a section, key or value longer than
// kMaxIniText; any text, the file name included, that the code page cannot
// hold exactly (two different keys would be stored alike).
//
// Gives false when refused or when the platform reports a failure; true when
// the platform stored the value.
bool WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file);

// The value stored under `section` and `key` (looked up in lower case; the
// profile functions match keys without regard to case), at most 749
// characters; empty when the file, section or key is missing, and for a
// section, key or file name that WriteIniValue would refuse. `key` is left in
// lower case.
std::u16string ReadIniValue(std::u16string_view section, std::u16string& key, std::u16string_view file);

}  // namespace corvix::local
