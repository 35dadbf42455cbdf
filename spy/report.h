// The lookup report: for each window Corvix looks up, what it finds on the
// running client, or why it finds nothing, one line each.
#pragma once

#include <string>
#include <vector>

namespace corvix::spy {

struct Report {
  bool clientFound = false;
  std::vector<std::string> lines;  // "what: finding", UTF-8
};

// Asks the automation's own finders for each answer, and walks the client's
// windows by the same rules to tell why the windows before the answer (or
// all of them, when there is none) were passed over.
Report LookupReport();

}  // namespace corvix::spy
