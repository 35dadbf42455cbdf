// What the benchmarks under Wine share: the median of timings (the
// mailbox's items of the simulated client: mail_items.h).
#pragma once

#include <algorithm>
#include <vector>

namespace corvix::bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace corvix::bench
