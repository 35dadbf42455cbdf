// The client profiles the automation tests run over: the simulated client
// answering at once; slow (every reaction comes after a jittered delay of
// tens of milliseconds); and slow with the user's own windows open, one of
// every kind the operations look for (an unsent instant message to a
// friend, an unsent mail, a mail being read, an old "America Online" box,
// another member's window, a profile, an unrelated modal, an old "Error"
// window). Each operation must give the
// same result in every profile and leave the user's windows alone: no
// message but reads reaches them, and they are still open and unchanged.
//
// A fixture takes part by deriving from Profiled (a value-parameterised
// test), giving every scenario to Live() and checking with UserWindows:
//   class ImTest : public corvix::testing::Profiled { ... };
//   TEST_P(ImTest, ...) { ... }
//   CORVIX_PROFILES(ImTest);
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/client.h"

namespace corvix::testing {

using sim::json;

struct ClientProfile {
  std::string name;
  json live;          // the scenario's "live" entry
  bool slow = false;  // reactions come late
  bool own = false;   // the user's windows are open
};

// The user's windows of the last profile: opened before the scenario's own.
inline json UserWindowEntries() {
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

inline const std::vector<ClientProfile>& Profiles() {
  static const std::vector<ClientProfile> table = {
      {"Instant", json::object(), false, false},
      {"Slow", {{"delayMs", 10}, {"jitterMs", 40}, {"seed", 7}}, true, false},
      {"UserWindowsOpen", {{"delayMs", 5}, {"jitterMs", 30}, {"seed", 11}, {"own", UserWindowEntries()}}, true, true},
  };
  return table;
}

inline const ClientProfile*& CurrentProfileSlot() {
  static const ClientProfile* current = nullptr;
  return current;
}
// The profile of the running test; the instant client outside a profile loop.
inline const ClientProfile& CurrentProfile() {
  return CurrentProfileSlot() ? *CurrentProfileSlot() : Profiles().front();
}

// The scenario as the current profile plays it: the profile's "live" entry,
// with the scenario's own "live" keys over it and its user's windows added
// behind the profile's.
inline json Live(json scenario) {
  if (!scenario.is_object()) scenario = json::object();
  json live = CurrentProfile().live;
  if (scenario.contains("live"))
    for (const auto& [key, value] : scenario["live"].items()) {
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

// A window tree without the positions among siblings (windows the client
// opens meanwhile move the user's ones down the list, which is no change).
inline json WithoutIndexes(json tree) {
  if (tree.is_array()) {
    for (json& t : tree) t = WithoutIndexes(t);
  } else if (tree.is_object()) {
    tree.erase("index");
    if (tree.contains("children")) tree["children"] = WithoutIndexes(tree["children"]);
  }
  return tree;
}

// The user's windows as they were right after a setup, and the check that
// they are still so and that nothing but reads reached them.
class UserWindows {
 public:
  void Snap(sim::Client& client) {
    before_ = WithoutIndexes(client.Command("live.own")["windows"]);
    if (before_.empty()) return;
    client_ = &client;
    for (const json& w : before_) EXPECT_TRUE(w.is_object()) << "one of the user's windows did not open";
  }
  void Check() {
    if (client_ == nullptr) return;
    sim::Client* client = client_;
    client_ = nullptr;
    const json now = client->Command("live.own");
    EXPECT_EQ(now["touched"], json::array()) << "messages beyond reads reached the user's windows";
    EXPECT_EQ(WithoutIndexes(now["windows"]), before_) << "the user's windows changed or closed";
  }
  ~UserWindows() { Check(); }

 private:
  sim::Client* client_ = nullptr;
  json before_;
};

// A test run once per client profile.
class Profiled : public ::testing::TestWithParam<ClientProfile> {
 protected:
  void SetUp() override { CurrentProfileSlot() = &GetParam(); }
  void TearDown() override {
    user_.Check();
    CurrentProfileSlot() = nullptr;
  }
  const ClientProfile& Profile() const { return GetParam(); }
  // Sets up the scenario as the profile plays it and notes the user's
  // windows (after checking those of the last setup).
  void SetupLive(sim::Client& client, const json& scenario) {
    user_.Check();
    client.Setup(Live(scenario));
    client.ClearLog();
    user_.Snap(client);
  }
  void CheckUserWindows() { user_.Check(); }
  // Skips a case whose subject is the user's windows themselves (a finder
  // that by its definition takes the first window of a kind).
  bool SkipWithUserWindows() const { return GetParam().own; }
  // A case with nothing for a slow client to reorder (reads, or waits for
  // what never comes) runs in the other profiles only.
  bool SkipWhenOnlySlow() const { return GetParam().slow && !GetParam().own; }

  UserWindows user_;
};

inline std::string ProfileName(const ::testing::TestParamInfo<ClientProfile>& info) { return info.param.name; }

}  // namespace corvix::testing

#define CORVIX_PROFILES(Fixture)                                                                      \
  INSTANTIATE_TEST_SUITE_P(Clients, Fixture, ::testing::ValuesIn(::corvix::testing::Profiles()), \
                           ::corvix::testing::ProfileName)
