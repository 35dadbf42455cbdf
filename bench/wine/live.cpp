// The client as it lives: the cost of the bounded sends against the
// answering simulated client (ChatSend, SendIM, a 200-item duplicate
// removal, per operation), the messages ChatSend and SendIM send it, and,
// with the client hung for good, how long each operation family takes to
// give up and Corvix Idle to close. Run by hand under Wine:
//   bench_live [--rounds 5] [--no-hung]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aol/commands.h"
#include "aol/core.h"
#include "aol/im.h"
#include "aol/mailbox.h"
#include "aol/mailsend.h"
#include "aol/people.h"
#include "aol/profile.h"
#include "aol/rooms.h"
#include "platform/platform.h"
#include "bench/wine/common.h"
#include "bench/wine/mail_items.h"
#include "sim/client.h"

namespace {

using corvix::sim::json;
namespace aol = corvix::aol;
namespace platform = corvix::platform;
using corvix::bench::MailItems;
using corvix::bench::Median;

double Seconds(const std::function<void()>& f) {
  // Wall-clock time: f runs to its end on this thread, so any waiting inside it counts too.
  const double t0 = platform::Monotonic();
  f();
  return platform::Monotonic() - t0;
}

// This process's processor time (user and kernel), in seconds.
double Cpu() {
  // c and e, the creation and exit times, are required by the call but not used.
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  // A FILETIME counts 100 ns ticks in two 32-bit halves, so the high half weighs 2^32 and 1e7
  // ticks make a second: high 0 and low 25000000 give 2.5.
  auto s = [](const FILETIME& f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
  return s(k) + s(u);
}

// Per-operation times against the answering client, median over rounds.
void Answering(corvix::sim::Sim& sim, int rounds) {
  std::vector<double> chat, im, dups, chatCpu, imCpu;
  std::vector<double> dupRequests;  // requests the list and icons of the mailbox got
  for (int r = 0; r < rounds; ++r) {
    sim.Setup({{"visible", false}});
    const int n = 400;
    double t = 0;
    const double cpu0 = Cpu();
    for (int done = 0; done < n; done += 100) {
      sim.Command("room", {{"name", "Batch " + std::to_string(done)}});
      sim.ClearLog();
      t += Seconds([] {
        for (int k = 0; k < 100; ++k) aol::ChatSend(u"<Font Color=#0000FF>a line of chat, faded or not");
      });
    }
    chat.push_back(t / n);
    chatCpu.push_back((Cpu() - cpu0) / n);

    sim.Setup({{"visible", false}});
    const int m = 40;
    const double cpu1 = Cpu();
    im.push_back(Seconds([] {
                   for (int k = 0; k < m; ++k) aol::SendIM(u"Bob", u"hello there");
                 }) /
                 m);
    imCpu.push_back((Cpu() - cpu1) / m);

    sim.Setup({{"visible", false}, {"windows", {{{"kind", "mailbox"}, {"pages", {MailItems(200, 7u + r), {}, {}}}}}}});
    sim.Command("mail.counts", {{"reset", true}});
    dups.push_back(Seconds([] { aol::MailRemoveDuplicates(0, false); }));
    dupRequests.push_back(sim.Command("mail.counts")["received"].get<double>());
  }
  auto low = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("answering client, %d rounds (ms; fastest round, median round):\n", rounds);
  std::printf("  ChatSend, per operation       %9.3f %9.3f\n", low(chat) * 1000, Median(chat) * 1000);
  std::printf("  SendIM, per operation         %9.3f %9.3f\n", low(im) * 1000, Median(im) * 1000);
  std::printf("  duplicates of 200, per run    %9.3f %9.3f\n", low(dups) * 1000, Median(dups) * 1000);
  std::printf("  duplicates of 200, requests   %9.0f %9.0f\n", low(dupRequests), Median(dupRequests));
  std::printf("  ChatSend, own processor time  %9.3f %9.3f\n", low(chatCpu) * 1000, Median(chatCpu) * 1000);
  std::printf("  SendIM, own processor time    %9.3f %9.3f\n", low(imCpu) * 1000, Median(imCpu) * 1000);
}

// ChatSend against the line as it was sent before the user's text was kept
// (the input line set, then Enter: two messages), in alternating batches so
// that the machine's load falls on both alike; the ratio of their medians.
void ChatSendRatio(corvix::sim::Sim& sim, int rounds) {
  sim.Setup({{"visible", false}});
  const std::u16string line = u"<Font Color=#0000FF>a line of chat, faded or not";
  auto setAndEnter = [&] {
    const aol::Window room = aol::FindChatRoom();
    const aol::Window input = platform::FindChild(room, platform::FirstChild(room, u"RICHCNTL"), u"RICHCNTL");
    platform::TrySendText(input, WM_SETTEXT, 0, line) && platform::TrySend(input, WM_CHAR, 13, 0);
  };
  std::vector<double> plain, kept;
  for (int r = 0; r < 4 * rounds; ++r) {
    if (r % 4 == 0) sim.Command("room", {{"name", "Batch " + std::to_string(r)}});  // a short transcript
    const int n = 50;
    plain.push_back(Seconds([&] {
                      for (int k = 0; k < n; ++k) setAndEnter();
                    }) /
                    n);
    kept.push_back(Seconds([&] {
                     for (int k = 0; k < n; ++k) aol::ChatSend(line);
                   }) /
                   n);
  }
  std::printf("ChatSend against set and Enter alone, alternating batches (ms, median):\n");
  std::printf("  set and Enter %9.3f  ChatSend %9.3f  ratio %5.2f\n", Median(plain) * 1000, Median(kept) * 1000,
              Median(kept) / Median(plain));
}

// Messages the client receives for one operation, with the box it types
// into empty and with the user's unsent text in it.
void MessageCounts(corvix::sim::Sim& sim) {
  struct Row {
    const char* name;
    const char* box;
    std::function<void()> run;
  };
  const Row rows[] = {
      {"ChatSend", "input", [] { aol::ChatSend(u"<Font Color=#0000FF>a line of chat"); }},
      {"SendIM (delivered)", "keyword", [] { aol::SendIM(u"Bob", u"hello there"); }},
      {"SendIM (offline box)", "keyword", [] { aol::SendIM(u"Nobody", u"hello there"); }},
  };
  std::printf("messages the client receives per operation (box empty, box holding the user's text):\n");
  for (const Row& r : rows) {
    std::size_t counts[2] = {0, 0};
    for (int typed = 0; typed < 2; ++typed) {
      sim.Setup({{"visible", false}, {"im", {{"online", {"Bob"}}}}});
      if (typed) sim.Command("live.type", {{"box", r.box}, {"text", "half typed"}, {"sel", {2, 6}}});
      sim.ClearLog();
      r.run();
      counts[typed] = sim.Messages().size();
    }
    std::printf("  %-28s %6zu %6zu\n", r.name, counts[0], counts[1]);
  }
}

#ifndef CORVIX_BASELINE
// Corvix Idle started beside the client, its welcome box answered and its
// banners posted; gives its process.
HANDLE StartIdle(corvix::sim::Sim& sim) {
  wchar_t self[MAX_PATH];
  std::wstring dir(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  dir.resize(dir.find_last_of(L"\\/") + 1);
  std::wstring exe = dir + L"CorvixIdle.exe", cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  HWND box = nullptr;
  platform::WaitUntil([&] { return (box = FindWindowA("#32770", "Corvix Idler")) != nullptr; }, 10.0, false);
  if (box) PostMessageW(FindWindowExA(box, nullptr, "Button", nullptr), BM_CLICK, 0, 0);
  platform::WaitUntil([&] { return sim.Transcript().size() >= 3; }, 10.0, false);
  return pi.hProcess;
}

// With the client hung for good: the first operation after the hang began
// (a send waits its whole bound while the client has been stuck less than
// about 5 s), and the same again while it stays hung.
void Hung(corvix::sim::Sim& sim) {
  // An operation together with the client state it is to run against.
  struct Family {
    const char* name;
    json scenario;
    std::function<void()> run;
  };
  const json signedOn = {{"visible", false}, {"menus", json::object()}};
  const std::vector<Family> families = {
      {"chat (ChatSend)", signedOn, [] { aol::ChatSend(u"hello"); }},
      {"chat (ChatSendLines, 3 lines)", signedOn, [] { aol::ChatSendLines(u"line one\r\nline two\r\nline three"); }},
      {"keyword (RunKeyword)", signedOn, [] { aol::RunKeyword(u"aol://2719:2-2-vb6"); }},
      {"IM (SendIM)", signedOn, [] { aol::SendIM(u"Bob", u"hi"); }},
      {"IM (IMAvailable)", signedOn, [] { aol::IMAvailable(u"Bob"); }},
      {"rooms (ErrorCount)",
       {{"visible", false}, {"windows", {{{"kind", "error"}, {"entries", {{{"name", "Bob"}, {"reason", "gone"}}}}}}}},
       [] { aol::ErrorCount(); }},
      {"mail (SendMail)", signedOn, [] { aol::SendMail(u"Bob", u"s", u"m"); }},
      {"mail (MailRemoveDuplicates)",
       {{"visible", false}, {"windows", {{{"kind", "mailbox"}, {"pages", {MailItems(200, 1), {}, {}}}}}}},
       [] { aol::MailRemoveDuplicates(0, false); }},
      {"menus (ToolbarMenuRun)", signedOn, [] { aol::ToolbarMenuRun(aol::ToolbarMenu::Menu3Down2); }},
      {"profile (GetProfile)", signedOn, [] { aol::GetProfile(u"Bob"); }},
      {"parental (CanSetParentalControls)", signedOn, [] { aol::CanSetParentalControls(); }},
      {"people (ChatRoomCount)", signedOn, [] { aol::ChatRoomCount(); }},
      {"people (TickRoomMemberByName)", signedOn, [] { aol::TickRoomMemberByName(u"MiaTheCat"); }},
  };
  std::printf("client hung for good (send bound %.1f s, WM_NULL check %.2f s):\n", platform::Bounds().send,
              platform::Bounds().alive);
  std::printf("  %-36s %10s %10s\n", "family", "first s", "again s");
  for (const Family& f : families) {
    sim.Setup(f.scenario);
    sim.Command("faults.hang");
    // The declarators are evaluated in order, so the first call finishes before the second starts,
    // with no unhang between them.
    const double first = Seconds(f.run), again = Seconds(f.run);
    std::printf("  %-36s %10.3f %10.3f\n", f.name, first, again);
    sim.Command("faults.unhang");
    // Gives the platform layer up to 2 s to see the client answering again, so that one family's
    // hang does not carry over into the next one's timing.
    platform::WaitUntil([&] { return !platform::ClientHung(); }, 2.0, false);
  }
  sim.Setup({{"user", "Zarmo"}});
  // Must come before the hang, since the start waits for banners to reach the client's transcript.
  HANDLE idle = StartIdle(sim);
  if (!idle) return;
  sim.Command("faults.hang");
  HWND form = FindWindowW(L"CorvixIdleMain", L"Corvix Idle");
  const double t0 = platform::Monotonic();
  PostMessageW(form, WM_CLOSE, 0, 0);
  // Waits at most 20 s; a process still running then is printed with about that time and "(not
  // ended)", and is terminated below.
  const bool ended = WaitForSingleObject(idle, 20000) == WAIT_OBJECT_0;
  std::printf("  %-36s %10.3f %10s\n", "Corvix Idle closes", platform::Monotonic() - t0, ended ? "" : "(not ended)");
  sim.Command("faults.unhang");
  if (!ended) TerminateProcess(idle, 1);
  CloseHandle(idle);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  bool hung = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--no-hung")) hung = false;
  }
  corvix::sim::Sim sim({{"visible", false}});
  Answering(sim, std::max(1, rounds));
  MessageCounts(sim);
  ChatSendRatio(sim, std::max(1, rounds));
#ifndef CORVIX_BASELINE
  if (hung) Hung(sim);
#else
  (void)hung;
#endif
  return 0;
}
