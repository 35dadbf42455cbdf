// A window kind of the simulated client: one small file in sim/kinds/ that
// registers itself. See sim/README.md for the whole interface.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/core.h"

namespace corvix::sim {

struct Kind {
  std::string name;
  // Before each scenario is set up: forget every window and state of the
  // previous one (its windows are already destroyed).
  std::function<void(Core&)> reset;
  // The scenario's entry named after the kind (scenario[name]), when present;
  // runs after the core's windows exist.
  std::function<void(Core&, const json& entry)> setup;
  // An entry {"kind": name, ...} of the scenario's "windows" list: creates
  // the kind's window at that place of the creation order.
  std::function<void(Core&, const json& entry)> window;
  // Control commands "name.VERB" -> commands["VERB"]; the reply is merged
  // into {"ok": true}. Throw std::exception to answer {"ok": false, "error"}.
  std::map<std::string, std::function<json(Core&, const json& request)>> commands;
  // Keyword box texts beginning with a prefix (matched case-blind, longest
  // prefix first); `rest` is the text after the prefix.
  std::vector<std::pair<std::u16string, std::function<void(Core&, const std::u16string& rest)>>> keywords;
  // Toolbar icon k (from 1) clicked.
  std::vector<std::pair<int, std::function<void(Core&)>>> icons;
};

// Registers a kind at static-initialisation time:
//   const corvix::sim::KindRegistrar reg{[] { corvix::sim::Kind k{"im"}; ...; return k; }()};
struct KindRegistrar {
  explicit KindRegistrar(Kind kind);
};

// All registered kinds, in no particular order.
std::vector<Kind>& Kinds();

}  // namespace corvix::sim
