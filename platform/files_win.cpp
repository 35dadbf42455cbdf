// kernel32 implementation of platform/files.h.
#include <windows.h>

#include "platform/files.h"

#include <system_error>
#include <vector>

namespace corvix::platform {
namespace {

[[noreturn]] void ThrowLast(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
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

bool SearchFiles(const std::string& pattern,
                 const std::function<bool(const std::string&, std::uint32_t)>& f) {
  WIN32_FIND_DATAA data{};
  FindHandle h(FindFirstFileA(pattern.c_str(), &data));
  if (h.get() == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return false;
    SetLastError(e);
    ThrowLast("FindFirstFileA");
  }
  for (;;) {
    if (f(data.cFileName, data.dwFileAttributes)) return true;
    if (!FindNextFileA(h.get(), &data)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return false;
      ThrowLast("FindNextFileA");
    }
  }
}

std::uint32_t GetAttributes(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) ThrowLast("GetFileAttributesA");
  return a & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
}

void SetAttributes(const std::string& path, std::uint32_t attributes) {
  DWORD a = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileAttributesA(path.c_str(), a)) ThrowLast("SetFileAttributesA");
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  FileHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  // The folder of the file, found by the platform (safe for double-byte code
  // pages, where a trail byte can look like a backslash).
  std::vector<char> full(MAX_PATH + 1);
  LPSTR filePart = nullptr;
  DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), &filePart);
  if (n >= full.size()) {
    full.assign(n + 1, '\0');
    n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), &filePart);
  }
  if (n == 0 || n >= full.size() || filePart == nullptr || *filePart == '\0') return false;
  std::string target(full.data(), n);
  std::string folder(full.data(), static_cast<size_t>(filePart - full.data()));

  // An existing file must be writable and not in use by anyone; otherwise it
  // stays as it is. (Wine lets a rename replace a read-only file, so this is
  // checked here rather than left to the rename.)
  DWORD oldAttrs = GetFileAttributesA(target.c_str());
  if (oldAttrs != INVALID_FILE_ATTRIBUTES) {
    if (oldAttrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    FileHandle probe(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.ok()) return false;
  }

  char temp[MAX_PATH + 1] = {};
  if (folder.size() + 14 > MAX_PATH) return false;  // GetTempFileNameA's limit
  if (GetTempFileNameA(folder.c_str(), "cvx", 0, temp) == 0) return false;  // no such folder
  bool ok = false;
  {
    FileHandle out(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ok = out.ok() && WriteAll(out.get(), bytes) && FlushFileBuffers(out.get());
    ok = out.Close() && ok;
  }
  if (ok && oldAttrs != INVALID_FILE_ATTRIBUTES) {
    // The new contents keep the old file's attributes (hidden, archive...).
    DWORD keep = oldAttrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (keep) SetFileAttributesA(temp, keep);
  }
  ok = ok && MoveFileExA(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    SetFileAttributesA(temp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temp);
  }
  return ok;
}

}  // namespace corvix::platform
