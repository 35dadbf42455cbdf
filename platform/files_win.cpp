// kernel32 implementation of platform/files.h.
#include <windows.h>

#include "platform/files.h"

#include <limits>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace corvix::platform {
namespace {

// The code is read with GetLastError here, so call this straight after the failing call, before
// anything else can overwrite it.
[[noreturn]] void ThrowLast(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// For paths that WidePath refuses: no platform call was made, so GetLastError would give an
// unrelated code, and a fixed one is thrown instead.
[[noreturn]] void ThrowNotFound(const char* what) {
  throw std::system_error(ERROR_FILE_NOT_FOUND, std::system_category(), what);
}

// The path as the wide calls take it; nothing when it holds a zero character,
// which would cut it short and name another file.
std::optional<std::wstring> WidePath(std::u16string_view path) {
  if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return std::wstring(path.begin(), path.end());
}

// Owns a search handle, which must be closed with FindClose and not CloseHandle, hence a class
// apart from FileHandle. A failed search is INVALID_HANDLE_VALUE, not null.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  ~FindHandle() { if (h_ != INVALID_HANDLE_VALUE) FindClose(h_); }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  // Gives whether CloseHandle succeeded, so that a writer can count a failed close as a failed
  // write. The handle is forgotten either way, so the destructor's later call does nothing.
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    BOOL r = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return r != 0;
  }

 private:
  HANDLE h_;
};

// WriteFile counts in a DWORD, so a longer text goes out in chunks: 600 MiB as 256, 256 and 88.
// The view shrinks by what was really written, so a short write goes on from there. A write of 0
// bytes counts as failure, or the loop would never end. Empty input succeeds without a call.
bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The reserved names, compared in upper case; a digit stands for any of the
// device numbers (0-9 and the superscripts 1, 2, 3).
bool IsReservedName(std::wstring_view name) {
  static constexpr std::wstring_view kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"COM#", L"LPT#", L"CONIN$", L"CONOUT$"};
  auto deviceDigit = [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == 0xB9 || c == 0xB2 || c == 0xB3; };
  for (std::wstring_view reserved : kNames) {
    // Equal lengths keep the index valid in both names and stop partial matches: "com1" matches
    // COM#, "com" and "com10" do not.
    if (reserved.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = reserved[i] == L'#' ? deviceDigit(name[i]) : Upper(name[i]) == reserved[i];
    if (same) return true;
  }
  return false;
}

// The full path of the file, and where its name starts in it.
struct FullPath {
  std::wstring path;
  std::size_t nameStart = 0;
};
// Gives nothing when the path has no file name at its end, as with a trailing separator. For
// C:\a\b.txt nameStart is 5, so the part before it keeps its last separator.
std::optional<FullPath> Resolve(const std::wstring& p) {
  std::vector<wchar_t> full(MAX_PATH + 1);
  LPWSTR filePart = nullptr;
  DWORD n = GetFullPathNameW(p.c_str(), static_cast<DWORD>(full.size()), full.data(), &filePart);
  // On success the call gives the length without the zero; when the buffer is too small, the size
  // needed with it. A result not below the buffer's size therefore means a second try with a
  // larger one, which also sets filePart anew, as the old buffer is gone.
  if (n >= full.size()) {
    full.assign(n + 1, L'\0');
    n = GetFullPathNameW(p.c_str(), static_cast<DWORD>(full.size()), full.data(), &filePart);
  }
  if (n == 0 || n >= full.size() || filePart == nullptr || *filePart == L'\0') return std::nullopt;
  return FullPath{std::wstring(full.data(), n), static_cast<std::size_t>(filePart - full.data())};
}

// The code page's longest character, in bytes.
unsigned MaxCharBytes() {
  CPINFO info{};
  // Must not be 0, since ReadDiskFile divides by it. The fallback of 4 makes that size limit
  // looser, not stricter.
  return GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 0 ? info.MaxCharSize : 4;
}

// Replacing a file keeps what it is: its contents are rewritten in place,
// under a lock bound to the file, from contents that were made and checked
// first. So a symbolic link still points at the file (which is what gets
// written), every name of a file with several names sees the new contents,
// and the file's owner, permissions, attributes and access control stay as
// they were.
//
// A crash never leaves the file half written for good. Beside the file, in
// its folder, "~cvx<key>.tmp" is a copy being made and "~cvx<key>.old" the
// file's old contents, kept while the new ones are written in place; <key>
// is the file's own. The next writer of the file removes a copy being made
// and writes old contents back (the writer that left them never said it had
// written), then removes them; no other file is ever removed.

