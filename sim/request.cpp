// Requests and scenarios checked before the sim uses them: one table of the
// core's commands and their keys, and the shapes of a scenario's entries
// (room, windows, children, captured trees, live), each a table of keys.
#include "sim/request.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvix::sim {
namespace {

// ---------------------------------------------------------------- values

enum class Want { Bool, String, StringOrNull, Whole, Count, Whole64, Object, ObjectOrNull, Array, Any };

// These words end up in both refusals that name a type: WrongType's "expected ..." and
// CheckObject's "missing key". Whole carries no range in its text, so 3000000000 for an int key
// reads "expected a whole number, got number 3000000000".
const char* Expected(Want w) {
  switch (w) {
    case Want::Bool: return "true or false";
    case Want::String: return "a string";
    case Want::StringOrNull: return "a string or null";
    case Want::Whole: return "a whole number";
    case Want::Count: return "a whole number from 0";
    case Want::Whole64: return "a whole number";
    case Want::Object: return "an object";
    case Want::ObjectOrNull: return "an object or null";
    case Want::Array: return "an array";
    case Want::Any: return "any value";
  }
  return "?";
}

// The library keeps a parsed number without a minus sign as unsigned, so that case is compared
// unsigned: 18446744073709551615 read as long long would turn into -1 and pass. That branch skips
// `lo`, so `lo` must be 0 or less and `hi` 0 or more. A float is refused even when it is whole,
// such as 1.0.
bool WholeIn(const json& v, long long lo, long long hi) {
  if (v.is_number_unsigned()) return v.get<unsigned long long>() <= static_cast<unsigned long long>(hi);
  if (!v.is_number_integer()) return false;
  const long long n = v.get<long long>();
  return n >= lo && n <= hi;
}

// Type and number range only; what is inside an object or array is left to the key's `nested`
// check. Count differs from Whole just in its lower bound, so -1 fits Whole and not Count.
bool Fits(Want w, const json& v) {
  switch (w) {
    case Want::Bool: return v.is_boolean();
    case Want::String: return v.is_string();
    case Want::StringOrNull: return v.is_string() || v.is_null();
    case Want::Whole: return WholeIn(v, INT_MIN, INT_MAX);
    case Want::Count: return WholeIn(v, 0, INT_MAX);
    case Want::Whole64: return WholeIn(v, LLONG_MIN, LLONG_MAX);
    case Want::Object: return v.is_object();
    case Want::ObjectOrNull: return v.is_object() || v.is_null();
    case Want::Array: return v.is_array();
    case Want::Any: return true;
  }
  return false;
}

// What was there instead: the type, and a short scalar as written.
std::string Got(const json& v) {
  std::string got = v.type_name();
  // Null is left out because its type name already says it all.
  if (v.is_primitive() && !v.is_null()) {
    // With `replace`, bytes that are not UTF-8 are substituted; the strict default would throw the
    // library's own exception here in place of the Refused being built.
    std::string shown = v.dump(-1, ' ', false, json::error_handler_t::replace);
    // The limit counts the dumped form, quotes included: a string of 50 letters dumps to 52 bytes
    // and is shown as its opening quote, 39 letters and "...".
    if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
    got += " " + shown;
  }
  return got;
}

// Paths grow from an empty root, so the first key has no dot before it: "live", then "live.own",
// "live.own[0]" and "live.own[0].kind".
std::string At(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string At(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// It never returns, so the code after a failed check may rely on what was checked without an else.
[[noreturn]] void Refuse(const std::string& why) { throw Refused(why); }

// Gives, for example: key "live.seed": expected a whole number, got string "7".
[[noreturn]] void WrongType(const std::string& path, const char* expected, const json& v) {
  Refuse("key \"" + path + "\": expected " + expected + ", got " + Got(v));
}

// ---------------------------------------------------------------- objects

using Nested = void (*)(const json& value, const std::string& path, const KindNames& kinds);
enum class Need { Optional, Required };
// The defaults make {name, want} an optional key with nothing to check inside. A required key
// without a nested check has to spell out nullptr to reach `need`.
struct Key {
  const char* name;
  Want want;
  Nested nested = nullptr;  // checks inside the value (not called for null)
  Need need = Need::Optional;
};
using Keys = std::vector<Key>;

std::string Names(const Keys& keys) {
  std::string out;
  for (const Key& k : keys) out += std::string(out.empty() ? "" : ", ") + k.name;
  return out.empty() ? "none" : out;
}

// `value` must be an object (the caller has checked). Keys outside `keys`
// are refused unless `open` (the rest belongs to a kind).
void CheckObject(const json& value, const std::string& path, const Keys& keys, bool open, const KindNames& kinds) {
  // The first problem met ends the check. Unknown keys and wrong types are found in this pass and
  // missing keys only after it, so a misspelled required key is reported as unknown, with the
  // known names beside it.
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto k = std::find_if(keys.begin(), keys.end(), [&](const Key& e) { return it.key() == e.name; });
    if (k == keys.end()) {
      if (open) continue;
      Refuse("unknown key \"" + At(path, it.key()) + "\" (known keys: " + Names(keys) + ")");
    }
    // This comes before the nested check, so a nested function may take its table's type for
    // granted. Under Want::Any everything fits, and the nested function has to check the type
    // itself.
    if (!Fits(k->want, it.value())) WrongType(At(path, it.key()), Expected(k->want), it.value());
    // Null gets this far only where the table allows it, as in "room": null, and there is nothing
    // inside it to check.
    if (k->nested && !it.value().is_null()) k->nested(it.value(), At(path, it.key()), kinds);
  }
  for (const Key& k : keys)
    if (k.need == Need::Required && !value.contains(k.name))
      Refuse("missing key \"" + At(path, k.name) + "\" (" + Expected(k.want) + ")");
}

// The element check is a template argument, not a captured value, so that each instance is a plain
// function that fits the `nested` pointer of a table. The caller has already made sure of the
// array, but the elements' types are up to `each`.
template <Nested each>
void EachOf(const json& array, const std::string& path, const KindNames& kinds) {
  for (std::size_t i = 0; i < array.size(); ++i) each(array[i], At(path, i), kinds);
}

void AString(const json& v, const std::string& path, const KindNames&) {
  if (!v.is_string()) WrongType(path, "a string", v);
}
constexpr Nested kStrings = EachOf<AString>;

// ---------------------------------------------------------------- scenarios

void Line(const json& v, const std::string& path, const KindNames& kinds) {
  static const Keys keys = {{"user", Want::String}, {"html", Want::String}};
  // EachOf passes elements of any type, and CheckObject needs an object: asking an iterator over
  // anything else for its key throws the library's exception, not Refused.
  if (!v.is_object()) WrongType(path, "an object", v);
  CheckObject(v, path, keys, false, kinds);
}

void Room(const json& v, const std::string& path, const KindNames& kinds) {
  // The scenario table has already settled that this is an object, so there is no type check here.
  // No key is required, so an empty room object passes.
  static const Keys keys = {{"name", Want::String},
                            {"people", Want::Array, kStrings},
                            {"open", Want::Bool},
                            {"lines", Want::Array, EachOf<Line>}};
  CheckObject(v, path, keys, false, kinds);
}

// A child of a scenario window: a class name, or {class, text, x, y, w, h}.
void Child(const json& v, const std::string& path, const KindNames& kinds) {
  static const Keys keys = {{"class", Want::String}, {"text", Want::String}, {"x", Want::Whole},
                            {"y", Want::Whole},      {"w", Want::Whole},    {"h", Want::Whole}};
  // The short form is complete in itself: the string is the class name and no key is left to
  // check.
  if (v.is_string()) return;
  if (!v.is_object()) WrongType(path, "a class name or an object", v);
  CheckObject(v, path, keys, false, kinds);
}

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += std::string(out.empty() ? "" : ", ") + n;
  return out;
}

// An entry of "windows" (or of "live"'s "own"): a kind's window {"kind":
// name, ...} (the rest is the kind's), or a window the core makes.
void WindowObject(const json& v, const std::string& path, const KindNames& kinds) {
  static const Keys keys = {{"class", Want::String}, {"caption", Want::String},
                            {"top", Want::Bool},     {"children", Want::Array, EachOf<Child>},
                            {"w", Want::Whole},      {"h", Want::Whole}};
  if (!v.is_object()) WrongType(path, "an object", v);
  // "kind" decides who owns the object. With it, just the name is checked and the other keys pass
  // unseen; without it, any key outside the table is refused. The test also guards the const []
  // below, which must not be used for an absent key.
  if (v.contains("kind")) {
    const json& kind = v["kind"];
    if (!kind.is_string()) WrongType(At(path, "kind"), "a string", kind);
    // The narrower list: a kind found only in `kinds.all` may be a top-level key but is refused
    // here.
    const auto& names = kinds.windows;
    if (std::find(names.begin(), names.end(), kind.get<std::string>()) == names.end())
      Refuse("key \"" + At(path, "kind") + "\": no window kind \"" + kind.get<std::string>() +
             "\" (window kinds: " + Listed(names) + ")");
    return;
  }
  CheckObject(v, path, keys, false, kinds);
}

void WindowEntry(const json& v, const std::string& path, const KindNames& kinds) {
  // Comparing with a value that is not a string is simply false, so numbers and objects fall
  // through to the type check, and so does any other string.
  if (v == "welcome" || v == "room") return;  // where those two go in the order
  // WindowObject checks for an object too, but its message would not offer the two words. The
  // entries of "own" under "live" go straight to WindowObject, so the words are refused there.
  if (!v.is_object()) WrongType(path, "\"welcome\", \"room\" or an object", v);
  WindowObject(v, path, kinds);
}

// A window as the spy captured it.
void TreeNode(const json& v, const std::string& path, const KindNames& kinds);
// The table points at TreeNode and TreeNode reads the table, hence the declaration ahead of both.
// Being static inside the function, it is built once, at first use.
const Keys& TreeKeys() {
  static const Keys keys = {{"class", Want::String},  {"caption", Want::String}, {"index", Want::Whole},
                            {"visible", Want::Bool},  {"x", Want::Whole},        {"y", Want::Whole},
                            {"w", Want::Whole},       {"h", Want::Whole},        {"count", Want::Count},
                            {"items", Want::Array, kStrings}, {"children", Want::Array, EachOf<TreeNode>}};
  return keys;
}
// Recurses through "children", with its depth bounded by the nesting check that CheckScenario
// makes first. A tree level costs two levels of JSON, the node and its array: the first node is at
// level 3, so with a limit of 64 at most 31 nodes nest.
void TreeNode(const json& v, const std::string& path, const KindNames& kinds) {
  if (!v.is_object()) WrongType(path, "an object", v);
  CheckObject(v, path, TreeKeys(), false, kinds);
}

// Reaction delays: "live" itself, and a kind's own entry's "live".
const Keys& DelayKeys() {
  static const Keys keys = {{"delayMs", Want::Whole}, {"jitterMs", Want::Whole}};
  return keys;
}
void Delays(const json& v, const std::string& path, const KindNames& kinds) {
  CheckObject(v, path, DelayKeys(), false, kinds);
}
// One of the user's actions: what it waits for and what it does.
void UserAction(const json& v, const std::string& path, const KindNames& kinds) {
  static const Keys keys = {{"on", Want::String},     {"count", Want::Whole},   {"type", Want::String},
                            {"text", Want::String},   {"sel", Want::Array},     {"openIm", Want::String},
                            {"room", Want::String},   {"reenter", Want::String}};
  if (!v.is_object()) WrongType(path, "an object", v);
  CheckObject(v, path, keys, false, kinds);
}
void Live(const json& v, const std::string& path, const KindNames& kinds) {
  static const Keys keys = {{"delayMs", Want::Whole}, {"jitterMs", Want::Whole}, {"seed", Want::Whole},
                            {"own", Want::Array, EachOf<WindowObject>}, {"user", Want::Array, EachOf<UserAction>}};
  CheckObject(v, path, keys, false, kinds);
}

// A kind's entry is the kind's, but for its "live" object, which the core reads.
void KindEntry(const json& v, const std::string& path, const KindNames& kinds) {
  // An entry or a "live" of another type passes untouched, but once "live" is an object, a key
  // other than the two delays is refused.
  if (v.is_object() && v.contains("live") && v["live"].is_object()) Delays(v["live"], At(path, "live"), kinds);
}

// The keys the core reads at the top of a scenario.
const Keys& ScenarioKeys() {
  // Used twice by CheckScenario: to tell the core's keys from the kinds', and to check their
  // values. None is required, so {} is a valid scenario.
  static const Keys keys = {
      {"user", Want::StringOrNull},
      {"welcome", Want::Bool},
      {"caption", Want::String},
      {"visible", Want::Bool},
      {"frame", Want::Bool},
      {"room", Want::ObjectOrNull, Room},
      {"windows", Want::Array, EachOf<WindowEntry>},
      {"faults", Want::Object, KindEntry},  // the faults' own entry
      {"live", Want::Object, Live},
      {"tree", Want::Array, EachOf<TreeNode>},
  };
  return keys;
}

// ---------------------------------------------------------------- commands

void Scenario(const json& v, const std::string&, const KindNames& kinds) { CheckScenario(v, kinds); }

// Log filter values the log compares other than by equality.
void MessageNames(const json& v, const std::string& path, const KindNames&) {
  // Whole numbers and strings may be mixed in one list, and an empty list passes. The table says
  // Want::Any, so this is the only type check the value gets.
  const auto fits = [](const json& m) { return m.is_string() || WholeIn(m, LLONG_MIN, LLONG_MAX); };
  const bool ok = v.is_array() ? std::all_of(v.begin(), v.end(), fits) : fits(v);
  if (!ok) WrongType(path, "a message name or number, or a list of them", v);
}
void EventNames(const json& v, const std::string& path, const KindNames&) {
  const bool ok = v.is_array() ? std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); })
                               : v.is_string();
  if (!ok) WrongType(path, "an event name or a list of them", v);
}
void Filter(const json& v, const std::string& path, const KindNames& kinds) {
  static const Keys keys = {{"since", Want::Whole64},
                            {"class", Want::String},
                            {"msg", Want::Any, MessageNames},
                            {"event", Want::Any, EventNames}};
  CheckObject(v, path, keys, true, kinds);  // any other field is compared by equality
}

