// A list of replace-all steps (a decoration's, a replace's) run on UTF-8
// bytes, for the steps where that gives exactly what the library's steps
// give on the text's UTF-16 units: no step's texts hold a line break, and
// each character of a search matches (letter case ignored as the library
// ignores it) either only ASCII characters or only itself. A match on the
// bytes then begins and ends where characters do, and is one on the units.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/decorations.h"

namespace corvix::text_command {

class ByteSteps {
 public:
  // The steps on bytes; nullopt when they cannot run so.
  static std::optional<ByteSteps> Of(std::span<const text::Step> steps);

  // The steps' result on `text`, valid UTF-8, into `out` (`spare` is room
  // the steps take turns with); both keep their room for the next call.
  // Returns the result's size; out holds it at its front.
  std::size_t Run(std::string_view text, std::string& out, std::string& spare) const;

 private:
  struct Step {
    std::string search, replacement;  // UTF-8; the replacement has room behind it
    std::size_t replacementSize;
  };
  // One pass over the text: a step, or steps that each search one
  // character where none of them searches a character an earlier one puts
  // in (each character of the text is then replaced by the first step that
  // matches it, or kept), run together.
  struct Pass {
    std::vector<Step> steps;
    std::array<unsigned char, 8> leads{};  // of several steps: the bytes their characters begin with
    std::size_t leadCount = 0;
    std::array<unsigned char, 128> ascii{};  // for each ASCII byte, 1 + the step that replaces it, or 0
  };
  std::vector<Pass> passes_;
  // The last step of `pass`, which searches `b`, noted as the one that
  // replaces the bytes that fold as `b` does, unless one before does.
  void Replaces(Pass& pass, unsigned char b) const;
  // A byte as it is compared: ASCII letters in the case the library compares
  // them in, every other byte as it is.
  std::array<unsigned char, 256> fold_{};
};

}  // namespace corvix::text_command
