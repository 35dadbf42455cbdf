/*
 * Sends JSON commands to a sim's control window as WM_COPYDATA and collects the answer, which
 * comes back as WM_COPYDATA to a message-only window owned by the Client. Named commands go
 * through Command, Request and RequestText, so the tag, the timeout and the turning of failed
 * replies into exceptions sit in one place. The reply window's procedure fills answer_ and
 * answered_ while RequestText is still inside its send. Sim adds a child process: it starts the
 * program, waits for its control window and then sends the scenario.
 */
#include "sim/client.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "sim/channel.h"

namespace corvix::sim {

namespace {
constexpr wchar_t kControlClass[] = L"CorvixSimControl";
constexpr wchar_t kReplyClass[] = L"CorvixSimReply";
}  // namespace

// A friend of Client, so that the window procedure reaches the private reply buffer. Returning
// TRUE lets the sender go on to its next part; FALSE makes SendAnswer give up the rest.
struct ClientAccess {
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COPYDATA) {
      auto* c = reinterpret_cast<Client*>(GetWindowLongPtrW(h, GWLP_USERDATA));
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      if (!c || !cds || (cds->dwData != kCopyDataTag && cds->dwData != kCopyDataPartTag)) return FALSE;
      if (c->answered_) return FALSE;  // not an answer to a request of ours
      // The answer comes in parts; the last one has the request's own tag.
      const std::size_t size = cds->lpData ? cds->cbData : 0;
      if (c->answer_.size() + size > kMaxAnswerBytes + kMaxAnswerPartBytes) return FALSE;  // beyond any answer
      c->answer_.append(static_cast<const char*>(cds->lpData), size);
      c->answered_ = cds->dwData == kCopyDataTag;
      return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
  }
};

