// CorvixSpy end to end: the program runs as its own process against the
// simulated client (another process), as a user runs it, and the tests read
// what it prints, what it writes and what the client received from it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aol/core.h"
#include "aol/im.h"
#include "aol/mailbox.h"
#include "aol/mailsend.h"
#include "aol/model.h"
#include "aol/people.h"
#include "platform/platform.h"
#include "tests/helpers.h"
#include "tests/profiles.h"
#include "sim/client.h"
#include "spy/tree.h"
#include "text/utf.h"

namespace {

using corvix::sim::json;
using corvix::sim::Sim;
namespace aol = corvix::aol;
namespace platform = corvix::platform;

// Gives the folder of the running test program with its trailing separator, so callers append a
// file name directly. For C:\b\spy_test.exe the last separator is at index 4 and the resize to 5
// leaves C:\b\. A path with no separator gives an empty string, since npos + 1 wraps to 0.
std::wstring BinDir() {
  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  dir.resize(dir.find_last_of(L"\\/") + 1);
  return dir;
}

// What one run of the spy left behind. The code starts at a value that none of the tests expect,
// so a run that could not be started also fails the status checks of its caller.
struct SpyRun {
  DWORD code = 0xFFFFFFFF;
  std::string out, err;
  double seconds = 0;
  // Splits the standard output at line feeds and drops one carriage return from the end of each
  // line, so "a\r\nb\r\n" gives "a" and "b". A line feed at the very end adds no empty line, while
  // empty lines in between are kept.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
};

// Runs CorvixSpy.exe with `args` and collects its standard output; a spy
// that has not ended within the bound is stopped and the test fails.
// Runs the spy and reads what it writes; a run that has not ended within
// `limit` seconds is stopped and fails.
SpyRun Spy(const std::wstring& args, double limit = 30.0) {
  SpyRun r;
  // The TRUE makes all four pipe ends inheritable, which the child needs for its write ends. The
  // two SetHandleInformation calls below take it back from the read ends, which stay with the
  // test.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0) || !CreatePipe(&errRead, &errWrite, &sa, 0)) {
    ADD_FAILURE() << "no pipe";
    return r;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  const std::wstring exe = BinDir() + L"CorvixSpy.exe";
  // The program path is quoted because the folder may contain spaces. The arguments follow as
  // given, so one with a space in it must bring its own quotes.
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Without this flag the handles set below would be ignored; it also needs the TRUE for handle
  // inheritance in the CreateProcessW call.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = errWrite;
  si.hStdInput = nullptr;
  PROCESS_INFORMATION pi{};
  const double start = platform::Monotonic();
  // CreateProcessW may write into the command line it is given, hence the modifiable buffer from
  // cmd.data(). The null current directory makes the spy share the folder of the test, so relative
  // file names mean the same file to both.
  const BOOL started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The test must give up its own copies of the write ends. While one stays open the pipe does not
  // break when the spy exits, and the loop below would wait until the limit on every run.
  CloseHandle(writeEnd);
  CloseHandle(errWrite);
  if (!started) {
    CloseHandle(readEnd);
    CloseHandle(errRead);
    ADD_FAILURE() << "cannot start CorvixSpy.exe";
    return r;
  }
  CloseHandle(pi.hThread);
  const double end = platform::Monotonic() + limit;
  char buf[4096];
  // Reads both pipes in turn, so that the spy cannot block on a full error pipe while the test
  // waits for standard output, or the other way round. Each pipe is peeked first because ReadFile
  // on an empty pipe would block and the time limit would not be looked at. A turn that reads
  // something starts over at once; the limit and the short wait come in when both pipes are empty.
  for (;;) {
    DWORD avail = 0, got = 0;
    if (PeekNamedPipe(errRead, nullptr, 0, nullptr, &avail, nullptr) && avail > 0 &&
        ReadFile(errRead, buf, sizeof buf, &got, nullptr) && got > 0) {
      r.err.append(buf, got);
      continue;
    }
    // The peek succeeds as long as a write end is open or unread bytes remain, and fails once the
    // pipe is both closed and drained. So leaving the loop on a failed peek loses no output.
    const bool open = PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr) != 0;
    if (open && avail > 0 && ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) {
      r.out.append(buf, got);
      continue;
    }
    if (!open) break;  // the spy has ended and its output is read
    if (platform::Monotonic() > end) {
      ADD_FAILURE() << "CorvixSpy.exe did not end";
      // The status given here ends up in the returned code. It differs from the 0, 1 and 3 that
      // the tests expect, so a stopped run cannot pass for a finished one.
      TerminateProcess(pi.hProcess, 99);
      break;
    }
    // Pauses up to 5 ms between polls but returns at once when the spy ends, so short runs are not
    // held up.
    WaitForSingleObject(pi.hProcess, 5);
  }
  // The output pipe can close a moment before the process is gone. Without this wait
  // GetExitCodeProcess could answer STILL_ACTIVE (259) instead of the real status.
  WaitForSingleObject(pi.hProcess, 5000);
  r.seconds = platform::Monotonic() - start;
  // The main loop ends when standard output closes, so error text written after its last look at
  // the other pipe may still be waiting there. This picks it up before the handles are closed.
  for (DWORD avail = 0, got = 0; PeekNamedPipe(errRead, nullptr, 0, nullptr, &avail, nullptr) && avail > 0 &&
                                 ReadFile(errRead, buf, sizeof buf, &got, nullptr) && got > 0;)
    r.err.append(buf, got);
  GetExitCodeProcess(pi.hProcess, &r.code);
  CloseHandle(pi.hProcess);
  CloseHandle(readEnd);
  CloseHandle(errRead);
  if (!r.err.empty()) std::fprintf(stderr, "%s", r.err.c_str());  // as the spy showed it
  return r;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

using corvix::testing::U8;

// ---------------------------------------------------------------- the lookup report

struct ReportCase {
  const char* name;
  // Handed to Sim::Setup as it stands; an empty object asks for the default client.
  json scenario;
  std::vector<std::string> lines;  // each must be in the report, in this order
  // Expected exit status: 0 when a client is found, whatever the lookups miss, and 1 when there is
  // no client.
  DWORD code = 0;
};

TEST(SpyReport, SaysWhatEachLookupFindsAndWhyOthersWerePassedOver) {
  const std::string input = "input line: RICHCNTL #2 of \"Lobby\" (chat lines are typed into it)";
  const ReportCase cases[] = {
      {"default client",
       json::object(),
       {"MDI client: MDIClient, 2 AOL Child windows", "chat room: AOL Child #1 \"Lobby\"", input,
        "people list: _AOL_Listbox #1 of \"Lobby\", 4 entries; names: 4 of 4 read",
        "keyword box: AOL Frame25 > AOL Toolbar > _AOL_Toolbar > _AOL_Combobox > Edit",
        "signed-on name: \"Zarmo\" from AOL Child #2 \"Welcome, Zarmo!\""}},
      {"decoy rooms, each lacking one class, and misplaced welcomes",
       {{"windows",
         {"welcome", "room",
          {{"caption", "No Rich"}, {"children", {"_AOL_Listbox", "_AOL_Icon", "_AOL_Static"}}},
          {{"caption", "No List"}, {"children", {"RICHCNTL", "RICHCNTL", "_AOL_Icon", "_AOL_Static"}}},
          {{"caption", "No Icon"}, {"children", {"RICHCNTL", "_AOL_Listbox", "_AOL_Static"}}},
          {{"caption", "No Static"}, {"children", {"RICHCNTL", "_AOL_Listbox", "_AOL_Icon"}}},
          {{"caption", "Hi Welcome, Bob!"}, {"children", json::array()}},
          {{"caption", "welcome, Eve!"}, {"children", json::array()}}}}},
       {"chat room: passed over AOL Child #1 \"welcome, Eve!\": it has no RICHCNTL, _AOL_Listbox, _AOL_Icon, _AOL_Static",
        "chat room: passed over AOL Child #2 \"Hi Welcome, Bob!\": it has no RICHCNTL, _AOL_Listbox, _AOL_Icon, _AOL_Static",
        "chat room: passed over AOL Child #3 \"No Static\": it has no _AOL_Static",
        "chat room: passed over AOL Child #4 \"No Icon\": it has no _AOL_Icon",
        "chat room: passed over AOL Child #5 \"No List\": it has no _AOL_Listbox",
        "chat room: passed over AOL Child #6 \"No Rich\": it has no RICHCNTL",
        "chat room: AOL Child #7 \"Lobby\"", input,
        "signed-on name: passed over AOL Child #1 \"welcome, Eve!\": it begins with \"welcome, \", not \"Welcome, \" (letter case counts)",
        "signed-on name: passed over AOL Child #2 \"Hi Welcome, Bob!\": \"Welcome, \" stands at character 4, not at the start",
        "signed-on name: \"Zarmo\" from AOL Child #8 \"Welcome, Zarmo!\""}},
      {"a room with one RICHCNTL, signed off",
       {{"user", ""},
        {"room", nullptr},
        {"windows", {{{"caption", "Half Room"}, {"children", {"RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"}}}}}},
       {"chat room: AOL Child #1 \"Half Room\"",
        "input line: none: \"Half Room\" has one RICHCNTL; chat lines go into the second",
        "people list: _AOL_Listbox #1 of \"Half Room\", 0 entries",
        "signed-on name: none: no AOL Child caption begins with \"Welcome, \" (the welcome window is open while signed on)"},
       1},
      {"no room, instant messages by the place of their caption",
       {{"room", nullptr},
        {"windows",
         {{{"caption", "abcInstant Message"}, {"children", {"RICHCNTL"}}},
          {{"caption", ">instant message"}, {"children", {"RICHCNTL"}}},
          {{"caption", "->Instant Message From: Bob"}, {"children", {"RICHCNTL"}}},
          {{"caption", "Later Instant Message"}, {"children", {"RICHCNTL"}}}}}},
       {"chat room: none: no AOL Child has a RICHCNTL, an _AOL_Listbox, an _AOL_Icon and an _AOL_Static child",
        "input line: none: no chat room", "people list: none: no chat room",
        "received IM: passed over AOL Child #1 \"Later Instant Message\": \"Instant Message\" stands at character 7, not at 1, 2 or 3",
        "received IM: AOL Child #2 \"->Instant Message From: Bob\", conversation found"},
       1},
      {"mail lists",
       {{"windows",
         {{{"kind", "savedmail"}, {"items", {"1/2\tBob\tHi"}}},
          {{"kind", "mailbox"}, {"pages", {{"1/1\tAl\tA", "1/1\tBo\tB"}, json::array(), {"1/3\tCy\tC"}}}}}}},
       {"mailbox: AOL Child #1 \"Online Mailbox\", page 1: 2 items, page 2: 0 items, page 3: 1 item, removal icon (_AOL_Icon #7) found",
        "saved mail: AOL Child #2 \"Incoming/Saved Mail\", 1 item, removal icon (_AOL_Icon #4) found"}},
      {"mail, error and member windows",
       {{"room", nullptr},
        {"welcome", false},
        {"windows",
         {{{"kind", "mailread"}, {"from", "Al"}, {"subject", "Hi"}, {"text", "hello"}},
          {{"kind", "error"}, {"entries", {{{"name", "bob"}, {"reason", "gone"}}, {{"name", "cy"}, {"reason", "gone"}}}}},
          {{"caption", "Bob"}, {"children", {"_AOL_Static", "_AOL_Glyph", "_AOL_Checkbox", "_AOL_Icon", "_AOL_Icon"}}},
          {{"kind", "mailwrite"}, {"to", "Al"}, {"subject", "Re: Hi"}, {"text", "x"}}}}},
       {"chat room: passed over AOL Child #1 \"Write Mail\": it has no _AOL_Listbox",
        "chat room: passed over AOL Child #2 \"Bob\": it has no RICHCNTL, _AOL_Listbox",
        "mail being written: AOL Child #1 \"Write Mail\"", "mail being read: AOL Child #4 \"Hi\"",
        "error list: AOL Child #3 \"Error\", 2 names", "member window: AOL Child #2 \"Bob\""},
       1},
      {"no client",
       {{"frame", false}},
       {"client: not found: no top-level window of class AOL Frame25 is open; start America Online or CorvixSim, the "
        "simulated client (Corvix finds it by this class alone)"},
       1},
  };
  Sim sim;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Setup(c.scenario);
    const SpyRun r = Spy(L"");
    EXPECT_EQ(r.code, c.code);
    const auto lines = r.Lines();
    auto at = lines.begin();
    for (const auto& want : c.lines) {
      auto found = std::find(at, lines.end(), want);
      EXPECT_NE(found, lines.end()) << "missing, or out of order: " << want << "\nin:\n" << Join(lines);
      if (found != lines.end()) at = found + 1;
    }
    if (c.code != 0) {
      EXPECT_EQ(Spy(L"--json").code, c.code) << "the JSON holds the same verdict";
    }
  }
}