struct Command {
  const char* name;
  Keys keys;
  // Runs after the table has passed, so it can read values without checking their types again.
  void (*rule)(const json& request) = nullptr;  // what the keys' table cannot say
};

void RoomNeedsAName(const json& r) {
  // An absent "open" counts as true: {} and {"open": true} are refused, while {"open": false} and
  // any request with a name pass.
  if (!r.contains("name") && r.value("open", true) != false)
    Refuse("missing key \"name\" (a string; or \"open\": false to close the room)");
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"ping", {}},
      {"setup", {{"scenario", Want::Object, Scenario}}},
      {"log", {{"filter", Want::Object, Filter}, {"count", Want::Count}}},
      {"clear", {}},
      {"transcript", {{"from", Want::Count}, {"count", Want::Count}}},
      {"windows", {}},
      {"state", {}},
      {"say", {{"user", Want::String, nullptr, Need::Required}, {"html", Want::String, nullptr, Need::Required}}},
      {"room", {{"name", Want::String}, {"people", Want::Array, kStrings}, {"open", Want::Bool}}, RoomNeedsAName},
      {"box",
       {{"text", Want::String, nullptr, Need::Required},
        {"yesNo", Want::Bool},
        {"presses", Want::Count},
        {"delayMs", Want::Count}}},
      {"quit", {}},
      {"faults.hang", {{"ms", Want::Count}}},
      {"faults.unhang", {}},
      {"faults.state", {}},
  };
  return commands;
}

