// The case mapping tables behind LowerChar/UpperChar (internal to text/).
#pragma once

#include <cstdint>
#include <span>

namespace corvix::text::casemap {

// Units first, first + stride, ..., last map to unit + delta.
struct CaseRun {
  std::uint16_t first, last;
  std::int32_t delta;
  std::uint8_t stride;
};

std::span<const CaseRun> LowerRuns();
std::span<const CaseRun> UpperRuns();

// Full 65,536-unit tables built from the runs on first use.
const char16_t* LowerTable();
const char16_t* UpperTable();

}  // namespace corvix::text::casemap
