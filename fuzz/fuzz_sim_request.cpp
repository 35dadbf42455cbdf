// The simulated client's request and scenario checks (sim/request.h): the
// text of a request parsed within the size and nesting limits, and requests
// and scenarios built from the fuzzer's bytes out of the keys the sim reads,
// with values of every type at every depth. Whatever comes in, the checks
// either take it or refuse it with a message: no other exception, no crash,
// and nothing taken nests beyond the limit.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/input.h"
#include "sim/request.h"

namespace {

using corvix::sim::json;
namespace sim = corvix::sim;

const sim::KindNames kKinds{{"error", "faults", "im", "live", "mail", "mailbox", "menus", "people", "prefs"},
                            {"error", "im", "mailbox", "savedmail"}};

constexpr const char* kKeys[] = {
    "cmd",     "scenario", "user",  "html",    "name",  "people",   "open",   "text",    "yesNo",  "presses",
    "delayMs", "filter",   "since", "class",   "msg",   "event",    "ms",     "welcome", "caption", "visible",
    "frame",   "room",     "lines", "windows", "kind",  "children", "top",    "x",       "y",       "w",
    "h",       "faults",   "live",  "jitterMs", "seed", "own",      "tree",   "index",   "count",   "items",
    "im",      "hang",     "type",  "mailbox", "nope"};
constexpr const char* kStrings[] = {"welcome", "room", "im", "mailbox", "setup", "say", "box", "log", "state",
                                    "faults.hang", "im.receive", "", "x", "AOL Child", "nope"};

// A value from the bytes: any type, objects of the sim's keys, arrays; at
// times nested beyond the limit.
json Value(corvix::fuzz::Input& in, int depth) {
  const std::uint8_t b = in.Byte();
  if (depth > sim::kMaxNesting + 4) return nullptr;
  switch (b % 10) {
    case 0: return nullptr;
    case 1: return (b & 0x10) != 0;
    case 2: {
      const long long pick[] = {0, 1, -1, 5, INT_MAX, static_cast<long long>(INT_MAX) + 1, INT_MIN, LLONG_MIN};
      return pick[(b >> 4) % 8];
    }
    case 3: return (b & 0x10) ? json(~0ULL) : json(1.5);
    case 4: case 5: return kStrings[(b >> 4) % std::size(kStrings)];
    case 6: case 7: {
      json o = json::object();
      for (int n = in.Byte() % 5; n > 0; --n) o[kKeys[in.Byte() % std::size(kKeys)]] = Value(in, depth + 1);
      return o;
    }
    default: {
      json a = json::array();
      for (int n = in.Byte() % 4; n > 0; --n) a.push_back(Value(in, depth + 1));
      return a;
    }
  }
}

// Takes or refuses; anything else is a fault.
template <class F>
bool Taken(F&& check) {
  try {
    check();
    return true;
  } catch (const sim::Refused& e) {
    if (std::string_view(e.what()).empty()) std::abort();
    return false;
  } catch (...) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {  // a request's text
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    json request;
    if (!Taken([&] { request = sim::ParseLimited(text, "the request"); })) return 0;
    if (sim::NestingOf(request) > sim::kMaxNesting) std::abort();
    Taken([&] { sim::CheckRequest(request, kKinds); });
    Taken([&] { sim::CheckScenario(request, kKinds); });
    return 0;
  }
  corvix::fuzz::Input in(data, size);
  json request = Value(in, 0);
  if (request.is_object() && (data[0] & 2)) request["cmd"] = kStrings[in.Byte() % std::size(kStrings)];
  const bool deep = sim::NestingOf(request) > sim::kMaxNesting;
  if (Taken([&] { sim::CheckScenario(request, kKinds); }) && deep) std::abort();
  if (Taken([&] { sim::CheckRequest(request, kKinds); }) && deep && request.value("cmd", json()) == "setup")
    std::abort();
  // What a program sends is what the sim parses: the text of an accepted
  // shape parses back to the same value, within the limits.
  const std::string text = request.dump();
  json again;
  if (Taken([&] { again = sim::ParseLimited(text, "the request"); }) && (deep || again != request)) std::abort();
  return 0;
}
