// Looking up the library's tables of named operations (fades, decorations,
// styles) by name, in any letter case (internal to text/).
#pragma once

#include <span>
#include <string_view>

#include <corvix/text/strings.h>

namespace corvix::text {

inline bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

// The entry of `table` whose `name` is `name` in any letter case, or nullptr.
template <typename T>
const T* FindByName(std::span<const T> table, std::u16string_view name) {
  for (const T& entry : table)
    if (SameName(entry.name, name)) return &entry;
  return nullptr;
}

}  // namespace corvix::text
