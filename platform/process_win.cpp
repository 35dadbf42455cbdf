#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace corvix::platform {

ProcessReader::ProcessReader(std::uint32_t processId) {
  if (processId == 0) return;
  handle_ = OpenProcess(PROCESS_VM_READ, FALSE, processId);
}

ProcessReader::~ProcessReader() { Close(); }

ProcessReader::ProcessReader(ProcessReader&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

ProcessReader& ProcessReader::operator=(ProcessReader&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void ProcessReader::Close() {
  if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
}

bool ProcessReader::Read(std::uint64_t address, void* out, std::size_t size) const {
  if (handle_ == nullptr || out == nullptr) return false;
  if (size == 0) return true;
  // The last byte must be addressable in this build too.
  if (address > UINTPTR_MAX || size - 1 > UINTPTR_MAX - address) return false;
  // Read into a scratch buffer first: a partial copy (ERROR_PARTIAL_COPY)
  // must not leave half a result in the caller's buffer.
  std::vector<unsigned char> scratch(size);
  SIZE_T got = 0;
  const void* from = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
  if (!ReadProcessMemory(handle_, from, scratch.data(), size, &got) || got != size) return false;
  std::memcpy(out, scratch.data(), size);
  return true;
}

}  // namespace corvix::platform