TEST(SpyReport, OnlyReadsTheClient) {
  Sim sim({{"windows", {{{"kind", "mailbox"}, {"pages", {{"1/1\tAl\tA"}, json::array(), json::array()}}}}}});
  sim.Command("box", {{"text", "You have new mail"}});
  sim.ClearLog();
  for (const wchar_t* args : {L"", L"--tree", L"--json", L"--scenario spy_reads.json"}) EXPECT_EQ(Spy(args).code, 0u) << args;
  DeleteFileA("spy_reads.json");
  // LB_GETITEMDATA: the people list's names are read as the people list operations read them.
  const std::set<std::string> reads = {"WM_GETTEXT", "WM_GETTEXTLENGTH", "LB_GETCOUNT", "LB_GETTEXTLEN", "LB_GETTEXT",
                                       "LB_GETITEMDATA"};
  std::set<std::string> received;
  for (const json& e : sim.Messages()) received.insert(e.value("msg", ""));
  for (const auto& m : received) EXPECT_TRUE(reads.count(m)) << "the spy sent " << m;
  EXPECT_TRUE(received.count("WM_GETTEXT") && received.count("LB_GETCOUNT"));
  EXPECT_TRUE(sim.Events().empty()) << sim.Events().dump();
}

// ---------------------------------------------------------------- the verdict

