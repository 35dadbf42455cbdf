// Files: the existence test, attributes, and the system's own text, list and
// combo boxes loaded from and saved to text files (8-bit, lines ended by CR LF).
//
// Paths reach the platform as UTF-16, whole: a path is never narrowed to the
// code page, so no character of it turns into a look-alike, a separator or a
// wildcard. A path holding a zero character is not found and never written.
//
// The files' contents stay 8-bit text in the code page. A save whose text holds
// characters the code page lacks still writes the file, with the code page's
// default character ("?") in their place, never a look-alike; a caller that
// passes `replaced` learns whether that happened (false when nothing was lost,
// and left false when nothing was written).
//
// Files are files: a path that names a device (a reserved name such as CON,
// NUL, COM1 or aux.txt, in any folder) or anything but a disk file (a pipe,
// a terminal) is not found by the existence test, never read by the loads
// (which then change nothing) and never written by the saves.
//
// Saves give whether they saved: true only once the new file is in place;
// false (the old file kept as it was) for a missing folder, a folder in the
// file's place, a read-only file or one in use, a full drive, a device.
//
// Loads are bounded: a file whose text is longer than a control holds
// (kMaxLoadChars) is refused before it is read, as is one there is no memory
// for, and nothing is changed. A list is filled without a redraw per item,
// its storage reserved from the item count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/local/items.h>
#include <corvix/platform/platform.h>

namespace corvix::local {

using platform::Window;

// The existence test: a directory search with `path` as its pattern finds an
// ordinary file (read-only and archive files included; hidden and system
// files, directories and anything that is not a disk file are passed over).
// A search the platform refuses for any reason but "nothing found" throws
// std::system_error.
bool FindOrdinaryFile(std::u16string_view path);

// False for the empty path; otherwise the existence test.
bool FileExists(std::u16string_view path);
// When the existence test passes, the file's attributes become exactly 0, 2
// (hidden) or 1 (read-only). A refused change throws std::system_error.
void SetFileNormal(std::u16string_view path);
void SetFileHidden(std::u16string_view path);
void SetFileReadOnly(std::u16string_view path);
// The file's attribute bits when the existence test passes, else 0.
std::uint16_t FileAttributes(std::u16string_view path);

// The most characters a file's text may have to be loaded: the platform's
// controls count their text and items in 32 bits.
inline constexpr std::uint64_t kMaxLoadChars = 0x7FFFFFFE;

// The box's text becomes the whole file (empty when it cannot be opened).
void LoadTextBox(Window box, std::u16string_view path);
// The file becomes the box's text and CR LF.
bool SaveTextBox(Window box, std::u16string_view path, bool* replaced = nullptr);

// The file's items are added at the end of the list or combo box. Pending
// window events are dispatched while it loads, before the first item and
// then whenever kLoadEventsEvery seconds (by the clock) have passed, so
// other handlers run during a long load and see the list growing.
inline constexpr double kLoadEventsEvery = 0.02;
void LoadListBox(std::u16string_view path, Window list);
void LoadComboBox(std::u16string_view path, Window combo);
// The file becomes the box's items, each followed by CR LF.
bool SaveListBox(std::u16string_view path, Window list, bool* replaced = nullptr);
bool SaveComboBox(std::u16string_view path, Window combo, bool* replaced = nullptr);

// The file becomes one line per item of `first`: the item, "*", the item of
// `second` at the same index (empty where `second` is shorter), CR LF.
bool SaveListPair(std::u16string_view path, Window first, Window second, bool* replaced = nullptr);
// Each item of the file is cut at its first "*": the part before goes to
// `first`, the part after to `second`. An item without "*" goes to `first`
// whole, with an empty item added to `second`.
void LoadListPair(std::u16string_view path, Window first, Window second);

}  // namespace corvix::local
