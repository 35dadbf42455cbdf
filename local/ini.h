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
// The write changes the value it writes and nothing else, or nothing at all:
// the profile functions write into a copy beside the file, and the file gets
// the copy's contents only when it holds every setting the file held and the
// value (see IniHoldsAllPlus). A full drive, a file that cannot be read, a
// file that is not text (a zero byte, a byte-order mark) or one the
// functions would rewrite with a setting lost leaves the file untouched.
//
// Writers of one file, in this process or others, take turns from their read
// of the file to their write, so no write that gave true is lost to another;
// one that cannot have the file within platform::FileLockWait() gives false
// and changes nothing. The file keeps its identity (a link is written
// through, a file with several names changes under all of them, its owner,
// permissions and attributes stay): see platform::ReplaceThroughCopy.
//
// Refused, with nothing written: what the profile functions would not read
// back as written (see IniSectionKept, IniKeyKept, IniValueKept: line breaks
// and zeros, empty names, leading or trailing blanks, enclosing quotes, "]"
// in a section, "=" or a leading "[" or ";" in a key); a section, key or
// value longer than kMaxIniText; any text, the file name included, that the
// code page cannot hold exactly (two different keys would be stored alike);
// a file that names a device or is no disk file, and a path longer than the
// functions hold (which they would answer with success, writing nothing).
//
// Gives true only when the file holds the value and everything it held.
bool WriteIniValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file);

// The value stored under `section` and `key` (looked up in lower case; the
// profile functions match keys without regard to case), at most 749
// characters; empty when the file, section or key is missing, and for a
// section, key or file name that WriteIniValue would refuse (a device or
// anything but a disk file is never read). `key` is left in
// lower case.
std::u16string ReadIniValue(std::u16string_view section, std::u16string& key, std::u16string_view file);

}  // namespace corvix::local