constexpr char kCanPostInLobby[] =
    "Corvix Idle can post here: into the chat room \"Lobby\" of the simulated client (CorvixSim counts as a client).";
constexpr char kNamesUnreadable[] = "The names of the people in the room cannot be read";

struct VerdictCase {
  const char* name;
  json scenario;
  const char* headline;  // the report's first line
  const char* verdict;   // as --json names it
  DWORD code;
  bool namesUnreadable = false;
};

// Once per client profile: the user's own windows open change nothing of it.
class SpyVerdict : public corvix::testing::Profiled {
 protected:
  Sim sim;  // outlives the check of the user's windows
};

TEST_P(SpyVerdict, TheFirstLineSaysWhetherCorvixIdleCanPostAndTheOneThingToDo) {
  if (SkipWhenOnlySlow()) GTEST_SKIP() << "nothing of it is slow";
  const json halfRoom = {{"caption", "Half Room"}, {"children", {"RICHCNTL", "_AOL_Listbox", "_AOL_Icon", "_AOL_Static"}}};
  const json readable = {{"entries", {{{"self", true}}, {{"name", "Bob"}}}}};
  const json unreadable = {{"entries", {{{"name", "Bob"}}, {{"unreadable", "record"}}, {{"unreadable", "name"}}}}};
  const VerdictCase cases[] = {
      {"no client", {{"frame", false}},
       "Corvix Idle cannot post here: no AOL client is running (the simulated client, CorvixSim, counts as one). "
       "Start the client or CorvixSim.",
       "no client", 1},
      {"signed off", {{"user", ""}, {"room", nullptr}},
       "Corvix Idle cannot post here: nobody is signed on to the simulated client (its welcome window is not open) "
       "and no chat room is open. Sign on, then open a chat room.",
       "signed off", 1},
      {"no room", {{"room", nullptr}},
       "Corvix Idle cannot post here: no chat room is open in the simulated client. Open a chat room.", "no chat room",
       1},
      {"a room without its input line", {{"room", nullptr}, {"windows", {halfRoom}}},
       "Corvix Idle cannot post here: the chat room \"Half Room\" has no input line, the box chat lines are typed "
       "into (Corvix types into the room's second RICHCNTL). Close the chat room and open it again.",
       "no input line", 1},
      {"healthy", {{"people", readable}}, kCanPostInLobby, "can post", 0},
      {"healthy, two names unreadable", {{"people", unreadable}}, kCanPostInLobby, "can post", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scenario.contains("frame") && Profile().own) continue;  // the user's windows need a client
    SetupLive(sim, c.scenario);
    const SpyRun r = Spy(L"");
    EXPECT_EQ(r.code, c.code);
    const auto lines = r.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.headline);
    EXPECT_EQ(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(kNamesUnreadable, 0) == 0; }),
              c.namesUnreadable)
        << Join(lines);

    const SpyRun j = Spy(L"--json");
    EXPECT_EQ(j.code, c.code);
    const json doc = json::parse(j.out, nullptr, false);
    ASSERT_TRUE(doc.is_object() && doc.contains("verdict") && doc.contains("lookups") && doc.contains("tree")) << j.out;
    EXPECT_EQ(doc["verdict"]["verdict"], c.verdict);
    EXPECT_EQ(doc["verdict"]["headline"], c.headline);
    EXPECT_EQ(doc["verdict"]["canPost"], c.code == 0);
    EXPECT_EQ(doc["verdict"]["simulated"], std::string(c.verdict) != "no client");
    EXPECT_EQ(doc["tree"].empty(), std::string(c.verdict) == "no client");
    // Every lookup of the report, as the report says it; a client that can
    // post shows no missing window, only windows not open.
    std::vector<std::string> said;
    bool missing = false;
    for (const json& l : doc["lookups"]) {
      said.push_back(l["what"].get<std::string>() + ": " + l["finding"].get<std::string>());
      missing |= l["seen"] == "none";
      if (l["seen"] == "not open") {
        EXPECT_NE(said.back().find(": not open ("), std::string::npos) << said.back();
      }
    }
    const auto blank = std::find(lines.begin(), lines.end(), "");
    EXPECT_EQ(said, std::vector<std::string>(blank == lines.end() ? blank : blank + 1, lines.end()));
    EXPECT_EQ(missing, c.code != 0) << Join(said);
  }
}

CORVIX_PROFILES(SpyVerdict);

// ---------------------------------------------------------------- the window

constexpr wchar_t kSpyCaption[] = L"CorvixSpy - can Corvix Idle post here?";

// The spy's window: its dialog among the top-level windows of process `pid`.
HWND SpyWindowOf(DWORD pid) {
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"#32770", nullptr)) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

HWND TopOf(DWORD pid, const wchar_t* caption) {
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"#32770", caption)) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

std::wstring WideText(HWND h) {
  std::wstring buf(static_cast<std::size_t>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  buf.resize(static_cast<std::size_t>(SendMessageW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()))));
  return buf;
}

