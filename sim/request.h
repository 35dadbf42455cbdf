// What the simulated client takes from other programs, checked before any
// of it is used: the text of a request or scenario parsed within the limits,
// the core's commands with their keys and types, and a scenario's keys at
// every depth the core reads them. Portable (no windows.h): CorvixSim,
// CorvixSimCtl and the fuzzer build it alike.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvix::sim {

using json = nlohmann::json;

// The most a request (one WM_COPYDATA of the channel) or a scenario file may
// hold, and how deep its arrays and objects may nest.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{2} << 20;
inline constexpr int kMaxNesting = 64;

// A request or scenario the sim does not take; the message names the key
// and what was expected there, or the limit.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kinds a scenario may name: as its top-level keys (every kind), and
// as the "kind" of a window entry (the kinds that make windows).
struct KindNames {
  std::vector<std::string> all;
  std::vector<std::string> windows;
};

// Parses `text` as JSON, refusing it when it is longer than kMaxRequestBytes,
// nests deeper than kMaxNesting or is not JSON; `what` names it in the
// message ("the request", "the scenario").
json ParseLimited(std::string_view text, std::string_view what);

// A request {"cmd": NAME, ...}: an object with a string "cmd". The core's
// commands (and the channel's faults.*) have every key known, of its type,
// and those they need present; a setup's scenario is checked whole.
// KIND.VERB commands of the kinds check their own keys.
void CheckRequest(const json& request, const KindNames& kinds);

// A whole scenario: every key the core reads, at every depth, of its type;
// unknown keys where the core owns the object. A kind's own entries are
// the kind's to check.
void CheckScenario(const json& scenario, const KindNames& kinds);

// How deep `value` nests (a scalar: 0, [] or {}: 1), without recursion.
int NestingOf(const json& value);

}  // namespace corvix::sim