// Counts the nesting while the text is parsed and stops the parse at the
// first level beyond the limit, before anything is built.
class NestingLimit : public nlohmann::json_sax<json> {
 public:
  bool tooDeep = false;
  std::string error;

  // For the parser, true means go on and false means stop; scalars never change the depth.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return Enter(); }
  bool end_object() override { return Leave(); }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_array() override { return Leave(); }
  // Called for bad syntax, not when Enter stops the parse, so `error` stays empty for text that is
  // too deep.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

 private:
  int depth_ = 0;
  bool Enter() {
    // With a limit of 64 the 64th open bracket passes and the 65th stops the parse. Since nothing
    // is entered after that, `tooDeep` is not overwritten.
    tooDeep = ++depth_ > kMaxNesting;
    return !tooDeep;
  }
  bool Leave() {
    --depth_;
    return true;
  }
};

}  // namespace

json ParseLimited(std::string_view text, std::string_view what) {
  const std::string name(what);
  // Tested before any of the text is read; exactly 2097152 bytes still pass.
  if (text.size() > kMaxRequestBytes)
    Refuse(name + " is " + std::to_string(text.size()) + " bytes, more than the " + std::to_string(kMaxRequestBytes) +
           " the sim takes");
  NestingLimit limit;
  const bool parsed = json::sax_parse(text, &limit);
  // Must come before the test of `parsed`, which is false here too but would give "not JSON" with
  // no reason after it.
  if (limit.tooDeep) Refuse(name + " nests deeper than " + std::to_string(kMaxNesting) + " levels, the most the sim takes");
  if (!parsed) Refuse(name + " is not JSON: " + limit.error);
  // The second pass builds the value, from text the first has shown to be valid and shallow
  // enough.
  return json::parse(text);
}