// The full path with links followed: the path the open handle names, without
// the "\\?\" prefix that the profile functions do not take.
std::optional<std::wstring> HandlePath(HANDLE h) {
  std::vector<wchar_t> buf(MAX_PATH + 1);
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= buf.size()) return std::nullopt;
  std::wstring p(buf.data(), n);
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + p.substr(7);
  if (p.rfind(L"\\\\?\\", 0) == 0 && p.size() >= 6 && p[5] == L':') return p.substr(4);
  return p;
}

// The path the file is really at: an existing file (a link followed to its
// target), or the real folder of a file yet to be made and its name.
std::optional<FullPath> RealPath(const FullPath& full, bool exists) {
  const std::wstring folder = full.path.substr(0, full.nameStart);
  const std::wstring opened = exists ? full.path : folder;
  FileHandle h(CreateFileW(opened.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return std::nullopt;
  std::optional<std::wstring> real = HandlePath(h.get());
  if (!real) return std::nullopt;
  if (!exists) {
    if (real->empty() || !IsSeparator(real->back())) *real += L'\\';
    const std::size_t nameStart = real->size();
    return FullPath{*real + full.path.substr(full.nameStart), nameStart};
  }
  std::size_t nameStart = real->size();
  while (nameStart > 0 && !IsSeparator((*real)[nameStart - 1])) --nameStart;
  if (nameStart == 0 || nameStart == real->size()) return std::nullopt;
  return FullPath{*real, nameStart};
}

// 64-bit FNV-1a of the text in upper case (names on Windows ignore case).
std::uint64_t NameKey(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  std::uint64_t h = 1469598103934665603ull;
  for (wchar_t c : text) {
    h ^= static_cast<std::uint16_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::wstring Hex16(std::uint64_t v) {
  wchar_t out[17];
  for (int i = 15; i >= 0; --i, v >>= 4) out[i] = L"0123456789abcdef"[v & 15];
  out[16] = 0;
  return out;
}

double g_fileLockWait = 2.0;

// A named mutex held by one writer at a time; one whose holder died is taken
// over (the holder's copies are then cleaned up by the new holder).
class NamedLock {
 public:
  NamedLock() = default;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  ~NamedLock() {
    if (held_) ReleaseMutex(m_);
    if (m_) CloseHandle(m_);
  }
  bool Take(const std::wstring& name, double seconds) {
    m_ = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!m_) return false;
    const DWORD ms = seconds <= 0 ? 0 : static_cast<DWORD>(seconds * 1000 + 0.5);
    const DWORD r = WaitForSingleObject(m_, ms);
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    return held_;
  }

 private:
  HANDLE m_ = nullptr;
  bool held_ = false;
};

// A security descriptor that gives the current user alone access. (Wine
// maps it to the mode 0640: an access of the owner's counts for the owner's
// group too; no one else can read the copy.)
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD len = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &len);
    user_.resize(len ? len : 1);
    const bool got = GetTokenInformation(token, TokenUser, user_.data(), len, &len);
    CloseHandle(token);
    if (!got) return;
    PSID me = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(me));
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    ok_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
          AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, me) &&
          InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorOwner(&sd_, me, FALSE) && SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE);
    sa_ = {sizeof sa_, &sd_, FALSE};
  }
  SECURITY_ATTRIBUTES* get() { return ok_ ? &sa_ : nullptr; }

 private:
  std::vector<unsigned char> user_, acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES sa_{};
  bool ok_ = false;
};

bool RemoveFile(const std::wstring& p) {
  SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(p.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The whole file behind an open handle, from its start, or why not.
FileRead ReadHandle(HANDLE h, std::uint64_t maxChars) {
  FileRead out;
  LARGE_INTEGER size{}, zero{};
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !GetFileSizeEx(h, &size) || size.QuadPart < 0) return out;
  const std::uint64_t bytes = static_cast<std::uint64_t>(size.QuadPart);
  if (bytes / MaxCharBytes() > maxChars || bytes >= out.bytes.max_size()) {
    out.result = ReadResult::kRefused;
    return out;
  }
  try {
    // Read to the end rather than trusting the size alone: the file may change.
    out.bytes.reserve(static_cast<size_t>(bytes));
    char buf[65536];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
        out.bytes.clear();
        return out;
      }
      if (got == 0) break;
      if (out.bytes.size() + got > bytes + sizeof buf) break;  // grown meanwhile: what was there
      out.bytes.append(buf, got);
    }
  } catch (const std::bad_alloc&) {
    out.bytes = std::string();
    out.result = ReadResult::kRefused;
    return out;
  }
  out.result = ReadResult::kRead;
  return out;
}

