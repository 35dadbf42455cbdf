// The people list read out of the client's memory, member windows and the
// client's message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/process.h"

namespace {

using corvix::platform::ProcessReader;

// The last 64 KiB below 4 GiB, committed: the bytes behind it are not
// mapped (the low address space that Wine keeps reserved reads as zeros
// through ReadProcessMemory, so the edge used here is the one at 4 GiB).
struct BelowFourGiB {
  static constexpr std::uint64_t kEnd = 0x100000000ull;
  static constexpr std::size_t kSize = 0x10000;
  unsigned char* base = static_cast<unsigned char*>(
      VirtualAlloc(reinterpret_cast<void*>(kEnd - kSize), kSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ~BelowFourGiB() {
    if (base) VirtualFree(base, 0, MEM_RELEASE);
  }
};

TEST(ProcessReader, ReadsExactlyAndLeavesTheBufferOnFailure) {
  BelowFourGiB region;
  if (region.base == nullptr) GTEST_SKIP() << "the last 64 KiB below 4 GiB are taken";
  std::memcpy(region.base + BelowFourGiB::kSize - 4, "abcd", 4);
  const std::uint64_t last4 = BelowFourGiB::kEnd - 4;
  ProcessReader reader(GetCurrentProcessId());
  ASSERT_TRUE(reader.IsOpen());

  char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_TRUE(reader.Read(last4, buf, 4));
  EXPECT_EQ(std::string(buf, 8), "abcdxxxx");

  // Running past the end: a partial copy is a failure and writes nothing.
  char part[8] = {'y', 'y', 'y', 'y', 'y', 'y', 'y', 'y'};
  EXPECT_FALSE(reader.Read(last4, part, 8));
  EXPECT_FALSE(reader.Read(BelowFourGiB::kEnd, part, 1));
  EXPECT_FALSE(reader.Read(6, part, 4));
  EXPECT_FALSE(reader.Read(~std::uint64_t{0} - 1, part, 4));  // wraps past the top
  EXPECT_EQ(std::string(part, 8), "yyyyyyyy");
}

TEST(ProcessReader, ClosedReaderReadsNothing) {
  ProcessReader none(0);
  EXPECT_FALSE(none.IsOpen());
  int value = 7, out = 1;
  EXPECT_FALSE(none.Read(reinterpret_cast<std::uintptr_t>(&value), &out, sizeof out));
  EXPECT_EQ(out, 1);

  ProcessReader open(GetCurrentProcessId());
  ProcessReader moved(std::move(open));
  EXPECT_FALSE(open.IsOpen());
  EXPECT_TRUE(moved.Read(reinterpret_cast<std::uintptr_t>(&value), &out, sizeof out));
  EXPECT_EQ(out, 7);
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
}

}  // namespace
