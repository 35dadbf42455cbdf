// The members of the sim's JSON type, for every file that includes sim/json.h.
#include "sim/json.h"

template class nlohmann::basic_json<>;