// The file behind the handle becomes `bytes`, written from its start.
bool WriteInPlace(HANDLE h, std::string_view bytes) {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && WriteAll(h, bytes) && SetEndOfFile(h) &&
         FlushFileBuffers(h);
}

// A file being replaced: its real path and its two copies.
struct Target {
  FullPath real;
  std::wstring makingCopy, oldCopy;
};

// Where the file really is and its copies: a disk file or none, not a device.
std::optional<Target> LocateTarget(std::u16string_view path, bool& exists) {
  std::optional<std::wstring> p = WidePath(path);
  if (!p || p->empty() || NamesDevice(path)) return std::nullopt;
  std::optional<FullPath> full = Resolve(*p);
  if (!full) return std::nullopt;
  std::u16string_view wide(reinterpret_cast<const char16_t*>(full->path.c_str()), full->path.size());
  const PathKind kind = KindOf(wide);
  if (kind == PathKind::kOther) return std::nullopt;
  exists = kind == PathKind::kDiskFile;
  std::optional<FullPath> real = RealPath(*full, exists);
  if (!real) return std::nullopt;
  std::u16string_view realWide(reinterpret_cast<const char16_t*>(real->path.c_str()), real->path.size());
  if (NamesDevice(realWide)) return std::nullopt;
  const std::wstring base = real->path.substr(0, real->nameStart) + L"~cvx" + Hex16(NameKey(real->path));
  return Target{*real, base + L".tmp", base + L".old"};
}

// The same, for a file that may be written: not read-only either. (Wine
// lets a write through a read-only file, so that is checked here.)
std::optional<Target> ReplaceableTarget(std::u16string_view path, bool& exists) {
  std::optional<Target> t = LocateTarget(path, exists);
  if (t && exists) {
    const DWORD attrs = GetFileAttributesW(t->real.path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_READONLY)) return std::nullopt;
  }
  return t;
}

// The locks of a file: the one of its real path (the same for every link to
// it), then the one of the file itself (the same for every name it has).
std::wstring PathLockName(const Target& t) { return L"Local\\corvix-file-" + Hex16(NameKey(t.real.path)); }
std::optional<std::wstring> FileLockName(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return L"Local\\corvix-file-" + Hex16(info.dwVolumeSerialNumber) + L"-" + Hex16(index);
}

