// corvix-text's command line, apart from the program's entry point, so that
// the fuzz target can run it too.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace corvix::text_command {

// Where the command reads and writes, the size of the blocks it reads its
// input in, the size of input from which it runs its stages (reading,
// decoding, the operation, the output's conversion, writing) on threads of
// their own (a smaller one, when its size is known, runs on one thread:
// that takes less time than starting the threads would; a pipe always
// takes them, unless the process may run on one processor only), and how
// many threads then decode, and convert the output, side by side (0: as
// suits the processors the process may run on).
struct Io {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::size_t block = std::size_t{1} << 16;
  long long threadsFrom = 256 * 1024;
  std::size_t workers = 0;
};

// Runs the command line `args` (without the program's name); returns the
// exit status. Nothing escapes it: a fault ends with a message and status 1.
int Run(const std::string& program, std::vector<std::string> args, const Io& io = {});

// Says on `err` that no memory was left, without asking for any; returns
// the exit status for it (1).
int OutOfMemory(std::FILE* err) noexcept;

}  // namespace corvix::text_command
