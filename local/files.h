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
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace corvix::local {

using platform::Window;

// The existence test: a directory search with `path` as its pattern finds an
// ordinary file (read-only and archive files included; hidden and system files
// and directories are passed over). A search the platform refuses for any
// reason but "nothing found" throws std::system_error.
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

// The box's text becomes the whole file (empty when it cannot be read).
void LoadTextBox(Window box, std::u16string_view path);
// The file becomes the box's text and CR LF.
void SaveTextBox(Window box, std::u16string_view path, bool* replaced = nullptr);

// The file's items are added at the end of the list or combo box, pending
// window events dispatched once per item.
void LoadListBox(std::u16string_view path, Window list);
void LoadComboBox(std::u16string_view path, Window combo);
// The file becomes the box's items, each followed by CR LF.
void SaveListBox(std::u16string_view path, Window list, bool* replaced = nullptr);
void SaveComboBox(std::u16string_view path, Window combo, bool* replaced = nullptr);

// The file becomes one line per item of `first`: the item, "*", the item of
// `second` at the same index (empty where `second` is shorter), CR LF.
void SaveListPair(std::u16string_view path, Window first, Window second, bool* replaced = nullptr);
// Each item of the file is cut at its first "*": the part before goes to
// `first`, the part after to `second`. An item without "*" goes to `first`
// whole, with an empty item added to `second`.
void LoadListPair(std::u16string_view path, Window first, Window second);

// The items of an item file: an item ends at a comma or a line end (CR LF,
// CR or LF); an item that starts with a double quote runs to the next double
// quote, may hold commas and is taken without its quotes (anything between
// the closing quote and the next comma or line end is dropped); blanks and
// tabs around an unquoted item are dropped; an empty line is one empty item.
std::vector<std::u16string> ReadItems(std::u16string_view text);

}  // namespace corvix::local
