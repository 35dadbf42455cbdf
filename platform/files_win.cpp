// kernel32 implementation of platform/files.h.
#include <windows.h>

#include "platform/files.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace corvix::platform {
namespace {

[[noreturn]] void ThrowLast(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

[[noreturn]] void ThrowNotFound(const char* what) {
  throw std::system_error(ERROR_FILE_NOT_FOUND, std::system_category(), what);
}

// The path as the wide calls take it; nothing when it holds a zero character,
// which would cut it short and name another file.
std::optional<std::wstring> WidePath(std::u16string_view path) {
  if (path.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return std::wstring(path.begin(), path.end());
}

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
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    BOOL r = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return r != 0;
  }

 private:
  HANDLE h_;
};

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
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
    SetLastError(e);
    ThrowLast("FindFirstFileW");
  }
  for (;;) {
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

std::optional<std::string> ReadWholeFile(std::u16string_view path) {
  std::optional<std::wstring> p = WidePath(path);
  if (!p) return std::nullopt;
  FileHandle h(CreateFileW(p->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok()) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.get(), &size) || size.QuadPart < 0) return std::nullopt;
  std::string out;
  // Read to the end rather than trusting the size alone: the file may change.
  out.reserve(static_cast<size_t>(size.QuadPart));
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    out.append(buf, got);
  }
  return out;
}

bool ReplaceFileContents(std::u16string_view path, std::string_view bytes) {
  std::optional<std::wstring> p = WidePath(path);
  if (!p || p->empty()) return false;
  // The folder of the file, as the platform resolves the path.
  std::vector<wchar_t> full(MAX_PATH + 1);
  LPWSTR filePart = nullptr;
  DWORD n = GetFullPathNameW(p->c_str(), static_cast<DWORD>(full.size()), full.data(), &filePart);
  if (n >= full.size()) {
    full.assign(n + 1, L'\0');
    n = GetFullPathNameW(p->c_str(), static_cast<DWORD>(full.size()), full.data(), &filePart);
  }
  if (n == 0 || n >= full.size() || filePart == nullptr || *filePart == L'\0') return false;
  std::wstring target(full.data(), n);
  std::wstring folder(full.data(), static_cast<size_t>(filePart - full.data()));

  // An existing file must be writable and not in use by anyone; otherwise it
  // stays as it is. (Wine lets a rename replace a read-only file, so this is
  // checked here rather than left to the rename.)
  DWORD oldAttrs = GetFileAttributesW(target.c_str());
  if (oldAttrs != INVALID_FILE_ATTRIBUTES) {
    if (oldAttrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    FileHandle probe(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.ok()) return false;
  }

  wchar_t temp[MAX_PATH + 1] = {};
  if (folder.size() + 14 > MAX_PATH) return false;  // GetTempFileNameW's limit
  if (GetTempFileNameW(folder.c_str(), L"cvx", 0, temp) == 0) return false;  // no such folder
  bool ok = false;
  {
    FileHandle out(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = out.ok() && WriteAll(out.get(), bytes) && FlushFileBuffers(out.get());
    ok = out.Close() && ok;
  }
  if (ok && oldAttrs != INVALID_FILE_ATTRIBUTES) {
    // The new contents keep the old file's attributes (hidden, archive...).
    DWORD keep = oldAttrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (keep) SetFileAttributesW(temp, keep);
  }
  ok = ok && MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    SetFileAttributesW(temp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp);
  }
  return ok;
}

}  // namespace corvix::platform
