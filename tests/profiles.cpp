// The client profiles of the automation tests (tests/profiles.h), compiled
// once for every test program: their scenarios and checks are JSON-heavy.
#include "tests/profiles.h"

namespace corvix::testing {

// Supplies the client settings the tests run over, merges the ones in force into a scenario, and
// checks that the user's windows leave a test as they entered it. The current profile is one
// pointer shared by the whole test program, and Live() reads it when called, so
// SetCurrentProfile() has to come first. UserWindows works as a pair of calls: Snap() stores the
// window tree, and Check() compares a fresh one with it.
json UserWindowEntries() {
  return json::array({
      {{"kind", "im"}, {"draftTo", "BestFriend"}, {"text", "see you at eight?"}},
      {{"kind", "member"}, {"name", "Alice"}},
      {{"kind", "profile"}, {"name", "Alice"}, {"text", "Name: Alice\r\nHobbies: sailing"}},
      {{"top", true},
       {"class", "_AOL_Modal"},
       {"caption", "Reminder"},
       {"children", {{{"class", "_AOL_Static"}, {"text", "Back up your files"}}, {{"class", "_AOL_Icon"}, {"text", "OK"}}}}},
      {{"kind", "error"}, {"entries", {{{"name", "OldFriend"}, {"reason", "Not a known member"}}}}},
      {{"kind", "mailwrite"}, {"to", "Mom"}, {"subject", "Sunday"}, {"text", "Dinner at six, unsent"}},
      {{"kind", "mailread"}, {"from", "Dad"}, {"subject", "Photos"}, {"text", "The ones from the lake"}},
      {{"kind", "box"}, {"text", "Your download is complete."}},
  });
}

const std::vector<ClientProfile>& Profiles() {
  static const std::vector<ClientProfile> table = {
      {"Instant", json::object(), false, false},
      {"Slow", {{"delayMs", 10}, {"jitterMs", 40}, {"seed", 7}}, true, false},
      {"UserWindowsOpen", {{"delayMs", 5}, {"jitterMs", 30}, {"seed", 11}, {"own", UserWindowEntries()}}, true, true},
  };
  return table;
}

namespace {
const ClientProfile* current = nullptr;
}  // namespace

const ClientProfile& CurrentProfile() { return current ? *current : Profiles().front(); }

// Keeps the pointer, not a copy, so the profile has to outlive its time as the current one.
void SetCurrentProfile(const ClientProfile* profile) { current = profile; }

json Live(json scenario) {
  if (!scenario.is_object()) scenario = json::object();
  json live = CurrentProfile().live;
  if (scenario.contains("live"))
    for (const auto& [key, value] : scenario["live"].items()) {
      // Other keys replace the profile's value, but "own" is appended to: one scenario window
      // behind the profile's eight makes nine.
      if (key != "own") {
        live[key] = value;
        continue;
      }
      if (!live.contains("own")) live["own"] = json::array();
      for (const json& e : value) live["own"].push_back(e);
    }
  if (!live.empty()) scenario["live"] = live;
  return scenario;
}

json WithoutIndexes(json tree) {
  if (tree.is_array()) {
    for (json& t : tree) t = WithoutIndexes(t);
  } else if (tree.is_object()) {
    tree.erase("index");
    if (tree.contains("children")) tree["children"] = WithoutIndexes(tree["children"]);
  }
  return tree;
}

void UserWindows::Snap(sim::Client& client) {
  before_ = WithoutIndexes(client.Command("live.own")["windows"]);
  // client_ is left unset here, so with nothing to guard Check() returns at once.
  if (before_.empty()) return;
  client_ = &client;
  for (const json& w : before_) EXPECT_TRUE(w.is_object()) << "one of the user's windows did not open";
}

void UserWindows::Check() {
  if (client_ == nullptr) return;
  sim::Client* client = client_;
  // Cleared before the comparison, so one snapshot is checked once: the destructor's Check() after
  // TearDown()'s does nothing.
  client_ = nullptr;
  const json now = client->Command("live.own");
  EXPECT_EQ(now["touched"], json::array()) << "messages beyond reads reached the user's windows";
  EXPECT_EQ(WithoutIndexes(now["windows"]), before_) << "the user's windows changed or closed";
}

std::string ProfileName(const ::testing::TestParamInfo<ClientProfile>& info) { return info.param.name; }

}  // namespace corvix::testing
