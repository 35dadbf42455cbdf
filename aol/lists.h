// The texts of the system's own list boxes.
#pragma once

#include <string>

#include <corvix/platform/platform.h>

namespace corvix::aol {

// text::ListToText over the items of one of the system's own list boxes:
// "(" item "), " for each, without the final ", "; empty when the first item
// is empty or there is none.
std::u16string ListToText(platform::Window list);

}  // namespace corvix::aol
