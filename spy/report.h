// The lookup report: first the verdict (whether Corvix Idle can post here
// and, if not, the one thing to do), then for each window Corvix looks up
// what it finds on the running client, or why it finds nothing, one line
// each.
#pragma once

#include <string>
#include <vector>

#include "aol/check.h"
#include "spy/tree.h"

namespace corvix::spy {

// What one lookup found.
enum class Seen {
  Found,       // the window is there
  NotOpen,     // a window that is open only while the user uses it (mailbox, IMs, ...)
  None,        // a window Corvix needs is not there
  Faulty,      // found, but not as Corvix needs it
  PassedOver,  // a window looked at on the way, and why it was not taken
};

struct Lookup {
  std::string what;     // "chat room", UTF-8
  Seen seen = Seen::Found;
  std::string finding;  // the rest of its line, UTF-8
  std::string Line() const { return what + ": " + finding; }
};

struct Report {
  aol::ClientCheck check;
  std::vector<Lookup> lookups;
  // The report as printed: the verdict's headline, its notes, a blank line
  // and one line per lookup.
  std::vector<std::string> Lines() const;
  // {"verdict": {...}, "lookups": [{"what", "seen", "finding"}, ...]}
  json ToJson() const;
};

// Runs the client check, then asks the automation's own finders for each
// answer and walks the client's windows by the same rules to tell why the
// windows before the answer (or all of them, when there is none) were
// passed over.
Report LookupReport();

}  // namespace corvix::spy
