// The mailbox's items the benchmarks under Wine give the simulated client:
// a tenth of them later repeats of earlier ones.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "sim/client.h"

namespace corvix::bench {

// N mailbox items ("date\tsender\tsubject"), a tenth of them repeats of
// earlier ones; the same seed gives the same items.
inline sim::json MailItems(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> items;
  const char* senders[] = {"Ann", "Bob", "Carl", "Dee", "Eve", "Finn", "Gus", "Hal"};
  for (int k = 0; k < n; ++k) {
    if (k > 0 && static_cast<int>(rng() % 10) == 0) {
      items.push_back(items[rng() % items.size()]);
    } else {
      items.push_back("12/0" + std::to_string(1 + k % 9) + "/99\t" + senders[rng() % 8] + "\tSubject number " +
                      std::to_string(k));
    }
  }
  return sim::json(items);
}

}  // namespace corvix::bench
