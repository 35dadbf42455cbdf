// INI values, file existence and attributes, box files and sound, each test in
// a temporary folder of its own under %TEMP%.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <system_error>
#include <vector>

#include "local/files.h"
#include "local/ini.h"
#include "local/sound.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "platform/sound.h"

namespace {

using corvix::platform::FromAnsi;
using corvix::platform::Window;
namespace local = corvix::local;

// Wide calls: the tests leave files whose names the code page cannot hold.
void RemoveTreeW(const std::wstring& dir) {
  // The search also lists hidden, system and read-only entries, so files that tests leave with
  // those attributes are reached. When dir does not exist the handle is invalid, the loop is
  // skipped and RemoveDirectoryW merely fails, which lets SetUp call this on a folder that was
  // never made.
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = d.cFileName;
      // Following these two entries would recurse into the same folder again or climb into its
      // parent and delete there. In a do-while, continue jumps to the condition, so FindNextFileW
      // still moves on.
      if (name == L"." || name == L"..") continue;
      std::wstring p = dir + L"\\" + name;
      // DeleteFileW refuses a read-only file, so the attributes are cleared first. The directory
      // test below uses the attributes the search returned, which this call does not change.
      SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTreeW(p);
      else
        DeleteFileW(p.c_str());
    } while (FindNextFileW(h, &d));
    // The search handle keeps the folder open, so it is closed before the folder itself is
    // removed.
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}
// Copying unit by unit is enough to get from char16_t to wchar_t, because both hold UTF-16 units
// of 16 bits on Windows.
void RemoveTree(const std::string& dir) {
  std::u16string w = FromAnsi(dir);
  RemoveTreeW(std::wstring(w.begin(), w.end()));
}

// One sound call as the hook in SetUp saw it. The hook is handed string views, which own nothing,
// so the text is copied into strings that can be checked after the call has returned.
struct SoundCall {
  std::string call;
  std::u16string text;
  unsigned flags;
};

