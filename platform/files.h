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

// Whether the path names a device rather than a file, by its name alone: a
// reserved name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$), with
// or without an extension, trailing blanks or a folder ("dir\aux.txt" is
// the device on Windows before 11 and under Wine), or a path in the device
// namespace ("\\.\..."). Such a path is never opened.
bool NamesDevice(std::u16string_view path);
// What the path names: nothing (kAbsent), a disk file, or anything else (a
// device by its name, a folder, a pipe, a terminal, a Linux device node
// under Wine). Told from the handle, opened without any access, which reads
// and blocks on nothing; a path naming a device is not opened at all.
enum class PathKind { kAbsent, kDiskFile, kOther };
PathKind KindOf(std::u16string_view path);
inline bool IsDiskFile(std::u16string_view path) { return KindOf(path) == PathKind::kDiskFile; }
// The path of an entry `name` found by a directory search for `pattern`:
// the pattern's folder and the name.
std::u16string SearchEntryPath(std::u16string_view pattern, std::u16string_view name);

// A whole file read: its bytes, or why not. kCannotOpen: the file is not
// there or cannot be opened or read; kRefused: it was not read at all,
// because it is no disk file or is too large.
enum class ReadResult { kRead, kCannotOpen, kRefused };
struct FileRead {
  ReadResult result = ReadResult::kCannotOpen;
  std::string bytes;
};
// The whole file's bytes. A file that must hold more than `maxChars`
// characters of the code page (its size over maxChars times the code page's
// longest character) is refused before anything is read, as is a file with
// no room in memory.
FileRead ReadDiskFile(std::u16string_view path, std::uint64_t maxChars);

// Replaces the file's contents with `bytes` without ever leaving it half
// written for good: the file's old contents are kept in a copy beside it (in
// the folder the file really is in, a link followed), readable by its owner
// alone, while the bytes are written into the file itself; the copy goes
// once they are in. So the file keeps its identity: a link
// still points at it, every name of a file with several names sees the new
// contents, and its owner, permissions, attributes and access control stay
// as they were. Writers of one file, in this process or others, take turns
// from their read of the file to their write (a lock bound to the file,
// waited for at most FileLockWait() seconds; a writer that does not get it
// changes nothing). A writer that dies leaves copies that the next writer of
// the file recognises as the file's own: old contents are written back into
// the file (that writer never gave true), then removed, and a copy still
// being made is removed; nothing else is. A path naming a device or anything but a disk file, a read-only
// file, a file another program is writing, and a folder that does not exist
// are left exactly as they were. Gives whether the file now holds the bytes.
bool ReplaceFileContents(std::u16string_view path, std::string_view bytes);

// Replaces the file through a copy, for changes made by another platform
// function: the copy starts as the file's bytes (none when it does not exist
// yet); `edit` gets the copy's full path and the old bytes, changes the copy
// and gives whether the copy is right; only then does the file get the
// copy's contents, as in ReplaceFileContents (same lock, same refusals). On
// any failure, and when `edit` gives false, the copy is removed and the file
// is left exactly as it was.
bool ReplaceThroughCopy(std::u16string_view path,
                        const std::function<bool(const std::u16string& copy, std::string_view oldBytes)>& edit);

// Runs `read` while no writer of the file (the two calls above) is halfway
// through it, so that it sees the file as it was before a write or after
// it, never a mix; what a writer that died left halfway is put right first.
// Gives false, without running `read`, when the file cannot be had within
// FileLockWait().
bool ReadWhileSteady(std::u16string_view path, const std::function<void()>& read);

// The longest wait, in seconds, for another writer of the same file to finish
// (2 by default; tests shorten it).
double& FileLockWait();

}  // namespace corvix::platform
