// corvix-text's argument handling: random command lines (and a little
// standard input) through the command, which must end with status 0, 1 or
// 2 and never fault. The first byte picks a command to start with, so that
// most inputs reach a command's own options; arguments are cut at NUL
// bytes, the last piece is standard input. --html, which would write a
// file, is left out. Inputs of an odd size run the stages on threads (one to
// three of them decoding and encoding side by side).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/corvix-text/command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const nothing = std::fopen("/dev/null", "w");
  if (size == 0 || nothing == nullptr) return 0;
  static const char* const kStarts[] = {"", "fade", "decorate", "style", "replace", "list"};
  std::vector<std::string> args;
  if (*kStarts[data[0] % 6] != '\0') args.emplace_back(kStarts[data[0] % 6]);
  const std::size_t block = 4 + data[0] / 6;
  std::string piece;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] != 0) {
      piece += static_cast<char>(data[i]);
      continue;
    }
    if (piece.rfind("--html", 0) != 0 && args.size() < 12) args.push_back(piece);
    piece.clear();
  }
  std::FILE* in = std::tmpfile();
  if (in == nullptr) return 0;
  std::fwrite(piece.data(), 1, piece.size(), in);
  std::rewind(in);
  const long long threadsFrom = size % 2 == 1 ? 0 : corvix::text_command::Io{}.threadsFrom;
  const std::size_t workers = 1 + data[0] % 3;  // threads that decode and encode side by side
  const int status =
      corvix::text_command::Run("corvix-text", args, {in, nothing, nothing, block, threadsFrom, workers});
  std::fclose(in);
  if (status < 0 || status > 2) std::abort();
  return 0;
}
