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
json UserWindowEntries();

// The three profiles, in order.
const std::vector<ClientProfile>& Profiles();

// The profile of the running test; the instant client outside a profile loop.
const ClientProfile& CurrentProfile();
// Makes `profile` the current one (nullptr: none).
void SetCurrentProfile(const ClientProfile* profile);

// The scenario as the current profile plays it: the profile's "live" entry,
// with the scenario's own "live" keys over it and its user's windows added
// behind the profile's.
json Live(json scenario);

// A window tree without the positions among siblings (windows the client
// opens meanwhile move the user's ones down the list, which is no change).
json WithoutIndexes(json tree);

// The user's windows as they were right after a setup, and the check that
// they are still so and that nothing but reads reached them.
class UserWindows {
 public:
  void Snap(sim::Client& client);
  void Check();
  ~UserWindows() { Check(); }

 private:
  sim::Client* client_ = nullptr;
  json before_;
};

// A test run once per client profile.
class Profiled : public ::testing::TestWithParam<ClientProfile> {
 protected:
  void SetUp() override { SetCurrentProfile(&GetParam()); }
  void TearDown() override {
    user_.Check();
    SetCurrentProfile(nullptr);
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

std::string ProfileName(const ::testing::TestParamInfo<ClientProfile>& info);

}  // namespace corvix::testing

#define CORVIX_PROFILES(Fixture)                                                                      \
  INSTANTIATE_TEST_SUITE_P(Clients, Fixture, ::testing::ValuesIn(::corvix::testing::Profiles()), \
                           ::corvix::testing::ProfileName)