// Googletest builds a new fixture object for each test, so the folder, the parent window and the
// recorded sounds start empty every time. SetUp and TearDown must stay in balance, because the
// sound hook they set and clear lives outside the object.
class LocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // Static, since the fixture object is new for each test and a member would restart at zero.
    // Process 1234 gets corvix_local_1234_1, then corvix_local_1234_2, while the process id keeps
    // runs side by side apart.
    static int serial = 0;
    dir_ = std::string(tmp) + "corvix_local_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++serial);
    // Process ids are reused, so a run that ended before its TearDown may have left a folder of
    // this very name, and CreateDirectoryA fails on a folder that exists.
    RemoveTree(dir_);
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    corvix::platform::SetSoundHookForTest([this](std::string_view call, std::u16string_view text, unsigned flags) {
      sounds_.push_back({std::string(call), std::u16string(text), flags});
    });
  }
  void TearDown() override {
    // The hook captured this fixture's address. Left in place, it would have a later sound call
    // append to the sounds_ of a destroyed object.
    corvix::platform::SetSoundHookForTest(nullptr);
    // Destroying the parent destroys its child controls with it, so the handles that Control
    // returns need no cleanup by the tests.
    if (parent_) DestroyWindow(parent_);
    RemoveTree(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  std::u16string WPath(const std::string& name) const { return FromAnsi(Path(name)); }

  // The bytes go to disk unchanged, so tests can state exact line ends. Non-zero attributes
  // replace the whole set once the handle is closed; 0 leaves a normal file. A failed ASSERT in
  // here returns from this helper only, and the calling test carries on.
  void Write(const std::string& name, const std::string& bytes, DWORD attributes = 0) {
    std::string p = Path(name);
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD w = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
    CloseHandle(h);
    if (attributes) SetFileAttributesA(p.c_str(), attributes);
  }
  // Gives "<absent>" whenever the file cannot be opened, so a missing file and an empty one, which
  // gives "", compare differently. Bytes are not translated, so "\r\n" stays two characters.
  std::string Read(const std::string& name) const {
    std::string p = Path(name), out;
    HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<absent>";
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
  }
  // A missing file gives INVALID_FILE_ATTRIBUTES, in which every bit is set: masked with 0x07 it
  // yields 7. Comparing the masked value with one exact attribute therefore also shows that the
  // file is there.
  DWORD Attrs(const std::string& name) const { return GetFileAttributesA(Path(name).c_str()); }
  // Counts folders as well as files. FindFirstFileA has already delivered one entry when the loop
  // starts, hence the count goes up before the first FindNextFileA.
  int CountFiles(const std::string& pattern) const {
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(Path(pattern).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n; while (FindNextFileA(h, &d));
    FindClose(h);
    return n;
  }

  // A hidden window of our own with the controls the box operations work on;
  // wide windows, as the system's own are.
  Window Control(const wchar_t* cls, DWORD style) {
    // Made at the first control a test asks for, so tests without controls create no window.
    // Without WS_VISIBLE it stays off the screen, yet it can still be the parent that WS_CHILD
    // windows need.
    if (!parent_) {
      parent_ = CreateWindowExW(0, L"STATIC", L"local test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    HWND h = CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 200, 100, parent_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(h, nullptr);
    return reinterpret_cast<Window>(h);
  }
  Window Edit() { return Control(L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN); }
  // Neither this style nor the one in Combo asks for sorting, so items keep the order in which
  // they were added. The expected file bytes and item lists depend on that.
  Window List() { return Control(L"LISTBOX", 0); }
  Window Combo() { return Control(L"COMBOBOX", CBS_DROPDOWN); }
  // Wide text straight into our own controls, past the code page.
  static const wchar_t* Wz(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
  static void SetWide(Window box, const std::u16string& text) { SetWindowTextW(reinterpret_cast<HWND>(box), Wz(text)); }
  // Sends the item straight to the control with the wide call, so the list holds exactly these
  // characters. The tests for replaced characters use it to be sure that any "?" comes from the
  // save and not from filling the box.
  static void AddWide(Window box, const std::u16string& item, bool combo = false) {
    SendMessageW(reinterpret_cast<HWND>(box), combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wz(item)));
  }

  // Appends without clearing, so a second call on the same box adds to what it holds.
  // PairFileExactBytesAndBack uses this to make its first list longer than its second.
  static void Fill(Window box, const std::vector<std::u16string>& items, bool combo = false) {
    for (const auto& s : items) corvix::platform::SendText(box, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, s);
  }
  // Reads the items back in index order. List and combo boxes have different message numbers for
  // count, length and text, so the flag has to switch all three together; combo must match the
  // kind of control.
  static std::vector<std::u16string> Items(Window box, bool combo = false) {
    std::vector<std::u16string> out;
    auto n = corvix::platform::Send(box, combo ? CB_GETCOUNT : LB_GETCOUNT);
    for (decltype(n) i = 0; i < n; ++i)
      out.push_back(combo ? corvix::platform::ReadListItem(box, i, CB_GETLBTEXTLEN, CB_GETLBTEXT)
                          : corvix::platform::ReadListItem(box, i, LB_GETTEXTLEN, LB_GETTEXT));
    return out;
  }

  // Full path without a final backslash; Path adds the separator. WPath("") therefore gives the
  // folder with a trailing backslash, ready for a wide name to be appended.
  std::string dir_;
  HWND parent_ = nullptr;
  // Filled by the hook in the order of the calls, which lets a test check the sequence by index.
  std::vector<SoundCall> sounds_;
};

// ---- INI values

TEST_F(LocalTest, IniValueFoundUnderAnyCaseOfItsKey) {
  std::u16string file = WPath("set.ini");
  local::WriteIniValue(u"Settings", u"Colour", u"Blue", file);
  local::WriteIniValue(u"Settings", u"Farbe", u"Gr\u00fcn", file);
  // The file holds the key in upper case although it was given as "Colour". Reads must then match
  // without regard to case, which the loop below tries with four spellings.
  EXPECT_NE(Read("set.ini").find("COLOUR=Blue"), std::string::npos) << Read("set.ini");
  for (std::u16string key : {u"Colour", u"COLOUR", u"cOlOuR", u"colour"}) {
    EXPECT_EQ(local::ReadIniValue(u"Settings", key, file), u"Blue");
    // ReadIniValue takes the key by reference and leaves it in lower case. The loop variable is a
    // fresh u16string each time round, so each spelling is tested unaltered.
    EXPECT_EQ(key, u"colour");
  }
  std::u16string key = u"FARBE";
  // The section was written as "Settings" and is asked for as "settings": its case does not matter
  // either. The umlaut makes the round trip through the code page.
  EXPECT_EQ(local::ReadIniValue(u"settings", key, file), u"Gr\u00fcn");
  EXPECT_EQ(key, u"farbe");
}

TEST_F(LocalTest, IniLongValueReadsBackAs749Characters) {
  std::u16string file = WPath("long.ini"), value(800, u'v');
  // Index 748 is the 749th character, the last one a read returns, and index 749 is the first one
  // dropped. With different letters there, a result one character too short or too long fails the
  // comparison.
  value[748] = u'x';
  value[749] = u'y';
  local::WriteIniValue(u"S", u"K", value, file);
  std::u16string key = u"K";
  EXPECT_EQ(local::ReadIniValue(u"S", key, file), value.substr(0, 749));
}

TEST_F(LocalTest, IniMissingFileSectionOrKeyReadsEmptyAndKeyIsLowered) {
  std::u16string file = WPath("some.ini");
  local::WriteIniValue(u"S", u"K", u"v", file);
  struct Case { std::u16string section, key, file; } cases[] = {
      {u"S", u"MiSSing", file}, {u"Other", u"\u00c4PFEL", file}, {u"S", u"K", WPath("none.ini")}};
  // By reference, so that the lowered keys remain in the table for the three checks after the
  // loop. A failed lookup lowers the key just as a successful one does.
  for (auto& c : cases) {
    EXPECT_EQ(local::ReadIniValue(c.section, c.key, c.file), u"");
  }
  EXPECT_EQ(cases[0].key, u"missing");
  // Lowering is not limited to ASCII: the capital A with umlaut becomes its small form.
  EXPECT_EQ(cases[1].key, u"\u00e4pfel");
  EXPECT_EQ(cases[2].key, u"k");
}

// Writes that would corrupt the file, plant keys or store another key than
// the one asked for are refused and leave the file byte for byte as it was.
TEST_F(LocalTest, IniWritesThatWouldCorruptAreRefused) {
  const std::string before = "[S]\r\nK=old\r\n";
  Write("r.ini", before);
  const std::u16string file = WPath("r.ini");
  // The rows spoil the value first, then the key, then the section, with one fault per row so that
  // each refusal has a single cause. Strings with a zero inside are built with an explicit length,
  // as a plain literal would end at the zero. The length 65536 is 0 when cut to 16 bits, so it
  // must be refused by its full size.
  struct Case { std::u16string section, key, value; } cases[] = {
      {u"S", u"K", u"line1\r\n[S2]\r\nK2=injected"},
      {u"S", u"K", u"a\nb"},
      {u"S", u"K", u"a\rb"},
      {u"S", u"K", std::u16string(u"a\0b", 3)},
      {u"S", u"K", std::u16string(local::kMaxIniText + 1, u'v')},
      {u"S", u"K", std::u16string(65536, u'v')},
      {u"S", u"K", u"\u041f\u0440\u0438"},        // not in the code page
      {u"S", u"K", u"\uff0a\uff21"},              // would be "*A" by best fit
      {u"S", u"K\r\nK2", u"v"},
      {u"S", u"a=b", u"v"},
      {u"S", u"[S2]", u"v"},
      {u"S", u";c", u"v"},
      {u"S", u"\u041a\u043b\u044e\u0447", u"v"},  // would be stored as "????"
      {u"S", std::u16string(u"K\0x", 3), u"v"},
      {u"S]x", u"K", u"v"},
      {u"S\nT", u"K", u"v"},
      {u"\u0421", u"K", u"v"},
      {u"S", std::u16string(local::kMaxIniText + 1, u'k'), u"v"},  // stray bytes
      {std::u16string(local::kMaxIniText + 1, u's'), u"K", u"v"},  // a crash
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(local::WriteIniValue(c.section, c.key, c.value, file))
        << corvix::platform::ToAnsi(c.section) << "/" << corvix::platform::ToAnsi(c.key);
    // Compared after each case and not once at the end, so a failure names the row that changed
    // the file.
    EXPECT_EQ(Read("r.ini"), before) << corvix::platform::ToAnsi(c.key);
  }
  // Had the first row's value been written as it stands, the file would now hold a section S2 with
  // a key K2.
  std::u16string k2 = u"K2";
  EXPECT_EQ(local::ReadIniValue(u"S2", k2, file), u"");
  // A path longer than the profile functions hold is refused, not answered
  // with success and nothing written.
  const std::u16string longPath = WPath(std::string(300, 'n') + ".ini");
  // The name alone has 304 characters, more than MAX_PATH (260), before the folder is even added.
  EXPECT_FALSE(local::WriteIniValue(u"S", u"K", u"v", longPath));
  std::u16string longKey = u"K";
  EXPECT_EQ(local::ReadIniValue(u"S", longKey, longPath), u"");
  // A file name the code page cannot hold is not narrowed to another one.
  EXPECT_FALSE(local::WriteIniValue(u"S", u"K", u"v", WPath("") + u"\u0444.ini"));
  // Only r.ini may match. A file created under a shortened or narrowed name by either refused
  // write would raise the count.
  EXPECT_EQ(CountFiles("*.ini"), 1);

  // The longest value allowed is stored, and reads back as its first 749 characters.
  const std::u16string longest(local::kMaxIniText, u'w');
  // Together with the row of kMaxIniText + 1 characters above, this pins the limit: exactly
  // kMaxIniText is accepted, one more is not.
  EXPECT_TRUE(local::WriteIniValue(u"S", u"K", longest, file));
  std::u16string k = u"K";
  EXPECT_EQ(local::ReadIniValue(u"S", k, file), longest.substr(0, 749));
}

// Names a write would refuse find nothing, even where the file holds lines
// that the lossy names would have matched.
TEST_F(LocalTest, IniReadsOfRefusedNamesFindNothing) {
  Write("p.ini", "[S]\r\n??" "?\?=planted\r\na=b=c\r\nK=v\r\n[????]\r\nK=planted\r\n");
  const std::u16string file = WPath("p.ini");
  struct Case { std::u16string section, key; } cases[] = {
      {u"S", u"\u041a\u043b\u044e\u0447"}, {u"S", u"a=b"}, {u"\u0421\u0435\u043a\u0446", u"K"},
      {u"S\r\n[S]", u"K"}, {u"S", std::u16string(u"K\0", 2)}, {u"S]", u"K"},
  };
  for (auto& c : cases) EXPECT_EQ(local::ReadIniValue(c.section, c.key, file), u"") << corvix::platform::ToAnsi(c.key);
  EXPECT_EQ(cases[0].key, u"\u043a\u043b\u044e\u0447");  // still lowered
  std::u16string key = u"K";
  // After the refused names, an ordinary read of the same section still works, so the empty
  // answers above were not caused by an unreadable file.
  EXPECT_EQ(local::ReadIniValue(u"S", key, file), u"v");
  EXPECT_TRUE(local::WriteIniValue(u"S", u"K", u"caf\u00e9", file));
  // The read above left key as "k"; the lookup still finds the entry, since matching ignores case.
  EXPECT_EQ(local::ReadIniValue(u"S", key, file), u"caf\u00e9");
}

// ---- The existence test and attributes

TEST_F(LocalTest, HiddenFileIsNotFound) {
  Write("h.wav", "RIFF", FILE_ATTRIBUTE_HIDDEN);
  std::u16string p = WPath("h.wav");
  EXPECT_FALSE(local::FileExists(p));
  // To these functions a hidden file counts as missing, so SetFileNormal leaves it hidden and
  // FileAttributes gives 0 instead of the hidden bit. A caller that hides a file with
  // SetFileHidden cannot bring it back with SetFileNormal.
  local::SetFileNormal(p);
  EXPECT_TRUE(Attrs("h.wav") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(local::FileAttributes(p), 0);
  local::PlayWave(p);
  local::PlayMedia(p);
  EXPECT_TRUE(sounds_.empty());
}

TEST_F(LocalTest, AttributeChangesSetTheWholeSet) {
  Write("r.txt", "x", FILE_ATTRIBUTE_READONLY);
  std::u16string p = WPath("r.txt");
  EXPECT_TRUE(local::FileExists(p));
  // The mask keeps read-only (1), hidden (2) and system (4). It drops the archive bit, which
  // Windows sets on newly written files and which would upset an exact comparison.
  EXPECT_EQ(local::FileAttributes(p) & 0x07, FILE_ATTRIBUTE_READONLY);
  local::SetFileHidden(p);
  // The result is 2 and not 3: hiding a read-only file takes its read-only attribute away, because
  // the new set replaces the old one.
  EXPECT_EQ(Attrs("r.txt") & 0x07, FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA(Path("r.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  // Read-only alone did not stop the file from being found at the start of this test, so it is the
  // hidden bit that does it here.
  EXPECT_FALSE(local::FileExists(p));

  Write("n.txt", "x", FILE_ATTRIBUTE_READONLY);
  local::SetFileNormal(WPath("n.txt"));
  EXPECT_EQ(Attrs("n.txt") & 0x07, 0u);
  EXPECT_EQ(local::FileAttributes(WPath("n.txt")) & 0x07, 0);
  local::SetFileReadOnly(WPath("n.txt"));
  EXPECT_EQ(Attrs("n.txt") & 0x07, FILE_ATTRIBUTE_READONLY);
}

TEST_F(LocalTest, PatternsFindOnlyOrdinaryFiles) {
  Write("plain.txt", "x");
  Write("only_a_hidden.txt", "x", FILE_ATTRIBUTE_HIDDEN);
  Write("only_b_system.txt", "x", FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(CreateDirectoryA(Path("only_c_dir").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(Path("only_d_dir.txt").c_str(), nullptr));
  EXPECT_TRUE(local::FileExists(WPath("*.txt")));
  // So far "only*" matches a hidden file, a system file and two folders. None of them counts, so
  // the search must go through all the matches and still answer false.
  EXPECT_FALSE(local::FileExists(WPath("only*")));
  EXPECT_FALSE(local::FileExists(WPath("only_c_dir")));
  Write("only_e_plain.txt", "x", FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(local::FileExists(WPath("only*")));  // found behind the passed-over entries
  EXPECT_FALSE(local::FileExists(u""));
  EXPECT_FALSE(local::FileExists(WPath("missing.txt")));
  // 0 means "no such file" and is not an error. A missing file in a folder that exists is answered
  // quietly, while a missing folder throws, as the next test shows.
  EXPECT_EQ(local::FileAttributes(WPath("missing.txt")), 0);
  EXPECT_NO_THROW(local::SetFileHidden(WPath("missing.txt")));
}

TEST_F(LocalTest, RefusedSearchOrChangeReachesTheCaller) {
  Write("a.txt", "x");
  // Neither path has its folder: the first lacks no_such_folder, the second lacks \x on drive Q:
  // whether or not such a drive is mounted. Windows reports ERROR_PATH_NOT_FOUND for that, not the
  // ERROR_FILE_NOT_FOUND of a file that is merely absent.
  const std::u16string badPath = WPath("no_such_folder\\x.txt"), badDrive = u"Q:\\x\\y.txt";
  using Op = void (*)(std::u16string_view);
  // FileExists and FileAttributes return values, so they do not convert to the void function
  // pointer Op; the lambdas discard the result.
  const Op ops[] = {
      [](std::u16string_view p) { local::FileExists(p); },     [](std::u16string_view p) { local::FileAttributes(p); },
      local::SetFileNormal, local::SetFileHidden, local::SetFileReadOnly, local::PlayWave, local::PlayMedia,
      local::StopMedia};
  for (const auto& path : {badPath, badDrive}) {
    for (Op op : ops) {
      try {
        op(path);
        // ADD_FAILURE records the failure and goes on, so every operation is tried on both paths
        // even if one of them does not throw.
        ADD_FAILURE() << "no error for a bad path";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().category(), std::system_category());
        EXPECT_EQ(e.code().value(), ERROR_PATH_NOT_FOUND);
      }
    }
  }
  // A pattern is found by the search but refused by the attribute calls.
  try {
    local::SetFileHidden(WPath("*.txt"));
    ADD_FAILURE() << "no error for an attribute change on a pattern";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().category(), std::system_category());
    EXPECT_NE(e.code().value(), 0);
  }
  EXPECT_THROW(local::FileAttributes(WPath("*.txt")), std::system_error);
  // The refused pattern must not have touched a.txt, the one file it matches.
  EXPECT_EQ(Attrs("a.txt") & 0x07, 0u);
  EXPECT_TRUE(sounds_.empty());
}

// Paths reach the platform whole. Each of these would, narrowed to the code
// page with look-alikes or "?", name a file that is there (abcd.txt or
// sub\inner.txt) or a wildcard matching one; none of them names a file.
const char16_t* const kLookAlikePaths[] = {
    u"\u0444\u0430\u0439\u043b.txt",  // "????.txt"
    u"\uff0a.txt",                   // "*.txt"
    u"abc\uff1f.txt",                // "abc?.txt"
    u"sub\uff0finner.txt",           // "sub/inner.txt"
    u"sub\\\uff0e\uff0e\uff3cabcd.txt",  // "sub\..\abcd.txt"
};

TEST_F(LocalTest, LookAlikePathsAreNotFoundAndTouchNothing) {
  Write("abcd.txt", "x");
  // The folder has to exist, or the two look-alike paths that begin with "sub" would fail for want
  // of a folder and prove nothing about how their characters are treated.
  ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
  Write("sub\\inner.txt", "y");
  std::vector<std::u16string> paths;
  for (const char16_t* p : kLookAlikePaths) paths.push_back(WPath("") + p);
  // The zero is added as a string of length 1, since a literal holding it would count as empty. A
  // call that stopped at the zero would see abcd.txt, which exists, and wrongly find it.
  paths.push_back(WPath("abcd.txt") + std::u16string(1, u'\0') + u"junk");  // cut short at the zero
  for (const std::u16string& p : paths) {
    // Used only in failure messages; the calls under test get the wide path p.
    const std::string shown = corvix::platform::ToAnsi(p);
    EXPECT_FALSE(local::FileExists(p)) << shown;
    EXPECT_EQ(local::FileAttributes(p), 0) << shown;
    EXPECT_NO_THROW(local::SetFileHidden(p)) << shown;
    EXPECT_NO_THROW(local::SetFileReadOnly(p)) << shown;
    local::PlayWave(p);
    local::PlayMedia(p);
    local::StopMedia(p);
  }
  EXPECT_EQ(Attrs("abcd.txt") & 0x07, 0u);
  EXPECT_EQ(Attrs("sub\\inner.txt") & 0x07, 0u);
  EXPECT_TRUE(sounds_.empty());
}

// A save to such a path writes the file it names, under its own name, and
// nothing else; a path cut short by a zero is not written at all.
TEST_F(LocalTest, LookAlikePathsAreSavedUnderTheirOwnName) {
  Write("abcd.txt", "x");
  ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
  Write("sub\\inner.txt", "y");
  Window box = Edit();
  for (const char16_t* name : kLookAlikePaths) {
    const std::u16string p = WPath("") + name;
    const std::string shown = corvix::platform::ToAnsi(p);
    SetWide(box, u"saved");
    local::SaveTextBox(box, p);
    EXPECT_TRUE(local::FileExists(p)) << shown;
    // Emptied before the load, so the text checked next can only have come from the file.
    SetWide(box, u"");
    local::LoadTextBox(box, p);
    EXPECT_EQ(corvix::platform::ReadText(box), u"saved\r\n") << shown;
  }
  // Both files a look-alike could have hit must hold their first contents, and no file may have
  // appeared under a narrowed name.
  EXPECT_EQ(Read("abcd.txt"), "x");
  EXPECT_EQ(Read("sub\\inner.txt"), "y");
  EXPECT_EQ(Read("inner.txt"), "<absent>");
  EXPECT_EQ(Read("????.txt"), "<absent>");

  // Counted after the look-alike saves, which do add files, so the comparison below covers only
  // the save to the path with the zero.
  const int files = CountFiles("*");
  local::SaveTextBox(box, WPath("new.txt") + std::u16string(1, u'\0') + u"junk");
  EXPECT_EQ(Read("new.txt"), "<absent>");
  EXPECT_EQ(CountFiles("*"), files);
}

// ---- Box files

TEST_F(LocalTest, TextBoxRoundTripAddsLineEnd) {
  Window box = Edit();
  corvix::platform::SendText(box, WM_SETTEXT, 0, u"line one\r\nline two \u00e9");
  local::SaveTextBox(box, WPath("t.txt"));
  // The accented letter is stored as the single byte E9, and the save adds a line end that the box
  // did not have. Loading keeps that line end, so the text comes back two characters longer than
  // it was.
  EXPECT_EQ(Read("t.txt"), "line one\r\nline two \xe9\r\n");
  corvix::platform::SendText(box, WM_SETTEXT, 0, u"other");
  local::LoadTextBox(box, WPath("t.txt"));
  EXPECT_EQ(corvix::platform::ReadText(box), u"line one\r\nline two \u00e9\r\n");
  // Loading a missing file empties a text box. List boxes act differently:
  // ListBoxItemWithCommaComesBackAsTwo shows them keeping their items.
  local::LoadTextBox(box, WPath("missing.txt"));
  EXPECT_EQ(corvix::platform::ReadText(box), u"");
}

// A save whose text the code page cannot hold still writes the file, with "?"
// in place of each such character and never a look-alike, and tells the caller.
TEST_F(LocalTest, SavesReportReplacedCharacters) {
  enum Kind { kText, kList, kCombo, kPair };
  // The rows with false hold characters beyond ASCII that the code page does contain, such as the
  // euro sign at byte 80. They make sure that only real replacements are reported, not every
  // non-ASCII character.
  struct Case { Kind kind; std::u16string text; std::string bytes; bool replaced; } cases[] = {
      {kText, u"\u041f\u0440\u0438 caf\u00e9", "??? caf\xe9\r\n", true},
      {kText, u"\uff0a\uff21 \u2260", "?? ?\r\n", true},
      {kText, u"caf\u00e9 \u20ac", "caf\xe9 \x80\r\n", false},
      {kList, u"\u0444", "?\r\n", true},
      {kList, u"\u00fc", "\xfc\r\n", false},
      {kCombo, u"\uff0fx", "?x\r\n", true},
      {kCombo, u"ok", "ok\r\n", false},
      {kPair, u"\u0436", "?*?\r\n", true},
      {kPair, u"a", "a*a\r\n", false},
  };
  for (const auto& c : cases) {
    const std::u16string p = WPath("s.txt");
    // Starts as the opposite of the expected answer, so a save that never sets the flag fails the
    // check whichever answer is expected.
    bool replaced = !c.replaced;
    switch (c.kind) {
      case kText: { Window b = Edit(); SetWide(b, c.text); local::SaveTextBox(b, p, &replaced); break; }
      case kList: { Window b = List(); AddWide(b, c.text); local::SaveListBox(p, b, &replaced); break; }
      case kCombo: { Window b = Combo(); AddWide(b, c.text, true); local::SaveComboBox(p, b, &replaced); break; }
      // The same list serves as both halves, so one item "a" gives the line "a*a". The Cyrillic
      // letter is replaced on both sides of the star, giving "?*?".
      case kPair: { Window b = List(); AddWide(b, c.text); local::SaveListPair(p, b, b, &replaced); break; }
    }
    EXPECT_EQ(Read("s.txt"), c.bytes) << c.bytes;
    EXPECT_EQ(replaced, c.replaced) << c.bytes;
  }
  // Nothing written, nothing reported.
  Window b = Edit();
  SetWide(b, u"\u0444");
  bool replaced = true;
  local::SaveTextBox(b, WPath("no_such_folder\\s.txt"), &replaced);
  EXPECT_FALSE(replaced);
}

TEST_F(LocalTest, ListBoxItemWithCommaComesBackAsTwo) {
  Window list = List(), back = List();
  Fill(list, {u"a", u"b,c"});
  // Items are written as they are, without quotes. On loading, the comma in "b,c" separates two
  // items, so two items saved become three.
  local::SaveListBox(WPath("l.txt"), list);
  EXPECT_EQ(Read("l.txt"), "a\r\nb,c\r\n");
  local::LoadListBox(WPath("l.txt"), back);
  EXPECT_EQ(Items(back), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // The count stays at 3: a missing file neither clears the list nor adds to it.
  local::LoadListBox(WPath("missing.txt"), back);
  EXPECT_EQ(Items(back).size(), 3u);
}

TEST_F(LocalTest, ComboBoxRoundTripThroughTheCodePage) {
  Window combo = Combo(), back = Combo();
  Fill(combo, {u"Gr\u00fc\u00dfe", u"caf\u00e9", u""}, true);
  local::SaveComboBox(WPath("c.txt"), combo);
  // The literal is split after \xdf because a hex escape takes every hex digit that follows, and
  // the "e" is one. The empty item is saved as an empty line and comes back as an empty item.
  EXPECT_EQ(Read("c.txt"), "Gr\xfc\xdf" "e\r\ncaf\xe9\r\n\r\n");
  local::LoadComboBox(WPath("c.txt"), back);
  EXPECT_EQ(Items(back, true), (std::vector<std::u16string>{u"Gr\u00fc\u00dfe", u"caf\u00e9", u""}));
}

TEST_F(LocalTest, PairFileExactBytesAndBack) {
  Window first = List(), second = List();
  Fill(first, {u"x", u"y"});
  Fill(second, {u"1", u"2"});
  local::SaveListPair(WPath("p.txt"), first, second);
  EXPECT_EQ(Read("p.txt"), "x*1\r\ny*2\r\n");
  Window a = List(), b = List();
  local::LoadListPair(WPath("p.txt"), a, b);
  EXPECT_EQ(Items(a), (std::vector<std::u16string>{u"x", u"y"}));
  EXPECT_EQ(Items(b), (std::vector<std::u16string>{u"1", u"2"}));

  // A shorter second list gives empty second parts.
  Fill(first, {u"z"});
  // The first list now holds x, y, z and the second still 1, 2. The line count follows the longer
  // first list, and the star is written even with nothing after it.
  local::SaveListPair(WPath("p.txt"), first, second);
  EXPECT_EQ(Read("p.txt"), "x*1\r\ny*2\r\nz*\r\n");
}

TEST_F(LocalTest, PairItemsCutAtTheFirstStar) {
  // Only the first star divides a line, so "a*b*c" gives "a" and "b*c"; a line without a star goes
  // whole into the first list and adds an empty item to the second. Both lists thus stay equally
  // long. A first item "a*b" saved beside "c" would come back as "a" and "b*c".
  Write("p.txt", "a*b*c\r\np*q\r\nplain\r\n\xe9t\xe9*\xfc\r\n");
  Window a = List(), b = List();
  local::LoadListPair(WPath("p.txt"), a, b);
  EXPECT_EQ(Items(a), (std::vector<std::u16string>{u"a", u"p", u"plain", u"\u00e9t\u00e9"}));
  EXPECT_EQ(Items(b), (std::vector<std::u16string>{u"b*c", u"q", u"", u"\u00fc"}));
}

TEST_F(LocalTest, ItemReader) {
  // Blanks around an item are dropped, but those inside quotes stay: the row with " q " keeps both
  // spaces. Text between a closing quote and the next comma is lost, so "a"junk,b gives a and b. A
  // quote in mid-item is an ordinary character, and an unclosed one ends at the line end. The
  // final line end adds no item, whereas a comma before a line end does add an empty one.
  struct Case {
    std::u16string text;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"", {}},
      {u"a\r\n", {u"a"}},
      {u"a", {u"a"}},
      {u"  a , b\t,c  \r\n", {u"a", u"b", u"c"}},
      {u"\"x, y\"\r\n", {u"x, y"}},
      {u"  \" q \"  ,r\r\n", {u" q ", u"r"}},
      {u"\"a\"junk,b\r\n", {u"a", u"b"}},
      {u"a\r\n\r\nb\r\n", {u"a", u"", u"b"}},
      {u"a,\r\nb", {u"a", u"", u"b"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a\nb\rc", {u"a", u"b", u"c"}},
      {u"\"open, no close\r\nz", {u"open, no close", u"z"}},
      {u"mid\"quote\r\n", {u"mid\"quote"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local::ReadItems(c.text), c.items) << corvix::platform::ToAnsi(c.text);
  }
}

TEST_F(LocalTest, SaveIntoMissingFolderWritesNothing) {
  Window box = Edit(), list = List(), combo = Combo();
  Fill(list, {u"a"});
  Fill(combo, {u"a"}, true);
  const std::u16string p = WPath("no_such_folder\\f.txt");
  // The same kind of path makes the attribute calls throw, but a save does not: its failure shows
  // in the return value, which SavesSayWhetherTheySaved checks.
  EXPECT_NO_THROW(local::SaveTextBox(box, p));
  EXPECT_NO_THROW(local::SaveListBox(p, list));
  EXPECT_NO_THROW(local::SaveComboBox(p, combo));
  EXPECT_NO_THROW(local::SaveListPair(p, list, list));
  EXPECT_EQ(Read("no_such_folder\\f.txt"), "<absent>");
  EXPECT_EQ(CountFiles("*"), 2);  // . and ..
}

TEST_F(LocalTest, UnwritableFileIsLeftAsItWas) {
  Window list = List();
  Fill(list, {u"new"});
  Write("ro.txt", "old ro", FILE_ATTRIBUTE_READONLY);
  local::SaveListBox(WPath("ro.txt"), list);
  EXPECT_EQ(Read("ro.txt"), "old ro");
  EXPECT_TRUE(Attrs("ro.txt") & FILE_ATTRIBUTE_READONLY);

  Write("busy.txt", "old busy");
  // The handle shares reading only. While it is open, nobody else can open the file for writing,
  // delete it or rename over it, so the save has to fail.
  HANDLE h = CreateFileA(Path("busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  local::SaveListBox(WPath("busy.txt"), list);
  CloseHandle(h);
  EXPECT_EQ(Read("busy.txt"), "old busy");
  // A save that fails must not leave a .tmp file behind in the folder.
  EXPECT_EQ(CountFiles("*.tmp"), 0);

  // A hidden file is replaced and stays hidden.
  Write("hid.txt", "old", FILE_ATTRIBUTE_HIDDEN);
  // FileExists does not find a hidden file, yet a save does write to it, and the hidden attribute
  // must survive the replacement.
  local::SaveListBox(WPath("hid.txt"), list);
  EXPECT_EQ(Read("hid.txt"), "new\r\n");
  EXPECT_TRUE(Attrs("hid.txt") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(CountFiles("*.tmp"), 0);
}

// Events are dispatched once per item while loading: a message the list posts
// as each item is added is handled before the next item comes.
std::vector<LRESULT> g_countsSeen;
// The list's own window procedure, kept so that CountingList can pass messages on. It and the
// counts are globals because a window procedure is a plain function and cannot capture anything.
WNDPROC g_listProc = nullptr;
// Replaces the list's window procedure for one test. After each LB_ADDSTRING it posts WM_APP to
// the list, and when that message is at last dispatched it records how many items there are. The
// counts thus show when dispatching took place.
LRESULT CALLBACK CountingList(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) {
    g_countsSeen.push_back(CallWindowProcA(g_listProc, h, LB_GETCOUNT, 0, 0));
    return 0;
  }
  LRESULT r = CallWindowProcA(g_listProc, h, msg, wp, lp);
  // Posted, not sent: a sent message would be handled at once and would show nothing about whether
  // the load dispatches events.
  if (msg == LB_ADDSTRING) PostMessageA(h, WM_APP, 0, 0);
  return r;
}

// A clock that moves on by a second at each reading: one
// dispatch per item.
TEST_F(LocalTest, LoadDispatchesEventsWhileTheListGrows) {
  double t = 0;
  // The clock holds a reference to the local t, so it has to be reset before the test returns, as
  // is done right after the load.
  corvix::platform::SetClockForTest([&t] { return t += 1.0; });
  Write("l.txt", "a\r\nb\r\nc\r\n");
  Window list = List();
  HWND h = reinterpret_cast<HWND>(list);
  g_countsSeen.clear();
  // The controls are made with the wide call, so the ANSI query may give back a handle in place of
  // an address. CallWindowProcA accepts both; calling the value directly would not work.
  g_listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingList)));
  local::LoadListBox(WPath("l.txt"), list);
  corvix::platform::SetClockForTest(nullptr);
  // Handles whatever is still queued, so that a message posted for the last item is counted as
  // well.
  corvix::platform::DoEvents();
  // If the load had dispatched nothing, all three messages would have been handled by the DoEvents
  // above with the list full, giving 3, 3, 3.
  EXPECT_EQ(g_countsSeen, (std::vector<LRESULT>{1, 2, 3}));
}

// ---- Devices, hostile INI files, failing saves, oversize loads

// Every file, INI and sound call on a path that names a device (or, under
// Wine, a Linux device node): not found, nothing read, nothing written, and
// each call returns (a read of COM1 would block for good).
TEST_F(LocalTest, DevicePathsAreNeverFoundReadOrWritten) {
  ASSERT_TRUE(CreateDirectoryA(Path("dir").c_str(), nullptr));
  // The names vary in case, extension, a space before the dot and a trailing dot, and some lie
  // inside a real folder: Windows may still take such names for the device.
  std::vector<std::u16string> paths = {u"NUL", u"CON", u"COM1", u"AUX", u"aux.txt", u"lpt1", u"PRN.ini",
                                       u"COM1 .txt", u"con.", u"\\\\.\\COM1", WPath("dir\\aux.txt"),
                                       WPath("dir\\com1.txt"), WPath("dir\\nul.ini"), WPath("dir\\CONOUT$")};
  if (GetFileAttributesA("Z:\\dev\\null") != INVALID_FILE_ATTRIBUTES ||
      (GetFileAttributesA("Z:\\dev") & FILE_ATTRIBUTE_DIRECTORY) == FILE_ATTRIBUTE_DIRECTORY)
    paths.push_back(u"Z:\\dev\\null");
  std::atomic<bool> done{false};
  // 600 waits of 100 ms make the 60 seconds. A call stuck on a device cannot be cancelled from
  // here, so the process is ended with _Exit, which runs no destructors that might wait too. Until
  // the join use only EXPECT: a failed ASSERT would return with the thread still joinable, and its
  // destructor would call std::terminate.
  std::thread watchdog([&done] {
    for (int i = 0; i < 600 && !done; ++i) Sleep(100);
    if (!done) {
      std::fprintf(stderr, "device calls still running after 60 s\n");
      std::_Exit(3);
    }
  });
  Window box = Edit(), list = List(), combo = Combo(), second = List();
  // Each box starts with known contents, so a load that clears it, and not only one that adds to
  // it, is noticed.
  SetWide(box, u"keep");
  Fill(list, {u"keep"});
  Fill(combo, {u"keep"}, true);
  for (const std::u16string& p : paths) {
    const std::string shown = corvix::platform::ToAnsi(p);
    EXPECT_FALSE(local::FileExists(p)) << shown;
    EXPECT_EQ(local::FileAttributes(p), 0) << shown;
    EXPECT_NO_THROW(local::SetFileHidden(p)) << shown;
    EXPECT_NO_THROW(local::SetFileNormal(p)) << shown;
    local::LoadTextBox(box, p);
    local::LoadListBox(p, list);
    local::LoadComboBox(p, combo);
    local::LoadListPair(p, list, second);
    EXPECT_EQ(corvix::platform::ReadText(box), u"keep") << shown;
    EXPECT_EQ(Items(list).size(), 1u) << shown;
    EXPECT_EQ(Items(combo, true).size(), 1u) << shown;
    EXPECT_FALSE(local::SaveTextBox(box, p)) << shown;
    EXPECT_FALSE(local::SaveListBox(p, list)) << shown;
    EXPECT_FALSE(local::SaveComboBox(p, combo)) << shown;
    EXPECT_FALSE(local::SaveListPair(p, list, second)) << shown;
    EXPECT_FALSE(local::WriteIniValue(u"S", u"K", u"v", p)) << shown;
    std::u16string key = u"K";
    EXPECT_EQ(local::ReadIniValue(u"S", key, p), u"") << shown;
    local::PlayWave(p);
    local::PlayMedia(p);
    local::StopMedia(p);
  }
  // Set before the join; otherwise the watchdog would wait out its minute and end the process with
  // code 3.
  done = true;
  watchdog.join();
  EXPECT_TRUE(sounds_.empty());
  EXPECT_EQ(CountFiles("dir\\*"), 2);  // . and ..
}

// Every setting of an INI file as the profile functions read it: each
// section's lines as GetPrivateProfileSectionA gives them.
std::vector<std::pair<std::string, std::string>> Settings(const std::string& file) {
  // Both profile calls fill the buffer with strings that each end in a zero, with one more zero
  // after the last. The loops step by strlen + 1 and stop at the empty string or at the returned
  // length. A megabyte each leaves ample room for the 30000-character lines used below.
  std::vector<char> names(1 << 20), lines(1 << 20);
  std::vector<std::pair<std::string, std::string>> out;
  DWORD n = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), file.c_str());
  for (const char* s = names.data(); s < names.data() + n && *s; s += std::strlen(s) + 1) {
    DWORD m = GetPrivateProfileSectionA(s, lines.data(), static_cast<DWORD>(lines.size()), file.c_str());
    for (const char* l = lines.data(); l < lines.data() + m && *l; l += std::strlen(l) + 1) out.emplace_back(s, l);
  }
  return out;
}

// A table of hostile files and of writes: after each write the file reads
// as before plus the value, or the write gave false and the file is byte for
// byte as it was.
TEST_F(LocalTest, IniWriteChangesItsValueAndNothingElseOrNothing) {
  std::string binary, noisy;
  // All byte values except zero and the two line-end characters, 253 bytes in all, so they can
  // stand on a single line of the file.
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n') binary += static_cast<char>(c);
  unsigned seed = 7;
  // A fixed seed gives the same 4000 bytes in every run, so a failure can be repeated. Unsigned
  // arithmetic wraps without undefined behaviour, and the shift takes higher bits because the low
  // bits of such a generator repeat quickly.
  for (int i = 0; i < 4000; ++i) noisy += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  // kEither accepts a refusal as well as a write, but the checks that follow still apply: refused
  // means unchanged bytes, written means only this value changed.
  enum Expect { kTrue, kFalse, kEither };
  // The clean field is the outcome for writes whose kept flag is true. The row with the zero gives
  // its length, 28, because the string would otherwise end after "A=1", its eighth byte.
  struct File { const char* what; std::string bytes; Expect clean; } files[] = {
      {"none", "<absent>", kTrue},
      {"plain", "[S]\r\nK=old\r\n[T]\r\nK=keep\r\n", kTrue},
      {"no final line end", "[S]\r\nA=1\r\n[T]\r\nK=keep", kTrue},
      {"duplicate sections", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n[S]\r\nC=3\r\nK=second\r\n", kTrue},
      {"huge line", "[S]\r\nBIG=" + std::string(30000, 'x') + "\r\n[T]\r\nK=keep\r\n", kTrue},
      {"binary bytes", "[S]\r\nA=" + binary + "\r\n[T]\r\nK=keep\r\n", kEither},
      {"NULs", std::string("[S]\r\nA=1\0junk\r\n[T]\r\nK=keep\r\n", 28), kFalse},
      {"noise", noisy, kEither},
      {"empty keys", "=v\r\n=w\r\n[T]\r\nK=keep\r\n", kEither},
      {"byte-order mark", "\xEF\xBB\xBF[S]\r\nK=caf\xC3\xA9\r\n", kFalse},
  };
  // kept is false where the profile functions would not give the text back as it was passed: they
  // strip blanks around names and values, and a pair of enclosing quotes. Empty names and the
  // control character in a key are refused as well.
  struct IniWrite { std::u16string section, key, value; bool kept; } writes[] = {
      {u"S", u"K", u"new", true},
      {u"s", u"NewKey", u"v", true},
      {u"New", u"K", u"v", true},
      {u"S", u"K", std::u16string(30000, u'w'), true},
      {u"S", std::u16string(1000, u'k'), u"v", true},
      {u"S", u"K", u" lead", false},
      {u"S", u"K", u"trail\t", false},
      {u"S", u"K", u"\"quoted\"", false},
      {u"S", u"K", u"'quoted'", false},
      {u"S", u" K", u"v", false},
      {u"S", u"K\x1a", u"v", false},
      {u" S", u"K", u"v", false},
      {u"S", u"", u"v", false},
      {u"", u"K", u"v", false},
  };
  for (const File& f : files) {
    for (const IniWrite& w : writes) {
      const std::string shown = std::string(f.what) + " / " + corvix::platform::ToAnsi(w.section) + " / " +
                                corvix::platform::ToAnsi(w.key.substr(0, 10)) + " / " +
                                corvix::platform::ToAnsi(w.value.substr(0, 10));
      // Every pair of file and write starts afresh, so no write sees the result of an earlier one.
      // For the "none" row the file stays deleted.
      DeleteFileA(Path("h.ini").c_str());
      if (f.bytes != "<absent>") Write("h.ini", f.bytes);
      // For a file that was not made this is "<absent>", the same marker the table uses, so the
      // check after a refusal also proves that no file was created.
      const std::string before = Read("h.ini");
      const auto settings = Settings(Path("h.ini"));
      const bool written = local::WriteIniValue(w.section, w.key, w.value, WPath("h.ini"));
      // A write that may not be kept has to fail on every file, and a file marked kFalse refuses
      // every write. Only the remaining pairs can succeed.
      if (!w.kept || f.clean == kFalse) {
        EXPECT_FALSE(written) << shown;
      } else if (f.clean == kTrue) {
        EXPECT_TRUE(written) << shown;
      }
      EXPECT_EQ(CountFiles("*.tmp"), 0) << shown;
      if (!written) {
        EXPECT_EQ(Read("h.ini"), before) << shown;
        continue;
      }
      // A copy, because ReadIniValue changes the key it is given and the table row is used again
      // for the next file.
      std::u16string key = w.key;
      // The value of 30000 characters is stored whole, but a read returns its first 749, so the
      // comparison is cut to the same length.
      EXPECT_EQ(local::ReadIniValue(w.section, key, WPath("h.ini")), w.value.substr(0, 749)) << shown;
      // Every other setting reads as it did.
      auto now = Settings(Path("h.ini"));
      // Keys are stored in upper case. The "=" belongs to the prefix so that K matches "K=old" but
      // not a longer key such as "KEY=1".
      const std::string line = corvix::platform::ToAnsi(corvix::platform::PlatformUpper(w.key)) + "=";
      auto isWritten = [&](const std::pair<std::string, std::string>& s) {
        return _stricmp(s.first.c_str(), corvix::platform::ToAnsi(w.section).c_str()) == 0 &&
               _strnicmp(s.second.c_str(), line.c_str(), line.size()) == 0;
      };
      // The written setting is left out of both lists, so it may be new or changed. All the others
      // must agree in text and in order.
      std::vector<std::pair<std::string, std::string>> was, is;
      for (const auto& s : settings) if (!isWritten(s)) was.push_back(s);
      for (const auto& s : now) if (!isWritten(s)) is.push_back(s);
      EXPECT_EQ(is, was) << shown;
    }
  }
}

// Each save gives false and keeps the old file when it cannot be written,
// true when the new file is in place.
TEST_F(LocalTest, SavesSayWhetherTheySaved) {
  Window box = Edit(), list = List();
  SetWide(box, u"new");
  Fill(list, {u"new"});
  using Save = bool (*)(Window, Window, const std::u16string&);
  // The save functions differ in the order of their arguments, so the lambdas give them one
  // signature. None captures anything, which lets them convert to the function pointer Save. The
  // combo box needs a window of its own and is called separately.
  const Save saves[] = {
      [](Window b, Window, const std::u16string& p) { return local::SaveTextBox(b, p); },
      [](Window, Window l, const std::u16string& p) { return local::SaveListBox(p, l); },
      [](Window, Window l, const std::u16string& p) { return local::SaveListPair(p, l, l); },
  };
  Window combo = Combo();
  Fill(combo, {u"new"}, true);
  // A folder whose name looks like a file's: a save to it must fail and not put anything in its
  // place.
  ASSERT_TRUE(CreateDirectoryA(Path("folder.txt").c_str(), nullptr));
  Write("ro.txt", "old", FILE_ATTRIBUTE_READONLY);
  Write("busy.txt", "old");
  HANDLE busy = CreateFileA(Path("busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  for (const char* name : {"no_such_folder\\f.txt", "folder.txt", "ro.txt", "busy.txt"}) {
    for (Save save : saves) EXPECT_FALSE(save(box, list, WPath(name))) << name;
    EXPECT_FALSE(local::SaveComboBox(WPath(name), combo)) << name;
  }
  // Must come before the saves below, which are expected to succeed on this same file once nobody
  // holds it.
  CloseHandle(busy);
  EXPECT_EQ(Read("ro.txt"), "old");
  EXPECT_EQ(Read("busy.txt"), "old");
  EXPECT_EQ(Read("no_such_folder\\f.txt"), "<absent>");
  EXPECT_EQ(CountFiles("*.tmp"), 0);
  bool replaced = true;
  for (Save save : saves) EXPECT_TRUE(save(box, list, WPath("busy.txt")));
  // The combo save comes last on purpose for the check below: the pair save writes "new*new", so
  // the final "new" is the work of this call.
  EXPECT_TRUE(local::SaveComboBox(WPath("busy.txt"), combo, &replaced));
  EXPECT_FALSE(replaced);
  EXPECT_EQ(Read("busy.txt"), "new\r\n");
}

// On a full drive (drive Q:, a tmpfs of 64 KB that the full_drive fixture
// mounts) a save and an INI write give false and keep the old file; the INI
// write too when the copy fits but the new value does not (the profile
// functions then cut the file and still report success).
TEST_F(LocalTest, FullDriveKeepsTheOldFile) {
  if (GetFileAttributesA("Q:\\corvix-full-drive") == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no full drive: drive Q: is made by the full_drive fixture (ctest, as root)";
  const std::string folder = "Q:\\corvix_" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string ini = folder + "\\set.ini", text = folder + "\\t.txt";
  const std::string before = "[S]\r\nK=keep\r\n[T]\r\nV=" + std::string(12000, 'v') + "\r\n";
  // Reports success only if every byte was written, because on a full drive WriteFile may write
  // fewer than it was asked to. The loop that fills the drive takes false as the sign that it is
  // full.
  auto put = [](const std::string& p, const std::string& bytes) {
    HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD w = 0;
    const bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr) &&
                    w == bytes.size();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return ok;
  };
  auto get = [](const std::string& p) {
    std::string out;
    HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[4096];
    DWORD got = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return out;
  };
  ASSERT_TRUE(put(ini, before));
  ASSERT_TRUE(put(text, "old\r\n"));
  // The drive filled with pages of 4 KB, one file each.
  std::vector<std::string> fillers;
  // 64 files of 4 KB would need 256 KB, four times what the drive holds, so the failing put
  // normally ends the loop. Each name is stored before the put, so the file that failed is also
  // deleted later.
  while (fillers.size() < 64) {
    fillers.push_back(folder + "\\fill" + std::to_string(fillers.size()));
    if (!put(fillers.back(), std::string(4096, 'f'))) break;
  }
  Window box = Edit();
  SetWide(box, std::u16string(8000, u'n'));
  const std::u16string value(20000, u'w');
  // The old file has 12022 bytes, or 3 pages of 4 KB; with the new value it would have 32028
  // bytes, or 8 pages. Five deleted files free at least four pages, even if the last one got none,
  // so the copy fits and the result does not.
  for (int room : {0, 5}) {  // pages made free: none, then enough for the copy alone
    for (int i = 0; i < room && !fillers.empty(); ++i) {
      DeleteFileA(fillers.back().c_str());
      fillers.pop_back();
    }
    EXPECT_FALSE(local::WriteIniValue(u"S", u"NEW", value, FromAnsi(ini))) << room;
    // Compared inside EXPECT_TRUE, so a failure does not print the 12000 characters of the old
    // file.
    EXPECT_TRUE(get(ini) == before) << room;
    // The text box save needs only 8002 bytes, or 2 pages, and would fit into the freed room, so
    // its failure is checked only while nothing is free.
    if (room > 0) continue;
    EXPECT_FALSE(local::SaveTextBox(box, FromAnsi(text)));
    EXPECT_EQ(get(text), "old\r\n");
  }
  for (const auto& f : fillers) DeleteFileA(f.c_str());
  // With room, the same write is made.
  EXPECT_TRUE(local::WriteIniValue(u"S", u"NEW", value, FromAnsi(ini)));
  // This folder is on Q: and not under dir_, so TearDown does not remove it.
  RemoveTree(folder);
}

// A file longer than a control holds is refused before it is read (a sparse
// file of 5 GB: reading it would take long), and nothing changes.
TEST_F(LocalTest, OversizeFileIsRefusedUnread) {
  HANDLE h = CreateFileA(Path("big.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD unused = 0;
  // Marked sparse before it is extended; otherwise the file system would set aside the full 5 GB.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  LARGE_INTEGER size;
  // More than 32 bits can hold: the low half alone would read 705032704, so the size has to be
  // looked at in full 64 bits.
  size.QuadPart = 5'000'000'000LL;
  const bool sized = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  if (!sized) GTEST_SKIP() << "no sparse file of 5 GB here";
  Window box = Edit(), list = List(), combo = Combo(), second = List();
  SetWide(box, u"keep");
  Fill(list, {u"keep"});
  Fill(combo, {u"keep"}, true);
  const std::u16string p = WPath("big.txt");
  local::LoadTextBox(box, p);
  local::LoadListBox(p, list);
  local::LoadComboBox(p, combo);
  local::LoadListPair(p, list, second);
  // Unlike a missing file, a refused one leaves the text box as it was.
  EXPECT_EQ(corvix::platform::ReadText(box), u"keep");
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"keep"}));
  EXPECT_EQ(Items(combo, true).size(), 1u);
  // The pair load was refused before it added to either list; this one was empty from the start.
  EXPECT_EQ(Items(second).size(), 0u);
}

// ---- Sound

TEST_F(LocalTest, SoundCommandsQuoteThePath) {
  // The space in the name is what calls for quotes: MCI splits a command at spaces and would take
  // "my" for the file.
  Write("my song.mid", "MThd");
  Write("ding.wav", "RIFF");
  const std::string song = Path("my song.mid");
  local::PlayMedia(FromAnsi(song));
  local::StopMedia(FromAnsi(song));
  local::PlayWave(WPath("ding.wav"));
  // ASSERT and not EXPECT, because the lines below index into sounds_ and would read past its end
  // if a call were missing.
  ASSERT_EQ(sounds_.size(), 3u);
  EXPECT_EQ(sounds_[0].call, "mciSendStringW");
  EXPECT_EQ(sounds_[0].text, u"play \"" + FromAnsi(song) + u"\"");
  EXPECT_EQ(sounds_[1].call, "mciSendStringW");
  EXPECT_EQ(sounds_[1].text, u"stop \"" + FromAnsi(song) + u"\"");
  EXPECT_EQ(sounds_[2].call, "sndPlaySoundW");
  EXPECT_EQ(sounds_[2].text, WPath("ding.wav"));
  EXPECT_EQ(sounds_[2].flags, 3u);
}

// A name the code page cannot hold reaches winmm whole.
TEST_F(LocalTest, SoundGetsTheWholeWidePath) {
  const std::u16string song = WPath("") + u"\u043f\u0435\u0441\u043d\u044f \uff0a.wav";
  // Made with the wide call, since Write goes through the code page and could not create this
  // name. The file must exist, because a path that is not found plays nothing. Its full-width
  // asterisk is an ordinary character in a file name and must not turn into a wildcard.
  HANDLE h = CreateFileW(Wz(song), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  local::PlayWave(song);
  local::PlayMedia(song);
  ASSERT_EQ(sounds_.size(), 2u);
  EXPECT_EQ(sounds_[0].call, "sndPlaySoundW");
  EXPECT_EQ(sounds_[0].text, song);
  EXPECT_EQ(sounds_[1].text, u"play \"" + song + u"\"");
}

TEST_F(LocalTest, SoundRefusesQuotedOrMissingPaths) {
  Write("x.mid", "MThd");
  // x.mid exists, so the first path fails only because of the quote in it. In an MCI command that
  // quote would close the path early, and the rest would be read as parameters of the play
  // command.
  for (const std::u16string& p : {WPath("x.mid\" from 1 to 2 notify"), WPath("a\"b.mid"), WPath("missing.mid")}) {
    EXPECT_NO_THROW(local::PlayMedia(p));
    EXPECT_NO_THROW(local::StopMedia(p));
  }
  local::PlayWave(WPath("missing.wav"));
  // Refusals make no sound call at all and raise no error, so a caller cannot tell them from a
  // missing file.
  EXPECT_TRUE(sounds_.empty());
}

}  // namespace
