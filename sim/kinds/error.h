// The client's "Error" window: the recipients a mail did not reach.
#pragma once

#include <string>
#include <vector>

#include "sim/core.h"

namespace corvix::sim {

// One entry line: the name, a blank, "-", a blank and the reason.
std::u16string ErrorEntry(const std::u16string& name, const std::u16string& reason);

// Opens the "Error" AOL Child. Its _AOL_View holds the two heading lines
// (when `heading`), then the given lines, separated by line breaks with none
// after the last.
HWND OpenErrorWindow(Core& core, const std::vector<std::u16string>& lines, bool heading = true);

}  // namespace corvix::sim
