// The items of the list and combo box files, read without the platform.
// Portable (built natively for the fuzz targets).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix::local {

// The items of an item file: an item ends at a comma or a line end (CR LF,
// CR or LF); an item that starts with a double quote runs to the next double
// quote, may hold commas and is taken without its quotes (anything between
// the closing quote and the next comma or line end is dropped); blanks and
// tabs around an unquoted item are dropped; an empty line is one empty item.
std::vector<std::u16string> ReadItems(std::u16string_view text);

}  // namespace corvix::local