// The reply window belongs to the constructing thread, and RequestText takes the parts during its
// own wait, so requests are made on that same thread.
Client::Client() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ClientAccess::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kReplyClass;
    RegisterClassExW(&wc);
    registered = true;
  }
  HWND r = CreateWindowExW(0, kReplyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(r, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  reply_ = reinterpret_cast<std::uintptr_t>(r);
}

Client::~Client() {
  if (reply_) DestroyWindow(reinterpret_cast<HWND>(reply_));
}

bool Client::Attach(std::uintptr_t control) {
  if (!control) control = reinterpret_cast<std::uintptr_t>(FindWindowW(kControlClass, nullptr));
  // A handle passed in is kept unchecked, so true means only that it is not zero; RequestText
  // tests whether the window still exists.
  control_ = control;
  return control_ != 0;
}

json Client::Request(const json& request) {
  return RequestText(request.dump(-1, ' ', false, json::error_handler_t::replace));
}

json Client::RequestText(std::string_view body) {
  if (!control_ || !IsWindow(reinterpret_cast<HWND>(control_))) throw std::runtime_error("sim: no sim running");
  COPYDATASTRUCT cds{kCopyDataTag, static_cast<DWORD>(body.size()), const_cast<char*>(body.data())};
  // Reset before the send, because the parts arrive during it; clearing afterwards would drop the
  // answer.
  answer_.clear();
  answered_ = false;
  DWORD_PTR res = 0;
  // While this waits, the sim's answer (a WM_COPYDATA sent back) is taken
  // by the reply window on this thread.
  LRESULT ok = SendMessageTimeoutW(reinterpret_cast<HWND>(control_), WM_COPYDATA, reply_,
                                   reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 20000, &res);
  if (!ok || !answered_) throw std::runtime_error("sim: no answer to " + std::string(body.substr(0, 60)));
  // Parsed without exceptions: broken text gives a discarded value, which is no object, so one
  // test covers both cases.
  json reply = json::parse(answer_, nullptr, false);
  if (!reply.is_object()) throw std::runtime_error("sim: an answer that is not a JSON object");
  if (!reply.contains("ok") || reply["ok"] != true) {
    const json error = reply.contains("error") ? reply["error"] : json("failed");
    const std::string what = "sim: " + (error.is_string() ? error.get<std::string>() : error.dump());
    if (reply.contains("refused") && reply["refused"] == true) throw Refused(what);
    throw std::runtime_error(what);
  }
  return reply;
}

json Client::Command(std::string_view cmd, json args) {
  // Arguments that are no object are dropped, and a "cmd" among them is overwritten by the
  // parameter.
  if (!args.is_object()) args = json::object();
  args["cmd"] = std::string(cmd);
  return Request(args);
}

json Client::Setup(const json& scenario) { return Command("setup", {{"scenario", scenario}}); }
json Client::Log(const json& filter) { return Command("log", {{"filter", filter}})["entries"]; }
json Client::Messages(const json& filter) {
  json f = filter.is_object() ? filter : json::object();
  // Set on a copy after the caller's keys, so a "type" in the filter cannot widen the result.
  f["type"] = "msg";
  return Log(f);
}
json Client::Events(const json& filter) {
  json f = filter.is_object() ? filter : json::object();
  f["type"] = "event";
  return Log(f);
}
void Client::ClearLog() { Command("clear"); }
json Client::Transcript() { return Command("transcript")["lines"]; }
json Client::Windows() { return Command("windows")["windows"]; }
json Client::State() { return Command("state"); }

// ---------------------------------------------------------------- Sim

namespace {
// Matches by process id, so another sim that is already running is not taken for the one just
// started.
HWND FindControlOf(DWORD pid) {
  for (HWND h = FindWindowExW(nullptr, nullptr, kControlClass, nullptr); h;
       h = FindWindowExW(nullptr, h, kControlClass, nullptr)) {
    DWORD p = 0;
    GetWindowThreadProcessId(h, &p);
    if (p == pid) return h;
  }
  return nullptr;
}
}  // namespace

Sim::Sim(const json& scenario) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  // Keeps the trailing separator. With no separator, npos + 1 is 0 and the directory becomes
  // empty.
  dir.resize(dir.find_last_of(L"\\/") + 1);
  std::wstring exe = dir + L"CorvixSim.exe";
  // CORVIX_SIM_EXE names another build of the sim (e.g. the 32-bit one, so
  // a 64-bit program is tested against a 32-bit client).
  wchar_t other[MAX_PATH];
  DWORD m = GetEnvironmentVariableW(L"CORVIX_SIM_EXE", other, MAX_PATH);
  // A value too long for the buffer returns the size it needs, which is at least MAX_PATH, and is
  // ignored.
  if (m > 0 && m < MAX_PATH) exe.assign(other, m);
  std::wstring cmd = L"\"" + exe + L"\" --idle --parent " + std::to_wstring(GetCurrentProcessId());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Under Wine a process start can fail now and then on a loaded machine
  // (the program never runs); a few tries a moment apart get past that.
  bool started = false;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    if (!started) error = GetLastError();
  }
  if (!started)
    throw std::runtime_error("sim: cannot start CorvixSim.exe beside this program (error " + std::to_string(error) +
                             ")");
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  // Wait (sleeping) for its control window: well under a second once a
  // wineserver runs.
  for (int i = 0; i < 2000 && !control_; ++i) {
    // Each miss waits up to 5 ms on the process, so 2000 tries last about ten seconds; a process
    // that exits ends the wait early.
    if (HWND h = FindControlOf(pid_)) control_ = reinterpret_cast<std::uintptr_t>(h);
    else if (WaitForSingleObject(process_, 5) == WAIT_OBJECT_0) break;
  }
  if (!control_) {
    TerminateProcess(process_, 1);
    CloseHandle(process_);
    throw std::runtime_error("sim: CorvixSim.exe did not open its control window");
  }
  Setup(scenario);
}

// Runs before the base destructor, so the reply window still takes the answer to "quit".
// Termination is asynchronous, hence the second wait.
Sim::~Sim() {
  if (!process_) return;
  try {
    if (control_ && IsWindow(reinterpret_cast<HWND>(control_))) Command("quit");
  } catch (...) {
  }
  if (WaitForSingleObject(process_, 3000) != WAIT_OBJECT_0) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 3000);
  }
  CloseHandle(process_);
}

}  // namespace corvix::sim