std::string Utf8(const std::wstring& w) { return U8(std::u16string(w.begin(), w.end())); }

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// The first Edit among the children of `dialog`, at any depth (the file
// name box of the save dialog).
BOOL CALLBACK NoteFirstEdit(HWND h, LPARAM out) {
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, 16);
  if (lstrcmpiW(cls, L"Edit") != 0 || !IsWindowVisible(h)) return TRUE;
  *reinterpret_cast<HWND*>(out) = h;
  return FALSE;
}

HWND FirstEdit(HWND dialog) {
  HWND found = nullptr;
  EnumChildWindows(dialog, NoteFirstEdit, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Started as a double click starts it: in a console of its own, or with no
// console at all, the spy shows its report in a window; Refresh reads the
// client again, Save writes the report to the file chosen, Tab moves on from
// the report box and Esc closes the window, the exit status that of the
// report shown last.
TEST(SpyWindow, WithoutAConsoleOfItsOwnTheReportIsShownInAWindow) {
  Sim sim({{"room", nullptr}});
  const std::string file = "spy_window_report.txt";
  wchar_t full[MAX_PATH];
  GetFullPathNameW(std::wstring(file.begin(), file.end()).c_str(), MAX_PATH, full, nullptr);
  for (const DWORD flags : {DWORD{DETACHED_PROCESS}, DWORD{CREATE_NEW_CONSOLE}}) {
    SCOPED_TRACE(flags == DETACHED_PROCESS ? "no console" : "a console of its own");
    sim.Setup({{"room", nullptr}});
    const std::wstring exe = BinDir() + L"CorvixSpy.exe";
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    HWND window = nullptr;
    platform::WaitUntil([&] { return (window = SpyWindowOf(pi.dwProcessId)) != nullptr; }, 20.0, false);
    if (window == nullptr) TerminateProcess(pi.hProcess, 99);
    ASSERT_NE(window, nullptr) << "no window";
    EXPECT_EQ(WideText(window), kSpyCaption);
    HWND headline = GetDlgItem(window, 100), report = GetDlgItem(window, 101);
    const std::string noRoom = "Corvix Idle cannot post here: no chat room is open in the simulated client. Open a chat room.";
    EXPECT_EQ(Utf8(WideText(headline)), noRoom);
    std::string shown = Utf8(WideText(report));
    EXPECT_EQ(shown.rfind(noRoom + "\r\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("\r\nmailbox: not open ("), std::string::npos) << shown;
    EXPECT_TRUE(GetWindowLongW(report, GWL_STYLE) & ES_READONLY);

    // Refresh, with a chat room open meanwhile.
    sim.Setup(json::object());
    PostMessageW(GetDlgItem(window, 102), BM_CLICK, 0, 0);
    EXPECT_TRUE(platform::WaitUntil([&] { return Utf8(WideText(headline)) == kCanPostInLobby; }, 10.0, false))
        << Utf8(WideText(headline));
    shown = Utf8(WideText(report));

    if (flags == DETACHED_PROCESS) {
      // Save..., through the save dialog.
      DeleteFileW(full);
      PostMessageW(GetDlgItem(window, 103), BM_CLICK, 0, 0);
      HWND save = nullptr;
      platform::WaitUntil([&] { return (save = TopOf(pi.dwProcessId, L"Save the report")) != nullptr; }, 10.0, false);
      ASSERT_NE(save, nullptr) << "no save dialog";
      HWND name = nullptr;
      platform::WaitUntil([&] { return (name = FirstEdit(save)) != nullptr; }, 5.0, false);
      ASSERT_NE(name, nullptr);
      SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(full));
      PostMessageW(save, WM_COMMAND, IDOK, 0);
      std::string saved;
      platform::WaitUntil([&] {
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !saved.empty();
      }, 10.0, false);
      EXPECT_EQ(saved, shown);
      DeleteFileW(full);
    }

    // Tab goes round to the report box and leaves it for the next button; Esc closes.
    const auto tab = [&](HWND to) {
      const HWND before = FocusOf(window);
      PostMessageW(to, WM_KEYDOWN, VK_TAB, 0);
      PostMessageW(to, WM_KEYUP, VK_TAB, 0);
      platform::WaitUntil([&] { return FocusOf(window) != before; }, 2.0, false);
    };
    for (int k = 0; k < 5 && FocusOf(window) != report; ++k) tab(FocusOf(window));
    ASSERT_EQ(FocusOf(window), report) << "Tab reaches the report box";
    tab(report);
    EXPECT_EQ(FocusOf(window), GetDlgItem(window, 102)) << "the focus moves on to Refresh";
    PostMessageW(GetDlgItem(window, 102), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0) << "Esc closes it";
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u) << "the report shown last: Corvix Idle can post";
    TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
  }
}

// ---------------------------------------------------------------- tree and round trip

// The tree as --json prints it, without what changes from one run to the next.
json TreeOf(const SpyRun& r) {
  // Parsing without exceptions yields a discarded value for bad input, so broken output becomes a
  // test failure that shows the text instead of an exception.
  json doc = json::parse(r.out, nullptr, false);
  if (doc.is_discarded() || !doc.contains("tree")) {
    ADD_FAILURE() << "not a tree: " << r.out;
    return json::array();
  }
  // Walks the tree with a list of pointers into the document instead of recursion. The handle is
  // erased from a node before pointers to its children are taken, so no stored pointer is
  // disturbed by the change.
  std::vector<json*> todo;
  for (auto& n : doc["tree"]) todo.push_back(&n);
  while (!todo.empty()) {
    json* n = todo.back();
    todo.pop_back();
    n->erase("hwnd");
    for (auto& c : (*n)["children"]) todo.push_back(&c);
  }
  return doc["tree"];
}

// What Corvix's lookups answer on the client now.
json Answers() {
  // A missing window becomes JSON null and a window without text becomes an empty string, so a
  // comparison can tell the two apart.
  auto caption = [](platform::Window w) { return w ? json(U8(aol::GetText(w))) : json(); };
  const auto room = aol::FindChatRoom();
  // The first RICHCNTL of a room is the transcript. Searching on from it finds the second, the
  // input line, so "input" is true only for a room that has both.
  const auto transcript = platform::FirstChild(room, aol::cls::RichCntl);
  // These values come from Corvix's own lookups called in the test process, not from the spy's
  // output. They therefore check a reloaded client independently of what the spy prints about it.
  return {{"room", caption(room)},
          {"input", platform::FindChild(room, transcript, aol::cls::RichCntl) != 0},
          {"people", aol::ChatRoomCount()},
          {"user", U8(aol::GetUser())},
          {"keywordBox", aol::FindKeywordBox() != 0},
          {"icon20", caption(aol::ToolbarIcon(20))},
          {"im", caption(aol::FindIM())},
          {"lastImLine", U8(aol::LastIMLine())},
          {"mailbox", caption(aol::FindMailbox())},
          {"mail", {aol::MailCount1(), aol::MailCount2(), aol::MailCount3()}},
          {"mailColumn3", U8(aol::MailColumn3(1))},
          {"saved", aol::SavedMailCount()},
          {"box", aol::FindAolBox() != 0},
          {"member", caption(aol::FindMemberWindow())}};
}

// The report from the line after "client: ..., process N" on.
std::vector<std::string> ReportBody(const SpyRun& r) {
  auto lines = r.Lines();
  auto client = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("client: ", 0) == 0; });
  return {client == lines.end() ? lines.end() : client + 1, lines.end()};
}

// The number after a class counts siblings of that class only: the list box is the third child of
// the room yet is #1, and the second RICHCNTL is #2. Each level indents by two spaces. The text is
// searched in the raw output, so lines must end in a bare line feed here, unlike in Lines(), which
// accepts both endings.
TEST(SpyTree, PrintsTheWindowsInChildOrderWithTheirPlaceAmongTheirClass) {
  Sim sim({{"room", {{"name", "Lobby"}, {"people", {"Zarmo", "Bob"}}}}});
  const SpyRun r = Spy(L"--tree");
  EXPECT_EQ(r.code, 0u);
  const std::string want =
      "  MDIClient #1 \"\"\n"
      "    AOL Child #1 \"Lobby\"\n"
      "      RICHCNTL #1 \"\"\n"
      "      RICHCNTL #2 \"\"\n"
      "      _AOL_Listbox #1 \"\" [2 entries: \"Zarmo\", \"Bob\"]\n"
      "      _AOL_Icon #1 \"Send\"\n"
      "      _AOL_Static #1 \"People Here\"\n"
      "    AOL Child #2 \"Welcome, Zarmo!\"\n";
  EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("      _AOL_Icon #20 \"Sign Off\"\n      _AOL_Combobox #1 \"\"\n        Edit #1 \"\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Spy(L"--json").code, 0u);
}

// A hand-made tree in the form the spy writes: hidden windows (a hidden
// window's children read hidden too), a window placed partly outside its
// parent, a frame whose toolbar is not where the simulated client puts its own.
json HandTree() {
  // Positions are relative to the parent, so the AOL Child at x -10 starts left of its MDIClient.
  // The caption "Al:\t hello!\r" checks that control characters survive the round trip; the
  // escapes are decoded by the JSON parser, as the string itself is raw. The list with count 3
  // holds three empty entries, the form in which a list that was only counted is read back.
  return json::parse(R"([
    {"class": "_AOL_Modal", "caption": "Hidden Modal", "index": 1, "visible": false, "x": 50, "y": 60, "w": 200, "h": 100,
     "children": [{"class": "_AOL_Icon", "caption": "Go", "index": 1, "visible": false, "x": 4, "y": 4, "w": 40, "h": 30,
                   "children": []}]},
    {"class": "AOL Frame25", "caption": "America Online", "index": 1, "visible": true, "x": 0, "y": 0, "w": 900, "h": 650,
     "children": [
      {"class": "AOL Toolbar", "caption": "", "index": 1, "visible": true, "x": 0, "y": 0, "w": 600, "h": 30, "children": []},
      {"class": "MDIClient", "caption": "", "index": 1, "visible": true, "x": 0, "y": 30, "w": 880, "h": 560, "children": [
        {"class": "AOL Child", "caption": ">Instant Message From: Al", "index": 1, "visible": true,
         "x": -10, "y": 10, "w": 300, "h": 200, "children": [
          {"class": "RICHCNTL", "caption": "Al:\t hello!\r", "index": 1, "visible": true, "x": 2, "y": 2, "w": 200, "h": 60,
           "children": []},
          {"class": "_AOL_View", "caption": "hid", "index": 1, "visible": false, "x": 2, "y": 70, "w": 90, "h": 20,
           "children": []}]},
        {"class": "AOL Child", "caption": "Closed Room", "index": 2, "visible": false, "x": 30, "y": 30, "w": 300, "h": 200,
         "children": [
          {"class": "RICHCNTL", "caption": "", "index": 1, "visible": false, "x": 2, "y": 2, "w": 100, "h": 60, "children": []},
          {"class": "_AOL_Listbox", "caption": "", "index": 1, "visible": false, "x": 2, "y": 70, "w": 100, "h": 60,
           "count": 3, "items": ["", "", ""], "children": []}]}]}]}])");
}

// The tree without the windows every process of the simulated client has.
json WithoutSimOwn(json tree) {
  // Filters the top level only; a window of these classes deeper in the tree would stay and show
  // up in a comparison.
  json out = json::array();
  for (auto& n : tree)
    if (n["class"] != "CorvixSimControl" && n["class"] != "IME") out.push_back(n);
  return out;
}

TEST(SpyTree, HandMadeTreeLoadsAsWritten) {
  // The path below leads through the frame (1), its MDIClient (1) and "Closed Room" (1) to the
  // list box (1). Only this copy loses its "items".
  json scenario = {{"tree", HandTree()}};
  // A list whose entries were only counted comes back with as many empty ones.
  scenario["tree"][1]["children"][1]["children"][1]["children"][1].erase("items");
  Sim sim(scenario);
  // Compared with a fresh HandTree(), which still has the three empty entries, so the client must
  // have rebuilt them from the count alone.
  EXPECT_EQ(WithoutSimOwn(TreeOf(Spy(L"--json"))), HandTree());
}

// Takes the tree, the report and the lookup answers of a client, has the spy write a scenario of
// it, loads that scenario and expects all three to be equal again. The first readings must come
// before the captured scenario is loaded, as that replaces the windows they describe.
TEST(SpyTree, CapturedScenarioLoadsAsTheSameTreeWithTheSameLookups) {
  struct Case {
    const char* name;
    json scenario;
    const char* box;  // a message box shown after the set-up, or nullptr
  };
  const Case cases[] = {
      {"the simulated client with decoys, mail, a modal and a box",
       {{"room", {{"name", "Lobby"}, {"people", {"Zarmo", "Bob", "Cy"}}, {"lines", {{{"user", "Bob"}, {"html", "hi <b>all</b>"}}}}}},
        {"windows",
         {"welcome", "room", {{"caption", "Decoy"}, {"children", {"RICHCNTL", "_AOL_Icon", "_AOL_Static"}}},
          {{"caption", "Hi Welcome, Bob!"}, {"children", {{{"class", "_AOL_Static"}, {"text", "\xC3\x98RB"}}}}},
          {{"kind", "mailbox"}, {"pages", {{"1/1\tAl\tA", "1/2\tBo\tB"}, json::array(), {"1/3\tCy\tC"}}}},
          {{"kind", "savedmail"}, {"items", {"1/2\tBob\tHi"}}},
          {{"kind", "im"}, {"from", "Dee"}, {"lines", {{{"user", "Dee"}, {"text", "yo!"}}}}},
          {{"top", true}, {"class", "_AOL_Modal"}, {"caption", "Modal"}, {"children", {"_AOL_Icon"}}}}}},
       "You have new mail"},
      {"a hand-made tree", {{"tree", HandTree()}}, nullptr},
  };
  const std::string file = "spy_capture.json";
  Sim sim;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Setup(c.scenario);
    // The box is opened by a command and not by the scenario. It is not opened again after the
    // captured scenario is loaded, so there it has to come from the captured tree.
    if (c.box) sim.Command("box", {{"text", c.box}});
    const json tree = TreeOf(Spy(L"--json"));
    const auto report = ReportBody(Spy(L""));
    const json answers = Answers();
    // Removes the file of an earlier case or run, so that what is read below can only be what this
    // run of the spy wrote.
    DeleteFileA(file.c_str());
    // Widening the name character by character is correct because it is plain ASCII.
    ASSERT_EQ(Spy(L"--scenario " + std::wstring(file.begin(), file.end())).code, 0u);
    std::ifstream in(file, std::ios::binary);
    const json captured = json::parse(in, nullptr, false);
    ASSERT_FALSE(captured.is_discarded());
    ASSERT_TRUE(captured.contains("tree") && captured["tree"].is_array());
    EXPECT_EQ(captured.dump().find("\"hwnd\""), std::string::npos) << "handles mean nothing in another session";

    sim.Setup(captured);
    EXPECT_EQ(TreeOf(Spy(L"--json")), tree);
    EXPECT_EQ(ReportBody(Spy(L"")), report);
    EXPECT_EQ(Answers(), answers);
  }
  DeleteFileA(file.c_str());
}

