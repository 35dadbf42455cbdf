// The processors this process may run on.
#pragma once

#include <cstddef>

namespace corvix::text_command {

// How many processors the process may run on (its affinity mask), which a
// launcher such as taskset or start /affinity may have narrowed; at least 1.
std::size_t UsableProcessors();

}  // namespace corvix::text_command
