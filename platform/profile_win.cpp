// kernel32/user32 implementation of platform/profile.h.
#include <windows.h>

#include "platform/profile.h"

static_assert(corvix::platform::kMaxProfilePath == MAX_PATH);

#include <string>
#include <vector>

namespace corvix::platform {
namespace {

std::u16string MapCase(std::u16string_view text, DWORD (WINAPI *map)(LPWSTR, DWORD)) {
  std::u16string out(text);
  if (!out.empty()) map(reinterpret_cast<LPWSTR>(out.data()), static_cast<DWORD>(out.size()));
  return out;
}

}  // namespace

bool WriteProfileText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& file) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

std::string ReadProfileText(const std::string& section, const std::string& key, const std::string& def,
                            std::size_t bufferSize, const std::string& file) {
  if (bufferSize == 0) return {};
  std::vector<char> buf(bufferSize, '\0');
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf.data(),
                                     static_cast<DWORD>(bufferSize), file.c_str());
  if (n >= bufferSize) n = static_cast<DWORD>(bufferSize - 1);
  return std::string(buf.data(), n);
}

std::optional<std::u16string> ProfileFilePath(std::u16string_view file) {
  if (file.empty() || file.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  std::wstring name(file.begin(), file.end());
  if (name.find_first_of(L"\\/") == std::wstring::npos) {
    wchar_t windows[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    name = std::wstring(windows, n) + L"\\" + name;
  }
  wchar_t full[MAX_PATH] = {};
  DWORD n = GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  return std::u16string(full, full + n);
}

std::u16string PlatformUpper(std::u16string_view text) { return MapCase(text, CharUpperBuffW); }
std::u16string PlatformLower(std::u16string_view text) { return MapCase(text, CharLowerBuffW); }

}  // namespace corvix::platform