// Every window's text in the tree is what the window answers to WM_GETTEXT,
// whether the spy asked it or took the caption the platform keeps: over
// every kind of window the simulated client has, with edit controls whose
// text was set after they were made (they keep it to themselves, so their
// kept caption is still the old one).
TEST(SpyTree, EachWindowsTextIsWhatItAnswersToWmGettext) {
  json windows = corvix::testing::UserWindowEntries();
  for (json w : {json("welcome"), json("room"),
                 json{{"kind", "mailbox"}, {"pages", {{"1/1\tAl\tA"}, json::array(), {"1/3\tCy\tC"}}}},
                 json{{"kind", "savedmail"}, {"items", {"1/2\tBob\tHi"}}},
                 json{{"kind", "im"}, {"from", "Dee"}, {"lines", {{{"user", "Dee"}, {"text", "yo!"}}}}}})
    windows.push_back(w);
  Sim sim({{"room", {{"name", "Lobby"}, {"lines", {{{"user", "Bob"}, {"html", "hi <b>all</b>"}}}}}}, {"windows", windows}});
  // Window handles are valid across processes, so the test finds these controls itself and then
  // recognises the same values in the spy's output.
  const platform::Window keywordBox = aol::FindKeywordBox();
  const platform::Window subject = platform::NthChild(aol::FindMailWrite(), aol::cls::AolEdit, 3);
  ASSERT_NE(keywordBox, 0u);
  ASSERT_NE(subject, 0u);
  // WM_SETTEXT is sent as a message so that it reaches the control's own procedure. SetWindowText
  // on a control of another process would change only the caption the platform keeps, not the text
  // the control holds.
  platform::SendText(keywordBox, WM_SETTEXT, 0, u"aol://4950:typed");
  platform::SendText(subject, WM_SETTEXT, 0, u"Re: Sunday");
  // Checks the premise: if the kept caption already matched the typed text, a spy that read the
  // wrong one of the two would go unnoticed.
  ASSERT_NE(platform::KeptText(keywordBox), u"aol://4950:typed") << "an edit control keeps its text to itself";

  const SpyRun r = Spy(L"--json");
  ASSERT_EQ(r.code, 0u) << r.err;
  // Parsed directly and not through TreeOf, because the handles that TreeOf removes are needed to
  // ask each window again.
  const json doc = json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  std::vector<const json*> todo;
  for (const auto& n : doc["tree"]) todo.push_back(&n);
  std::set<std::string> seen;
  while (!todo.empty()) {
    const json& n = *todo.back();
    todo.pop_back();
    const auto w = n["hwnd"].get<platform::Window>();
    // Asks the window itself now and compares. A window that gives no answer turns into the text
    // "(no answer)", which shows up as a mismatch instead of being skipped.
    EXPECT_EQ(n["caption"], U8(platform::TryReadText(w).value_or(u"(no answer)"))) << n["class"] << " " << w;
    seen.insert(n["caption"].get<std::string>());
    for (const auto& c : n["children"]) todo.push_back(&c);
  }
  // The loop above checks only the windows that are in the tree. This makes sure that the two
  // controls with typed text are among them.
  for (const char* typed : {"aol://4950:typed", "Re: Sunday"}) EXPECT_TRUE(seen.count(typed)) << typed;
}

