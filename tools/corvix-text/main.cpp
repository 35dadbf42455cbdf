// corvix-text: the text library from the command line (see command.cpp).
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "text/utf.h"
#include "tools/corvix-text/command.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int Main(const std::string& argv0, std::vector<std::string> args) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // The output goes in the pieces the command makes (tens of kilobytes),
  // each in one write: through the stream's own buffer (4 KB on a pipe)
  // every other write would be one of its size.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string name = corvix::cli::ProgramName(argv0);
  return corvix::text_command::Run(name.empty() ? "corvix-text" : name, std::move(args));
}

}  // namespace

#ifdef _WIN32
// The wide entry point: arguments arrive as UTF-16 whatever the code page.
int wmain(int argc, wchar_t** argv) try {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::u16string arg;
    for (const wchar_t* p = argv[i]; *p != 0; ++p) arg += static_cast<char16_t>(*p);
    args.push_back(corvix::text::ToUtf8(arg));
  }
  const std::string argv0 = args.empty() ? std::string() : args.front();
  if (!args.empty()) args.erase(args.begin());
  return Main(argv0, std::move(args));
} catch (const std::bad_alloc&) {  // the arguments' copies found no memory
  return corvix::text_command::OutOfMemory(stderr);
}
#else
int main(int argc, char** argv) try {
  return Main(argc > 0 ? argv[0] : "", std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
} catch (const std::bad_alloc&) {  // the arguments' copies found no memory
  return corvix::text_command::OutOfMemory(stderr);
}
#endif
