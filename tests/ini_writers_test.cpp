// Writers of one file at once (processes and threads), files that are links
// or have several names or private permissions, and writers killed midway.
// The writer processes are this program again, running the disabled test
// IniWriterChild.DISABLED_Run with its orders in the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "local/ini.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

using corvix::platform::FromAnsi;
namespace local = corvix::local;
namespace platform = corvix::platform;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The writer: CVX_COUNT writes of the value <i> under the key CVX_KEY<i>
// (or of the value <CVX_KEY>-<i> under the one key CVX_SAME when it is
// set), each true noted at once as a line "<i>" in the file CVX_REPORT.
TEST(IniWriterChild, DISABLED_Run) {
  const std::u16string file = FromAnsi(Env("CVX_FILE")), key = FromAnsi(Env("CVX_KEY"));
  const int count = std::atoi(Env("CVX_COUNT").c_str());
  const std::u16string sameKey = FromAnsi(Env("CVX_SAME"));
  HANDLE report = CreateFileA(Env("CVX_REPORT").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(report, INVALID_HANDLE_VALUE);
  for (int i = 0; i < count; ++i) {
    const std::u16string n = FromAnsi(std::to_string(i));
    const bool ok = !sameKey.empty() ? local::WriteIniValue(u"W", sameKey, key + u"-" + n, file)
                         : local::WriteIniValue(u"W", key + n, n, file);
    if (!ok) continue;
    const std::string line = std::to_string(i) + "\n";
    DWORD w = 0;
    WriteFile(report, line.data(), static_cast<DWORD>(line.size()), &w, nullptr);
  }
  CloseHandle(report);
}

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string ReadAll(const std::string& p) {
  platform::FileRead r = platform::ReadDiskFile(FromAnsi(p), 1u << 30);
  return r.result == platform::ReadResult::kRead ? r.bytes : "<absent>";
}

void WriteAll(const std::string& p, const std::string& bytes) {
  HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD w = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
  CloseHandle(h);
}

// The numbers noted in a report, whole lines only (a writer killed while it
// noted one leaves half a line).
std::set<int> Reported(const std::string& report) {
  std::set<int> out;
  const std::string text = ReadAll(report);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.insert(std::atoi(text.substr(start, end - start).c_str()));
  return out;
}

// Each test in a folder of its own under Z:\tmp, so that the Linux side (the
// links and permissions Wine shows through) can reach it by the same name.
class IniWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine()) GTEST_SKIP() << "the files are made and checked from the Linux side of Wine";
    static int serial = 0;
    linux_ = "/tmp/corvix_writers_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial);
    dir_ = "Z:" + linux_;
    for (char& c : dir_) if (c == '/') c = '\\';
    Sh("rm -rf " + linux_ + " && mkdir -p " + linux_);
    ASSERT_NE(GetFileAttributesA(dir_.c_str()), INVALID_FILE_ATTRIBUTES);
    platform::FileLockWait() = 5;
  }
  void TearDown() override {
    platform::FileLockWait() = 2;
    if (!linux_.empty()) Sh("rm -rf " + linux_);
  }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  std::u16string WPath(const std::string& name) const { return FromAnsi(Path(name)); }
  std::string LinuxPath(const std::string& name) const { return linux_ + "/" + name; }

  // A shell command on the Linux side; gives what it printed. Wine starts a
  // Linux program without a process to wait for, so its output is moved
  // into place when it ends and looked for here.
  std::string Sh(const std::string& command) {
    static int serial = 0;
    const std::string out = "/tmp/corvix_writers_sh_" + std::to_string(GetCurrentProcessId()) + "_" +
                            std::to_string(++serial);
    // The command line is split as Windows splits it: one argument in
    // double quotes, its own double quotes escaped.
    std::string line = "/bin/sh -c \"";
    for (char c : "(" + command + ") > " + out + ".part 2>&1; mv " + out + ".part " + out)
      line += c == '"' ? std::string("\\\"") : std::string(1, c);
    line += "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "cannot run " << command;
      return {};
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string z = "Z:" + out;
    for (char& c : z) if (c == '/') c = '\\';
    for (int i = 0; i < 2000 && GetFileAttributesA(z.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(5);
    std::string text = ReadAll(z);
    DeleteFileA(z.c_str());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // This program started as a writer; its handle.
  HANDLE StartWriter(const std::string& file, const std::string& key, int count, bool same, const std::string& report) {
    SetEnvironmentVariableA("CVX_FILE", file.c_str());
    SetEnvironmentVariableA("CVX_KEY", key.c_str());
    SetEnvironmentVariableA("CVX_COUNT", std::to_string(count).c_str());
    SetEnvironmentVariableA("CVX_SAME", same ? "K" : nullptr);
    SetEnvironmentVariableA("CVX_REPORT", report.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = std::string("\"") + self +
                       "\" --gtest_filter=IniWriterChild.DISABLED_Run --gtest_also_run_disabled_tests";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;  // its gtest chatter goes nowhere
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    return pi.hProcess;
  }

  static std::u16string Value(const std::u16string& file, const std::string& key) {
    std::u16string k = FromAnsi(key);
    return local::ReadIniValue(u"W", k, file);
  }

  // The settings every test starts with, and that must stay.
  void Seed(const std::string& name) {
    WriteAll(Path(name), "[Keep]\r\nA=1\r\nB=two\r\n[W]\r\nOLD=old\r\n");
  }
  void ExpectSeedKept(const std::u16string& file) {
    std::u16string a = u"A", b = u"B", old = u"OLD";
    EXPECT_EQ(local::ReadIniValue(u"Keep", a, file), u"1");
    EXPECT_EQ(local::ReadIniValue(u"Keep", b, file), u"two");
    EXPECT_EQ(local::ReadIniValue(u"W", old, file), u"old");
  }
  // The copies a write keeps beside its file.
  std::string Copies() { return Sh("cd " + linux_ + " && ls -a | grep \"^~cvx\" || true"); }

  std::string dir_, linux_;
};

// Every write that gives true is in the file afterwards, with every other
// setting: writers in several processes and in threads of this one, each
// on keys of its own or all on one key.
TEST_F(IniWritersTest, EveryTrueIsInTheFile) {
  struct Case {
    const char* name;
    int processes, threads, writes;
    bool sameKey, newFile = false;
  } cases[] = {
      {"2 processes, own keys", 2, 0, 60, false},
      {"8 processes, own keys", 8, 0, 15, false},
      {"2 processes, one key", 2, 0, 40, true},
      {"4 threads, own keys", 0, 4, 30, false},
      {"4 threads, one key", 0, 4, 20, true},
      {"8 threads, own keys, no file at first", 0, 8, 5, false, true},
  };
  int caseNo = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "w" + std::to_string(++caseNo) + ".ini";
    if (!c.newFile) Seed(name);
    const std::u16string file = WPath(name);
    const int writers = c.processes + c.threads;
    std::vector<std::set<int>> trues(writers);
    std::vector<std::string> keys;
    for (int w = 0; w < writers; ++w) keys.push_back(c.sameKey ? "K" : "K" + std::to_string(w) + "_");
    if (c.processes) {
      std::vector<HANDLE> children;
      for (int w = 0; w < writers; ++w)
        children.push_back(StartWriter(Path(name), c.sameKey ? "K" + std::to_string(w) : keys[w], c.writes, c.sameKey,
                                       Path("report" + std::to_string(w))));
      WaitForMultipleObjects(static_cast<DWORD>(children.size()), children.data(), TRUE, 60000);
      for (HANDLE h : children) CloseHandle(h);
      for (int w = 0; w < writers; ++w) trues[w] = Reported(Path("report" + std::to_string(w)));
    } else {
      std::vector<std::thread> threads;
      for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
          for (int i = 0; i < c.writes; ++i) {
            const std::u16string n = FromAnsi(std::to_string(i));
            const std::u16string key = FromAnsi(c.sameKey ? "K" : keys[w]);
            const bool ok = c.sameKey ? local::WriteIniValue(u"W", key, FromAnsi("K" + std::to_string(w) + "-") + n, file)
                                      : local::WriteIniValue(u"W", key + n, n, file);
            if (ok) trues[w].insert(i);
          }
        });
      for (auto& t : threads) t.join();
    }
    if (!c.newFile) ExpectSeedKept(file);
    std::size_t total = 0;
    for (int w = 0; w < writers; ++w) total += trues[w].size();
    EXPECT_EQ(total, static_cast<std::size_t>(writers * c.writes)) << "writes refused under no strain";
    if (c.sameKey) {
      // The value left is the last true write of one of the writers.
      std::set<std::u16string> lasts;
      for (int w = 0; w < writers; ++w)
        if (!trues[w].empty())
          lasts.insert(FromAnsi("K" + std::to_string(w) + "-" + std::to_string(*trues[w].rbegin())));
      EXPECT_EQ(lasts.count(Value(file, "K")), 1u) << platform::ToAnsi(Value(file, "K"));
    } else {
      int missing = 0;
      for (int w = 0; w < writers; ++w)
        for (int i : trues[w]) missing += Value(file, keys[w] + std::to_string(i)) != FromAnsi(std::to_string(i));
      EXPECT_EQ(missing, 0);
    }
    EXPECT_EQ(Copies(), "");
  }
}