// ---------------------------------------------------------------- other windows, bounded reads

// How a hosted window answers WM_GETTEXT and WM_GETTEXTLENGTH: as any
// window, never (until the windows go), or claiming a length of a thousand
// million and filling whatever buffer it is given.
enum class TextAnswers { Plainly, Never, FillingAnyBuffer };
// Where a hosted window's children go: beside each other, inside an MDI
// client area, or each inside the one before (a chain as deep as they are).
enum class Placed { Side, InMdi, Nested };

// Top-level windows of this process, each on a thread of its own (the spy
// reads them from its own process): a class, a caption, `children` plain
// children captioned by their number (of `childClass`), answering as
// `answers` says.
class HostedWindow {
 public:
  HostedWindow(const wchar_t* cls, const wchar_t* caption, int children, TextAnswers answers,
               const wchar_t* childClass = L"CorvixSpyTestChild", Placed placed = Placed::Side)
      : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([=, this] { Run(cls, caption, children, answers, childClass, placed); });
    WaitForSingleObject(ready_, 60000);
  }
  ~HostedWindow() {
    SetEvent(release_);
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  HWND hwnd() const { return top_; }

 private:
  static LRESULT CALLBACK MuteProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETTEXT || m == WM_GETTEXTLENGTH) {
      WaitForSingleObject(reinterpret_cast<HANDLE>(GetWindowLongPtrW(h, GWLP_USERDATA)), INFINITE);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  }
  static LRESULT CALLBACK GreedyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETTEXTLENGTH) return 1 << 30;
    if (m == WM_GETTEXT) {
      if (w == 0 || l == 0) return 0;
      auto* buf = reinterpret_cast<wchar_t*>(l);
      std::fill(buf, buf + w - 1, L'x');
      buf[w - 1] = 0;
      return static_cast<LRESULT>(w - 1);
    }
    return DefWindowProcW(h, m, w, l);
  }
  void Run(const wchar_t* cls, const wchar_t* caption, int children, TextAnswers answers, const wchar_t* childClass,
           Placed placed) {
    threadId_ = GetCurrentThreadId();
    const WNDPROC proc = answers == TextAnswers::Never              ? MuteProc
                         : answers == TextAnswers::FillingAnyBuffer ? GreedyProc
                                                                : DefWindowProcW;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = answers == TextAnswers::FillingAnyBuffer ? GreedyProc : DefWindowProcW;
    wc.lpszClassName = childClass;
    RegisterClassExW(&wc);
    top_ = CreateWindowExW(0, cls, caption, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(top_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(release_));
    CLIENTCREATESTRUCT mdi{nullptr, 0xFF00};
    HWND parent = placed == Placed::InMdi ? CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD, 0, 0, 300, 200, top_,
                                                            nullptr, GetModuleHandleW(nullptr), &mdi)
                                          : top_;
    for (int k = 1; k <= children; ++k) {
      HWND c = CreateWindowExW(0, childClass, std::to_wstring(k).c_str(), WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
      if (placed == Placed::Nested) parent = c;
    }
    SetEvent(ready_);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(top_);
  }

  HANDLE release_, ready_;
  std::thread thread_;
  DWORD threadId_ = 0;
  HWND top_ = nullptr;
};

