// Files through kernel32's wide calls: directory searches, attributes, whole
// file reads and replacing writes. Paths go to the platform as UTF-16, never
// through the code page, so no character of a path is ever replaced by a
// look-alike or a "?" (which a search would take as a wildcard). A path that
// holds a zero character names nothing: it is not found and never written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvix::platform {

// The attribute bits of a file.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;

// Lists the entries a directory search for `pattern` yields (FindFirstFileW /
// FindNextFileW), calling f with each name and its attribute bits until f
// returns true. Gives whether f returned true. A pattern that matches nothing
// gives false; a search the platform refuses otherwise (a bad path or drive,
// an invalid name) throws std::system_error with the platform's error code.
bool SearchFiles(std::u16string_view pattern,
                 const std::function<bool(const std::u16string& name, std::uint32_t attributes)>& f);

// GetFileAttributesW. Throws std::system_error when the platform refuses.
// "No attributes" reads as 0 (the platform's FILE_ATTRIBUTE_NORMAL is dropped).
std::uint32_t GetAttributes(std::u16string_view path);
// SetFileAttributesW; 0 is passed as FILE_ATTRIBUTE_NORMAL, the platform's
// way of clearing every bit. Throws std::system_error when refused.
void SetAttributes(std::u16string_view path, std::uint32_t attributes);

// The whole file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(std::u16string_view path);

// Replaces the file's contents with `bytes` without ever leaving it half
// written: the bytes go to a new temporary file in the same folder, which then
// takes the file's place. A file that cannot be written (read-only, in use)
// and a folder that does not exist are left exactly as they were. Gives
// whether the file now holds the bytes.
bool ReplaceFileContents(std::u16string_view path, std::string_view bytes);

}  // namespace corvix::platform
