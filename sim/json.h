// The JSON type of the simulated client's scenarios, control channel and
// log. Its members are compiled once, in sim/json.cpp (the client library,
// which every user of the sim links): the files that include this header
// call those instead of generating their own copies.
#pragma once

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;

namespace corvix::sim {

using json = nlohmann::json;

}  // namespace corvix::sim