// Looks among the top-level nodes only and returns null JSON when none has the class, which the
// caller catches with is_object().
json NodeOfClass(const json& tree, const std::string& cls) {
  for (const json& n : tree)
    if (n["class"] == cls) return n;
  return json();
}

TEST(SpyOther, EveryChildOfAWindowNamedByClassOrCaptionIsListed) {
  HostedWindow many(L"CorvixSpyTestMany", L"Many Children", 10000, TextAnswers::Plainly);
  for (const wchar_t* args : {L"--class CorvixSpyTestMany --json"}) {
    // Completeness is the test here, not speed: 10,000 cross-process reads
    // on two loaded cores can take well over the usual limit.
    const SpyRun r = Spy(args, 240.0);
    std::printf("CorvixSpy %ls: %.2f s\n", args, r.seconds);
    EXPECT_EQ(r.code, 0u) << args;
    const json top = NodeOfClass(TreeOf(r), "CorvixSpyTestMany");
    ASSERT_TRUE(top.is_object()) << r.out.substr(0, 400);
    EXPECT_EQ(top["caption"], "Many Children");
    ASSERT_EQ(top["children"].size(), 10000u) << "every child, none left out";
    for (int k : {1, 4096, 4097, 10000}) {
      EXPECT_EQ(top["children"][k - 1]["caption"], std::to_string(k));
      EXPECT_EQ(top["children"][k - 1]["index"], k);
    }
  }
  EXPECT_EQ(Spy(L"--class CorvixSpyTestNone --tree").code, 1u) << "no such window";
}

