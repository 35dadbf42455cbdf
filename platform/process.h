// Reading another program's memory: a process opened for reading only, its
// handle owned by one object and closed when that object goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvix::platform {

class ProcessReader {
 public:
  // Opens the process for memory reads only (PROCESS_VM_READ, handle not
  // inherited). Process id 0, or a process that refuses, leaves it closed.
  explicit ProcessReader(std::uint32_t processId);
  ~ProcessReader();  // CloseHandle
  ProcessReader(const ProcessReader&) = delete;
  ProcessReader& operator=(const ProcessReader&) = delete;
  ProcessReader(ProcessReader&& other) noexcept;
  ProcessReader& operator=(ProcessReader&& other) noexcept;

  bool IsOpen() const { return handle_ != nullptr; }
  // Copies exactly `size` bytes at `address` of the process into `out`.
  // On any failure (closed, an address this build cannot name, a partial
  // or failed read) gives false and leaves `out` as it was.
  bool Read(std::uint64_t address, void* out, std::size_t size) const;
  // Closes the handle now (also done by the destructor).
  void Close();

 private:
  void* handle_ = nullptr;
};

}  // namespace corvix::platform