// A writer that cannot have the file within the bound gives false and
// changes nothing; once the file is free the write is made.
TEST_F(IniWritersTest, WriterThatCannotHaveTheFileChangesNothing) {
  Seed("busy.ini");
  const std::u16string file = WPath("busy.ini");
  const std::string before = ReadAll(Path("busy.ini"));
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    platform::ReplaceThroughCopy(file, [&](const std::u16string&, std::string_view) {
      holding = true;
      while (!release) Sleep(5);
      return false;  // and so changes nothing
    });
  });
  while (!holding) Sleep(5);
  platform::FileLockWait() = 0.2;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(local::WriteIniValue(u"W", u"NEW", u"v", file));
  EXPECT_FALSE(platform::ReplaceFileContents(file, "x"));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(waited, 1.5);
  release = true;
  holder.join();
  EXPECT_EQ(ReadAll(Path("busy.ini")), before);
  EXPECT_TRUE(local::WriteIniValue(u"W", u"NEW", u"v", file));
  EXPECT_EQ(Value(file, "NEW"), u"v");
  ExpectSeedKept(file);
}

// Readers see a file as it was before a write or after it, never halfway:
// the setting they read, after the section that writes make grow, is
// always there.
TEST_F(IniWritersTest, ReadersNeverSeeAWriteHalfway) {
  WriteAll(Path("r.ini"), "[W]\r\nOLD=old\r\n[Keep]\r\nA=1\r\nB=two\r\n");
  const std::u16string file = WPath("r.ini");
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, wrong{0};
  std::thread reader([&] {
    while (!done) {
      std::u16string a = u"A";
      wrong += local::ReadIniValue(u"Keep", a, file) != u"1";
      ++reads;
    }
  });
  int written = 0;
  for (int i = 0; i < 40; ++i)
    written += local::WriteIniValue(u"W", FromAnsi("BIG" + std::to_string(i)), std::u16string(8000, u'a' + i % 26), file);
  done = true;
  reader.join();
  EXPECT_EQ(written, 40);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(wrong.load(), 0) << "of " << reads.load() << " reads";
  ExpectSeedKept(file);
}

