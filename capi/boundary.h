// The DLL's side of the C boundary: every exported function runs its body
// through Guarded (or TextResult for a text result), so no exception leaves
// the DLL, calls from a second thread are refused, pointers are checked
// before use and results reach the caller's buffer by one rule.
#pragma once

#include <climits>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "capi/corvix.h"

namespace corvix::capi {

// A failure of an exported function, carried to its boundary as its status.
struct Failure {
  int status;
};
[[noreturn]] inline void Fail(int status) { throw Failure{status}; }

// Throws Failure{CORVIX_E_THREAD} unless the calling thread is the first
// caller's (which it becomes on the first call).
void CheckThread();

// A caller's zero-terminated UTF-16 text; CORVIX_E_ARGUMENT for NULL.
inline std::u16string_view In(const wchar_t* text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "the interface's texts are UTF-16");
  if (text == nullptr) Fail(CORVIX_E_ARGUMENT);
  return {reinterpret_cast<const char16_t*>(text), std::char_traits<wchar_t>::length(text)};
}
inline int Flag(bool yes) { return yes ? 1 : 0; }

// The caller's buffer: a size of 0 or more, and a buffer unless it is 0.
inline void CheckBuffer(const wchar_t* out, int size) {
  if (size < 0 || (out == nullptr && size > 0)) Fail(CORVIX_E_ARGUMENT);
}

// The buffer rule: the result's full length; the result itself, with its
// zero, only when it fits, else the empty text. Over INT_MAX - 1 units
// (no buffer could say its size): CORVIX_E_TOO_LONG.
inline int Deliver(std::u16string_view result, wchar_t* out, int size) {
  if (result.size() >= static_cast<std::size_t>(INT_MAX)) Fail(CORVIX_E_TOO_LONG);
  const int length = static_cast<int>(result.size());
  if (size > length) {
    result.copy(reinterpret_cast<char16_t*>(out), result.size());
    out[length] = L'\0';
  } else if (size > 0) {
    out[0] = L'\0';
  }
  return length;
}

template <typename Body>
int Guarded(Body&& body) noexcept {
  try {
    CheckThread();
    return body();
  } catch (const Failure& failure) {
    return failure.status;
  } catch (...) {
    return CORVIX_E_INTERNAL;
  }
}

// A function whose result is a text made by `make` (the buffer is checked
// before anything is made).
template <typename Make>
int TextResult(wchar_t* out, int size, Make&& make) noexcept {
  return Guarded([&] {
    CheckBuffer(out, size);
    return Deliver(make(), out, size);
  });
}

// A number of the caller's that picks a row of a table, or CORVIX_E_ARGUMENT.
template <typename Table>
const auto& Row(const Table& table, int which) {
  if (which < 0 || static_cast<std::size_t>(which) >= std::size(table)) Fail(CORVIX_E_ARGUMENT);
  return table[static_cast<std::size_t>(which)];
}

}  // namespace corvix::capi
