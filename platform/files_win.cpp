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

// A file about to be replaced, checked: its full path and folder, and its
// old attributes (INVALID_FILE_ATTRIBUTES when it does not exist yet).
struct Target {
  std::wstring path, folder;
  DWORD oldAttrs = INVALID_FILE_ATTRIBUTES;
};
std::optional<Target> ReplaceableTarget(std::u16string_view path) {
  std::optional<std::wstring> p = WidePath(path);
  // The device test runs on the path as the caller spelled it, before Resolve rewrites it; KindOf
  // then repeats it on the full path.
  if (!p || p->empty() || NamesDevice(path)) return std::nullopt;
  std::optional<FullPath> full = Resolve(*p);
  if (!full) return std::nullopt;
  Target t{full->path, full->path.substr(0, full->nameStart)};
  std::u16string_view wide(reinterpret_cast<const char16_t*>(t.path.c_str()), t.path.size());
  const PathKind kind = KindOf(wide);
  // An absent file goes on with oldAttrs left invalid, which later steps read as "new file". A
  // missing folder also counts as absent here and is caught when WriteTemporary fails.
  if (kind == PathKind::kOther) return std::nullopt;
  if (kind == PathKind::kDiskFile) {
    // An existing file must be writable and not in use by anyone; otherwise
    // it stays as it is. (Wine lets a rename replace a read-only file, so
    // this is checked here rather than left to the rename.)
    t.oldAttrs = GetFileAttributesW(t.path.c_str());
    if (t.oldAttrs == INVALID_FILE_ATTRIBUTES || (t.oldAttrs & FILE_ATTRIBUTE_READONLY)) return std::nullopt;
    // Share mode 0 makes this open fail while anyone else has the file open, and OPEN_EXISTING
    // leaves its contents alone. The probe closes at the end of this block; held longer, it would
    // block the later rename.
    FileHandle probe(CreateFileW(t.path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.ok()) return std::nullopt;
  }
  return t;
}

// A new temporary file in the folder holding `bytes`, or nothing.
std::optional<std::wstring> WriteTemporary(const std::wstring& folder, std::string_view bytes) {
  wchar_t temp[MAX_PATH + 1] = {};
  if (folder.size() + 14 > MAX_PATH) return std::nullopt;  // GetTempFileNameW's limit
  // With 0 as its number the call picks an unused name and creates the empty file, so each failure
  // after this must delete it.
  if (GetTempFileNameW(folder.c_str(), L"cvx", 0, temp) == 0) return std::nullopt;  // no such folder
  bool ok = false;
  {
    FileHandle out(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The bytes are flushed before the file can be renamed, so the target's name is not given to
    // data still waiting in the cache.
    ok = out.ok() && WriteAll(out.get(), bytes) && FlushFileBuffers(out.get());
    // Close stands first so that it runs even after a failed write; the delete below needs the
    // handle gone.
    ok = out.Close() && ok;
  }
  if (!ok) {
    DeleteFileW(temp);
    return std::nullopt;
  }
  return std::wstring(temp);
}

// The temporary file takes the target's place in one step, with the old
// file's attributes (hidden, archive...); when that fails it is removed.
bool PutInPlace(const std::wstring& temp, const Target& t) {
  // The attributes go on before the move, so the file never appears under its final name without
  // them. Other bits are masked out: old attributes of 0x22 (hidden, archive) are kept whole,
  // while 0 leaves the temporary file's own.
  if (t.oldAttrs != INVALID_FILE_ATTRIBUTES) {
    DWORD keep = t.oldAttrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (keep) SetFileAttributesW(temp.c_str(), keep);
  }
  // Both paths lie in one folder, so this is a rename. Copying is not allowed for in the flags, so
  // the move fails rather than fall back to a copy.
  if (MoveFileExW(temp.c_str(), t.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(temp.c_str());
  return false;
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
  // The type is checked again on this handle, because the path may name something else since
  // KindOf looked.
  if (!h.ok() || GetFileType(h.get()) != FILE_TYPE_DISK) return out;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.get(), &size) || size.QuadPart < 0) return out;
  const std::uint64_t bytes = static_cast<std::uint64_t>(size.QuadPart);
  // Dividing the size avoids the overflow that multiplying maxChars could cause. With maxChars
  // 1000 and 2-byte characters, 2001 bytes still pass (1000) and 2002 are refused (1001).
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
      if (!ReadFile(h.get(), buf, sizeof buf, &got, nullptr)) {
        // A read that fails midway drops the partial bytes, and the result stays kCannotOpen.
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

bool ReplaceFileContents(std::u16string_view path, std::string_view bytes) {
  std::optional<Target> t = ReplaceableTarget(path);
  if (!t) return false;
  std::optional<std::wstring> temp = WriteTemporary(t->folder, bytes);
  // PutInPlace removes the temporary file itself when it fails, so there is nothing to clean up
  // here.
  return temp && PutInPlace(*temp, *t);
}

bool ReplaceThroughCopy(std::u16string_view path,
                        const std::function<bool(const std::u16string& copy, std::string_view oldBytes)>& edit) {
  std::optional<Target> t = ReplaceableTarget(path);
  if (!t) return false;
  std::string old;
  if (t->oldAttrs != INVALID_FILE_ATTRIBUTES) {
    std::u16string_view wide(reinterpret_cast<const char16_t*>(t->path.c_str()), t->path.size());
    FileRead r = ReadDiskFile(wide, std::numeric_limits<std::uint32_t>::max());
    // An old file that cannot be read in full ends the job before any copy exists, so `edit` never
    // works from partial contents.
    if (r.result != ReadResult::kRead) return false;
    old = std::move(r.bytes);
  }
  std::optional<std::wstring> temp = WriteTemporary(t->folder, old);
  if (!temp) return false;
  // WriteTemporary has closed its handle by now, so `edit` can open the copy by this path.
  const std::u16string copy(temp->begin(), temp->end());
  if (!edit(copy, old)) {
    // DeleteFileW refuses a read-only file, which `edit` may have made of the copy, so the
    // attributes are cleared first.
    SetFileAttributesW(temp->c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp->c_str());
    return false;
  }
  return PutInPlace(*temp, *t);
}

}  // namespace corvix::platform