// The file keeps its identity: a link is written through (and stays a
// link), every name of a file with two names sees the write, an owner-only
// file stays owner-only, and so do the INI writes and the saves alike.
TEST_F(IniWritersTest, FileKeepsItsIdentity) {
  Seed("target.ini");
  Sh("cd " + linux_ + " && ln -s target.ini link.ini && mkdir sub && ln -s ../target.ini sub/far.ini");
  EXPECT_TRUE(local::WriteIniValue(u"W", u"VIA", u"link", WPath("link.ini")));
  EXPECT_TRUE(local::WriteIniValue(u"W", u"FAR", u"away", WPath("sub\\far.ini")));
  EXPECT_EQ(Sh("cd " + linux_ + " && readlink link.ini sub/far.ini"), "target.ini\n../target.ini");
  EXPECT_EQ(Value(WPath("target.ini"), "VIA"), u"link");
  EXPECT_EQ(Value(WPath("target.ini"), "FAR"), u"away");
  ExpectSeedKept(WPath("target.ini"));
  EXPECT_EQ(Sh("cd " + linux_ + " && ls -a sub | grep cvx || true"), "");  // copies go beside the target

  Seed("one.ini");
  ASSERT_TRUE(CreateHardLinkA(Path("two.ini").c_str(), Path("one.ini").c_str(), nullptr));
  EXPECT_TRUE(local::WriteIniValue(u"W", u"BOTH", u"names", WPath("two.ini")));
  EXPECT_EQ(ReadAll(Path("one.ini")), ReadAll(Path("two.ini")));
  EXPECT_EQ(Value(WPath("one.ini"), "BOTH"), u"names");
  EXPECT_EQ(Sh("stat -c %h " + LinuxPath("one.ini")), "2");

  Seed("private.ini");
  WriteAll(Path("private.txt"), "old\r\n");
  Sh("chmod 600 " + LinuxPath("private.ini") + " " + LinuxPath("private.txt") + " && chmod 640 " + LinuxPath("target.ini"));
  const std::string inode = Sh("stat -c %i " + LinuxPath("private.ini"));
  EXPECT_TRUE(local::WriteIniValue(u"W", u"SECRET", u"s", WPath("private.ini")));
  EXPECT_TRUE(platform::ReplaceFileContents(WPath("private.txt"), "new\r\n"));
  EXPECT_TRUE(local::WriteIniValue(u"W", u"MODE", u"m", WPath("link.ini")));
  EXPECT_EQ(Sh("cd " + linux_ + " && stat -c %a private.ini private.txt target.ini"), "600\n600\n640");
  EXPECT_EQ(Sh("stat -c %i " + LinuxPath("private.ini")), inode);
  EXPECT_EQ(ReadAll(Path("private.txt")), "new\r\n");
  // Hidden and archive attributes stay too.
  SetFileAttributesA(Path("one.ini").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(local::WriteIniValue(u"W", u"H", u"h", WPath("one.ini")));
  EXPECT_EQ(GetFileAttributesA(Path("one.ini").c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Copies(), "");
}

// Writers killed at random points: the file is never left without a
// setting it held or a write that said true; what a killed writer left is
// readable by its owner alone and gone after the next write of the file,
// and other files that look alike stay.
TEST_F(IniWritersTest, WriterKilledAnywhereLeavesTheFileWhole) {
  Seed("k.ini");
  const std::u16string file = WPath("k.ini");
  // Not the file's own copies, though named alike.
  WriteAll(Path("~cvx0000000000000000.tmp"), "mine");
  WriteAll(Path("~cvx0000000000000000.old"), "mine too");
  WriteAll(Path("cvx1A2B.tmp"), "someone's");
  const std::string others = Sh("cd " + linux_ + " && ls -a | grep cvx");
  std::mt19937 random(12345);
  std::map<int, std::set<int>> trues;  // per writer
  int leftBehind = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    const std::string report = Path("report" + std::to_string(run));
    HANDLE child = StartWriter(Path("k.ini"), "R" + std::to_string(run) + "_", 1000, false, report);
    // Until it has written a little, then a random moment later.
    for (int i = 0; i < 400 && Reported(report).size() < 2; ++i) Sleep(5);
    Sleep(std::uniform_int_distribution<int>(0, 30)(random));
    TerminateProcess(child, 9);
    WaitForSingleObject(child, 5000);
    CloseHandle(child);
    trues[run] = Reported(report);
    // What it left is its owner's alone.
    const std::string left = Sh("cd " + linux_ + " && for f in ~cvx*; do case $f in ~cvx0000000000000000.*) ;; *) "
                                "[ -e \"$f\" ] && stat -c %A \"$f\";; esac; done; true");
    if (!left.empty()) {
      ++leftBehind;
      for (std::size_t at = 0; at + 10 <= left.size(); at += 11) EXPECT_EQ(left.substr(at + 7, 3), "---") << left;
    }
    ASSERT_TRUE(local::WriteIniValue(u"W", FromAnsi("AFTER" + std::to_string(run)), u"x", file));
    EXPECT_EQ(Sh("cd " + linux_ + " && ls -a | grep cvx"), others);
  }
  ExpectSeedKept(file);
  int missing = 0;
  for (const auto& [run, numbers] : trues) {
    for (int i : numbers) missing += Value(file, "R" + std::to_string(run) + "_" + std::to_string(i)) != FromAnsi(std::to_string(i));
    missing += Value(file, "AFTER" + std::to_string(run)) != u"x";
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(ReadAll(Path("~cvx0000000000000000.tmp")), "mine");
  std::printf("killed writers: %d of 12 left a copy behind\n", leftBehind);
}

}  // namespace