// Keeps its own stack of values still to visit, so depth costs heap and not call stack. For
// [[1],2] the outer array gives 1, the inner one 2, and the scalars are skipped: the result is 2.
int NestingOf(const json& value) {
  int deepest = 0;
  std::vector<std::pair<const json*, int>> todo{{&value, 0}};
  while (!todo.empty()) {
    // A copy, as pop_back destroys the entry and the pushes below may move the others.
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const json& e : *v) todo.push_back({&e, depth + 1});
  }
  return deepest;
}

void CheckScenario(const json& s, const KindNames& kinds) {
  if (!s.is_object()) Refuse(std::string("the scenario: expected an object, got ") + s.type_name());
  // Has to precede the key checks, which recurse. Depth is counted from the scenario itself, so
  // the object of a setup request around it does not add a level.
  if (NestingOf(s) > kMaxNesting)
    Refuse("the scenario nests deeper than " + std::to_string(kMaxNesting) + " levels, the most the sim takes");
  const Keys& keys = ScenarioKeys();
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& key = it.key();
    const bool core = std::any_of(keys.begin(), keys.end(), [&](const Key& k) { return key == k.name; });
    const bool kind = std::find(kinds.all.begin(), kinds.all.end(), key) != kinds.all.end();
    // A name that is both the core's and a kind's is treated as the core's. Only a name that is
    // neither is refused, with both lists in the message.
    if (!core && kind) KindEntry(it.value(), key, kinds);
    else if (!core) Refuse("unknown key \"" + key + "\" (known keys: " + Names(keys) + ", " + Listed(kinds.all) + ")");
  }
  // It has to be open, or the kinds' keys accepted by the loop would be refused as unknown.
  CheckObject(s, "", keys, true, kinds);  // the kinds' keys were checked above
}