TEST(SpyReport, CountsEveryAolChildOfAClientWithThousands) {
  HostedWindow client(L"AOL Frame25", L"America Online", 4100, TextAnswers::Plainly, L"AOL Child", Placed::InMdi);
  // The first one a received IM, where the walk of the IM finder (by message) ends.
  SetWindowTextW(FindWindowExW(FindWindowExW(client.hwnd(), nullptr, L"MDIClient", nullptr), nullptr, L"AOL Child",
                               nullptr),
                 L">Instant Message From: Al");
  const SpyRun r = Spy(L"", 240.0);  // each caption read by message
  std::printf("CorvixSpy over 4100 AOL Child windows: %.2f s\n", r.seconds);
  EXPECT_EQ(r.code, 1u) << "no chat room among them, no welcome window";
  const auto lines = r.Lines();
  for (const char* want : {"Corvix Idle cannot post here: nobody is signed on to the AOL client (its welcome window is "
                           "not open) and no chat room is open. Sign on, then open a chat room.",
                           "MDI client: MDIClient, 4100 AOL Child windows",
                           "received IM: AOL Child #1 \">Instant Message From: Al\", conversation missing (no RICHCNTL)"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << "\nin:\n" << Join(lines);
}

TEST(SpyOther, AWindowThatNeverAnswersIsReportedAndTheWalkGoesOn) {
  HostedWindow mute(L"CorvixSpyTestMute", L"mute", 3, TextAnswers::Never);
  HostedWindow spoken(L"CorvixSpyTestSpoken", L"spoken", 2, TextAnswers::Plainly);
  const SpyRun r = Spy(L"--class CorvixSpyTestMute --tree --timeout 0.5");
  EXPECT_EQ(r.code, 3u) << r.out;
  EXPECT_NE(r.err.find("not answering"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("CorvixSpyTestMute #1 (not answering)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CorvixSpyTestSpoken #1 \"spoken\" hidden\n  CorvixSpyTestChild #1 \"1\" hidden\n"
                       "  CorvixSpyTestChild #2 \"2\" hidden\n"),
            std::string::npos)
      << r.out;
  EXPECT_LT(r.seconds, 10.0) << "one send bound for the window that does not answer, not one per window";
  // Named by its caption, the other window leads to the same process.
  const SpyRun byCaption = Spy(L"--caption spoken --tree --timeout 0.5");
  EXPECT_EQ(byCaption.code, 3u);
  EXPECT_EQ(byCaption.out, r.out);
}

// Windows that claim a text of a thousand million characters and fill any
// buffer they are given: each is read as far as the spy's limit and marked
// as cut, so the spy's time and output grow with the number of windows.
TEST(SpyOther, WindowsThatFillAnyBufferAreReadUpToTheLimitAndMarkedCut) {
  // Children of a class that keeps its own text, so each is asked too.
  HostedWindow greedy(L"CorvixSpyTestGreedy", L"greedy", 8, TextAnswers::FillingAnyBuffer, L"CorvixSpyTestEdit");
  const std::string cut(corvix::spy::kMaxTextChars, 'x');
  const SpyRun r = Spy(L"--class CorvixSpyTestGreedy --json");
  ASSERT_EQ(r.code, 0u) << r.err;
  std::printf("CorvixSpy over 9 windows that fill any buffer: %.2f s, %zu bytes\n", r.seconds, r.out.size());
  const json top = NodeOfClass(TreeOf(r), "CorvixSpyTestGreedy");
  ASSERT_TRUE(top.is_object());
  std::vector<json> nodes{top};
  for (const json& c : top["children"]) nodes.push_back(c);
  ASSERT_EQ(nodes.size(), 9u);
  for (const json& n : nodes) {
    EXPECT_EQ(n["caption"], cut) << n["class"];
    EXPECT_EQ(n.value("cut", false), true) << n["class"];
  }
  EXPECT_LT(r.out.size(), 9 * cut.size() + 20000) << "the output grows with the windows, not with their claims";
  const SpyRun text = Spy(L"--class CorvixSpyTestGreedy --tree");
  EXPECT_NE(text.out.find("(text cut at " + std::to_string(corvix::spy::kMaxTextChars) + " characters)"),
            std::string::npos) << text.out.substr(0, 400);
}

// A list whose entries are long and many: each entry is read up to the
// spy's limit and marked as cut, and entries are read only until the list
// has given a bounded number of characters; the rest are counted.
TEST(SpyOther, AListOfLongEntriesIsReadWithinItsBound) {
  constexpr int kEntries = 2000;
  const std::wstring entry(1000, L'y');
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD threadId = 0;
  std::thread host([&] {
    threadId = GetCurrentThreadId();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvixSpyTestLists";
    RegisterClassExW(&wc);
    HWND top = CreateWindowExW(0, wc.lpszClassName, L"lists", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               wc.hInstance, nullptr);
    HWND list = CreateWindowExW(0, L"ListBox", L"", WS_CHILD | LBS_HASSTRINGS, 0, 0, 100, 100, top, nullptr,
                                wc.hInstance, nullptr);
    for (int i = 0; i < kEntries; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(top);
  });
  WaitForSingleObject(ready, 60000);
  const SpyRun r = Spy(L"--class CorvixSpyTestLists --json", 120.0);
  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  host.join();
  CloseHandle(ready);
  ASSERT_EQ(r.code, 0u) << r.err;
  const json top = NodeOfClass(TreeOf(r), "CorvixSpyTestLists");
  ASSERT_TRUE(top.is_object());
  ASSERT_EQ(top["children"].size(), 1u);
  const json& list = top["children"][0];
  EXPECT_EQ(list["count"], kEntries);
  EXPECT_EQ(list.value("cut", false), true);
  const std::size_t read = (corvix::spy::kMaxListChars + entry.size()) / (entry.size() + 1);  // until the bound is passed
  ASSERT_EQ(list["items"].size(), read);
  for (const json& item : list["items"]) ASSERT_EQ(item, std::string(corvix::spy::kMaxItemChars, 'y'));
}

// A tree 100 levels deep: the spy reads it as deep as a scenario of the
// simulated client may nest, says exactly how many windows it left out, and
// the scenario it writes loads in the simulated client with every window
// it read.
TEST(SpyTree, ATreeDeeperThanAScenarioTakesIsCutThereAndCountedExactly) {
  constexpr int kDeep = 100;
  HostedWindow deep(L"CorvixSpyTestDeep", L"deep", kDeep, TextAnswers::Plainly, L"CorvixSpyTestChild", Placed::Nested);
  HostedWindow beside(L"CorvixSpyTestBeside", L"beside", 3, TextAnswers::Plainly);
  const std::string file = "spy_deep.json";
  DeleteFileA(file.c_str());
  const SpyRun r = Spy(L"--class CorvixSpyTestDeep --scenario " + std::wstring(file.begin(), file.end()));
  ASSERT_EQ(r.code, 0u) << r.err;
  const std::size_t leftOut = kDeep - corvix::spy::kMaxDepth;  // the levels below the deepest read
  EXPECT_NE(r.err.find("CorvixSpy: " + std::to_string(leftOut) + " windows left out"), std::string::npos) << r.err;
  std::ifstream in(file, std::ios::binary);
  const json captured = json::parse(in, nullptr, false);
  ASSERT_FALSE(captured.is_discarded());
  json top;
  for (const json& n : captured["tree"])
    if (n["class"] == "CorvixSpyTestDeep") top = n;
  ASSERT_TRUE(top.is_object());
  int levels = 0;
  for (const json* n = &top; !(*n)["children"].empty(); n = &(*n)["children"][0]) ++levels;
  EXPECT_EQ(levels, corvix::spy::kMaxDepth);
  Sim sim(captured);  // a scenario the simulated client refuses throws
  json loaded;
  for (const json& n : sim.Windows())
    if (n["class"] == "CorvixSpyTestDeep") loaded = n;
  ASSERT_TRUE(loaded.is_object());
  int loadedLevels = 0;
  for (const json* n = &loaded; !(*n)["children"].empty(); n = &(*n)["children"][0]) ++loadedLevels;
  EXPECT_EQ(loadedLevels, corvix::spy::kMaxDepth);
  DeleteFileA(file.c_str());
}

TEST(SpyOther, AHungClientIsReportedAsNotAnsweringWithAStatusOfItsOwn) {
  Sim sim;
  // The hang has to last through all three runs below; it ends with the faults.unhang command.
  sim.Command("faults.hang", {{"ms", 0}});
  for (const wchar_t* args : {L"--timeout 0.5", L"--tree --timeout 0.5", L"--json --timeout 0.5"}) {
    const SpyRun r = Spy(args);
    EXPECT_EQ(r.code, 3u) << args;
    EXPECT_NE(r.err.find("the client is not answering"), std::string::npos) << args << ": " << r.err;
  }
  sim.Command("faults.unhang");
  // A normal run against the same client shows that the status 3 above came from the hang and not
  // from the set-up.
  EXPECT_EQ(Spy(L"--tree").code, 0u) << "answering again";
}

}  // namespace
