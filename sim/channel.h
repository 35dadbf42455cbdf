// The control channel's wire: a request is one WM_COPYDATA to the control
// window, its answer one or more WM_COPYDATA back to the requester's window.
// Portable numbers only, shared by the sim and the programs that drive it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvix::sim {

// dwData of a request and of an answer's last (or only) part.
inline constexpr std::uintptr_t kCopyDataTag = 0xC0517;
// dwData of an answer's part with more to come: the requester joins the
// parts in order until the last one.
inline constexpr std::uintptr_t kCopyDataPartTag = 0xC0518;

// The most one part of an answer holds. Under Wine a WM_COPYDATA's data is
// copied onto the stack of the thread that takes it, so one large answer is
// lost on a requester's ordinary stack; parts this size arrive on any.
inline constexpr std::size_t kMaxAnswerPartBytes = std::size_t{256} << 10;

// The most a whole answer may hold. A larger one is not sent: the request
// is answered with an error naming this limit and how to ask for less.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{16} << 20;

}  // namespace corvix::sim
