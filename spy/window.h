// The lookup report in a window, for a spy started without a console of its
// own (double-clicked), whose console would vanish with the report.
#pragma once

#include <functional>
#include <string>

namespace corvix::spy {

// One run of the report: its text (UTF-8, lines ended by "\n") and the exit
// status it gives.
struct ReportRun {
  std::string text;
  int status = 0;
};

// Whether the spy was started without a console of its own to show the
// report in: no console at all, or a console window that holds this process
// alone (a double click opened it). Output written to a file or a pipe is
// read by the caller, so then never.
bool StartedWithoutConsole();

// Shows `run`'s report in a read-only, copyable text box with Refresh (runs
// it again), Save... (to a file the user chooses) and Close (also Esc) until
// the user closes the window; gives the status of the last report shown.
int ShowReportWindow(const std::function<ReportRun()>& run);

}  // namespace corvix::spy