void CheckRequest(const json& r, const KindNames& kinds) {
  if (!r.is_object()) Refuse(std::string("a request: expected an object, got ") + r.type_name());
  if (!r.contains("cmd")) Refuse("missing key \"cmd\" (a string, the command's name)");
  if (!r["cmd"].is_string()) WrongType("cmd", "a string", r["cmd"]);
  const std::string& name = r["cmd"].get_ref<const std::string&>();
  const auto& commands = Commands();
  auto c = std::find_if(commands.begin(), commands.end(), [&](const Command& e) { return name == e.name; });
  // Any name outside the table leaves here, a misspelled one included, so returning normally does
  // not prove that the command exists.
  if (c == commands.end()) return;  // a kind's command: the kind checks its keys
  try {
    // A copy, since the table is shared by all requests and "cmd" is added for this check alone;
    // without it "cmd" itself would be an unknown key.
    Keys keys = c->keys;
    keys.push_back({"cmd", Want::String});
    CheckObject(r, "", keys, false, kinds);
    if (c->rule) c->rule(r);
  } catch (const Refused& e) {
    // Puts the command in front, as in: room: missing key "name". Paths inside a setup's scenario
    // start at the scenario, so a bad seed reads: setup: key "live.seed": expected a whole number.
    // Refusals about "cmd" itself are thrown earlier and have no prefix.
    throw Refused(name + ": " + e.what());
  }
}

}  // namespace corvix::sim
