/*
 * Maps single UTF-16 units and whole strings to lower or upper case by table lookup. BuildTable
 * expands the runs into a full table, once per direction on first use. LowerText and UpperText map
 * unit by unit, so the result always has the input's length.
 */
#include "text/casemap.h"

#include <memory>

#include "text/strings.h"

namespace corvix::text {
namespace casemap {
namespace {

std::unique_ptr<char16_t[]> BuildTable(std::span<const CaseRun> runs) {
  auto table = std::make_unique<char16_t[]>(0x10000);
  for (std::uint32_t c = 0; c < 0x10000; ++c) table[c] = static_cast<char16_t>(c);
  // Runs overwrite the identity mapping; with first 0x100, stride 2 and delta 1, 0x100 becomes
  // 0x101 and 0x101 stays. A stride of 0 would never end.
  for (const CaseRun& r : runs)
    for (std::uint32_t c = r.first; c <= r.last; c += r.stride)
      table[c] = static_cast<char16_t>(static_cast<std::int32_t>(c) + r.delta);
  return table;
}

}  // namespace

const char16_t* LowerTable() {
  static const std::unique_ptr<char16_t[]> table = BuildTable(LowerRuns());
  return table.get();
}

const char16_t* UpperTable() {
  static const std::unique_ptr<char16_t[]> table = BuildTable(UpperRuns());
  return table.get();
}

}  // namespace casemap

char16_t LowerChar(char16_t c) { return casemap::LowerTable()[c]; }
char16_t UpperChar(char16_t c) { return casemap::UpperTable()[c]; }

std::u16string LowerText(std::u16string_view text) {
  const char16_t* low = casemap::LowerTable();
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = low[text[i]];
  return out;
}

std::u16string UpperText(std::u16string_view text) {
  const char16_t* up = casemap::UpperTable();
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = up[text[i]];
  return out;
}

}  // namespace corvix::text