// A new copy, readable by its owner alone, holding `bytes` (on the disk
// itself when `durable`); none on failure.
bool WriteCopy(const std::wstring& copy, std::string_view bytes, bool durable) {
  OwnerOnly security;
  bool ok = false;
  {
    FileHandle out(CreateFileW(copy.c_str(), GENERIC_WRITE, 0, security.get(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = out.ok() && WriteAll(out.get(), bytes) && (!durable || FlushFileBuffers(out.get()));
    ok = out.Close() && ok;
  }
  if (!ok) RemoveFile(copy);
  return ok;
}

bool IsFileAt(const std::wstring& p) {
  return KindOf(std::u16string_view(reinterpret_cast<const char16_t*>(p.c_str()), p.size())) == PathKind::kDiskFile;
}

// What a writer that died left beside the file is cleared: old contents are
// written back into the file (the writer may have stopped halfway through
// its write), then removed; a copy being made is removed.
bool Recover(HANDLE file, const Target& t) {
  if (IsFileAt(t.oldCopy)) {
    std::u16string_view old(reinterpret_cast<const char16_t*>(t.oldCopy.c_str()), t.oldCopy.size());
    FileRead r = ReadDiskFile(old, std::numeric_limits<std::uint32_t>::max());
    if (r.result != ReadResult::kRead || !WriteInPlace(file, r.bytes) || !RemoveFile(t.oldCopy)) return false;
  }
  return !IsFileAt(t.makingCopy) || RemoveFile(t.makingCopy);
}

// The one algorithm of both replacements. The file's new contents are
// `fresh` when given; otherwise the old contents as changed by `edit` in
// the copy.
bool Replace(std::u16string_view path, const std::string_view* fresh,
             const std::function<bool(const std::u16string& copy, std::string_view oldBytes)>* edit) {
  bool exists = false;
  std::optional<Target> t = ReplaceableTarget(path, exists);
  if (!t) return false;
  // Writers of the file are one at a time from the read to the write.
  NamedLock byPath, byFile;
  if (!byPath.Take(PathLockName(*t), g_fileLockWait)) return false;
  // Opened for writing with reading shared only: no one else writes it
  // meanwhile. (Another writer may have made it since it was looked at.)
  FileHandle file(CreateFileW(t->real.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              exists ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  const bool created = !exists && file.ok() && GetLastError() != ERROR_ALREADY_EXISTS;
  if (!file.ok() || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  auto fail = [&] {
    if (created) {
      file.Close();
      RemoveFile(t->real.path);
    }
    return false;
  };
  std::optional<std::wstring> fileLock = FileLockName(file.get());
  if (!fileLock || !byFile.Take(*fileLock, g_fileLockWait)) return fail();
  if (!Recover(file.get(), *t)) return fail();
  FileRead old = ReadHandle(file.get(), std::numeric_limits<std::uint32_t>::max());
  if (old.result != ReadResult::kRead) return fail();
  std::string edited;
  std::string_view made;
  if (fresh) {
    made = *fresh;
  } else {
    if (!WriteCopy(t->makingCopy, old.bytes, false)) return fail();
    const std::u16string copy(t->makingCopy.begin(), t->makingCopy.end());
    FileRead r;
    if ((*edit)(copy, old.bytes)) r = ReadDiskFile(copy, std::numeric_limits<std::uint32_t>::max());
    RemoveFile(t->makingCopy);  // its room is the write's (a drive may be nearly full)
    if (r.result != ReadResult::kRead) return fail();
    edited = std::move(r.bytes);
    made = edited;
  }
  // The old contents are kept beside the file, named as such in one step,
  // before the file is touched: a writer that dies from here on leaves the
  // next one what to write back.
  if (!WriteCopy(t->makingCopy, old.bytes, true)) return fail();
  if (!MoveFileExW(t->makingCopy.c_str(), t->oldCopy.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    RemoveFile(t->makingCopy);
    return fail();
  }
  if (!WriteInPlace(file.get(), made)) {
    // A full drive: the old contents go back (they fitted before); if even
    // that fails they stay beside the file for the next writer.
    if (WriteInPlace(file.get(), old.bytes) || created) RemoveFile(t->oldCopy);
    return fail();
  }
  RemoveFile(t->oldCopy);
  return true;
}

}  // namespace

bool SearchFiles(std::u16string_view pattern,
                 const std::function<bool(const std::u16string&, std::uint32_t)>& f) {
  std::optional<std::wstring> p = WidePath(pattern);
  if (!p) return false;
  WIN32_FIND_DATAW data{};
  FindHandle h(FindFirstFileW(p->c_str(), &data));
  if (h.get() == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return false;
    // Puts the code back for ThrowLast, which asks GetLastError again.
    SetLastError(e);
    ThrowLast("FindFirstFileW");
  }
  for (;;) {
    // FindFirstFileW has already filled in the first entry, so f runs before the search advances.
    // Should f throw, FindHandle still closes the search.
    if (f(std::u16string(reinterpret_cast<const char16_t*>(data.cFileName)), data.dwFileAttributes)) return true;
    if (!FindNextFileW(h.get(), &data)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return false;
      ThrowLast("FindNextFileW");
    }
  }
}

std::uint32_t GetAttributes(std::u16string_view path) {
  std::optional<std::wstring> p = WidePath(path);
  if (!p) ThrowNotFound("GetFileAttributesW");
  DWORD a = GetFileAttributesW(p->c_str());
  if (a == INVALID_FILE_ATTRIBUTES) ThrowLast("GetFileAttributesW");
  return a & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
}

void SetAttributes(std::u16string_view path, std::uint32_t attributes) {
  std::optional<std::wstring> p = WidePath(path);
  if (!p) ThrowNotFound("SetFileAttributesW");
  DWORD a = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileAttributesW(p->c_str(), a)) ThrowLast("SetFileAttributesW");
}

// Works on the text alone and opens nothing, so callers can run it before any open.
bool NamesDevice(std::u16string_view path) {
  std::wstring_view p(reinterpret_cast<const wchar_t*>(path.data()), path.size());
  if (p.size() >= 4 && IsSeparator(p[0]) && IsSeparator(p[1]) && p[2] == L'.' && IsSeparator(p[3])) return true;
  // The last name of the path, without its trailing colons, its extension
  // (from the first dot or colon) and the blanks before that.
  std::size_t end = p.size();
  while (end > 0 && p[end - 1] == L':') --end;
  std::size_t start = end;
  while (start > 0 && !IsSeparator(p[start - 1]) && p[start - 1] != L':') --start;
  std::wstring_view name = p.substr(start, end - start);
  // For "dir\aux .txt" the last name is "aux .txt"; the cut at the dot leaves "aux " and the loop
  // below "aux", which is reserved. "console.txt" leaves "console", which is not.
  name = name.substr(0, name.find_first_of(L".:"));
  while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
  return IsReservedName(name);
}

PathKind KindOf(std::u16string_view path) {
  std::optional<std::wstring> p = WidePath(path);
  if (!p || p->empty()) return PathKind::kAbsent;
  if (NamesDevice(path)) return PathKind::kOther;
  // Access 0 asks only for information about the file, and sharing everything keeps this open from
  // clashing with handles others hold.
  FileHandle h(CreateFileW(p->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok()) {
    DWORD e = GetLastError();
    // Only the two "not found" codes mean absent. Any other failure, such as access denied, gives
    // kOther, so callers refuse the path instead of treating it as free for a new file.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? PathKind::kAbsent : PathKind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return PathKind::kOther;
  return PathKind::kDiskFile;
}

// Cuts the pattern behind its last separator, or behind a drive's colon: "C:\logs\*.txt" with
// "a.txt" gives "C:\logs\a.txt", "C:*.txt" gives "C:a.txt", and "*.txt" just "a.txt".
std::u16string SearchEntryPath(std::u16string_view pattern, std::u16string_view name) {
  std::size_t folderEnd = pattern.size();
  while (folderEnd > 0 && pattern[folderEnd - 1] != u'\\' && pattern[folderEnd - 1] != u'/' &&
         !(folderEnd == 2 && pattern[1] == u':'))
    --folderEnd;
  std::u16string out(pattern.substr(0, folderEnd));
  out += name;
  return out;
}

FileRead ReadDiskFile(std::u16string_view path, std::uint64_t maxChars) {
  FileRead out;
  std::optional<std::wstring> p = WidePath(path);
  if (!p) return out;
  switch (KindOf(path)) {
    case PathKind::kAbsent: return out;
    case PathKind::kOther: out.result = ReadResult::kRefused; return out;
    case PathKind::kDiskFile: break;
  }
  FileHandle h(CreateFileW(p->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok() || GetFileType(h.get()) != FILE_TYPE_DISK) return out;
  return ReadHandle(h.get(), maxChars);
}

bool ReplaceFileContents(std::u16string_view path, std::string_view bytes) {
  return Replace(path, &bytes, nullptr);
}

bool ReplaceThroughCopy(std::u16string_view path,
                        const std::function<bool(const std::u16string& copy, std::string_view oldBytes)>& edit) {
  return Replace(path, nullptr, &edit);
}

bool ReadWhileSteady(std::u16string_view path, const std::function<void()>& read) {
  bool exists = false;
  std::optional<Target> t = LocateTarget(path, exists);
  NamedLock byPath, byFile;
  if (t) {
    if (!byPath.Take(PathLockName(*t), g_fileLockWait)) return false;
    if (exists) {
      FileHandle file(CreateFileW(t->real.path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      std::optional<std::wstring> fileLock = file.ok() ? FileLockName(file.get()) : std::nullopt;
      if (fileLock && !byFile.Take(*fileLock, g_fileLockWait)) return false;
    }
    // A writer that died halfway: its file is put right before it is read
    // (when it can be written; otherwise it is read as it is).
    if (exists && IsFileAt(t->oldCopy)) {
      FileHandle file(CreateFileW(t->real.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file.ok() && GetFileType(file.get()) == FILE_TYPE_DISK) Recover(file.get(), *t);
    }
  }
  read();
  return true;
}

double& FileLockWait() { return g_fileLockWait; }

}  // namespace corvix::platform
