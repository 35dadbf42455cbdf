// chat-view: prints a chat transcript the way the chat shows it. Input: one
// line per chat line, the screen name, a tab, and the line's HTML (UTF-8);
// or the simulated client's transcript reply (JSON with "lines").
// With colour (default when stdout is a terminal) font colours and bold come
// out as 24-bit ANSI colour on the chat's white background.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "cli/command_line.h"
#include "text/chat_html.h"
#include "text/utf.h"

int main(int argc, char** argv) {
  corvix::cli::CommandLine commandLine{"Print a chat transcript as the chat shows it"};
  std::string colour = "auto";
  std::string file;
  commandLine.Value("--colour", colour, "auto, always or never").OneOf({"auto", "always", "never"});
  commandLine.Value("file", file, "transcript file (standard input when absent)");
  if (const auto status = commandLine.Parse(argc, argv)) return *status == 0 ? 0 : 2;  // 2: a usage error

  bool useColour = colour == "always" || (colour == "auto" && isatty(fileno(stdout)));
  std::ifstream in;
  if (!file.empty()) {
    in.open(file, std::ios::binary);
    if (!in) {
      std::cerr << "chat-view: cannot open " << file << "\n";
      return 2;
    }
  }
  std::istream& src = file.empty() ? std::cin : in;
  std::string all((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
  std::vector<std::pair<std::string, std::string>> lines;  // screen name, html
  size_t first = all.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && all[first] == '{') {
    nlohmann::json reply = nlohmann::json::parse(all, nullptr, false);
    if (reply.is_discarded()) {
      std::cerr << "chat-view: the input is not valid JSON\n";
      return 2;
    }
    for (const auto& l : reply.value("lines", nlohmann::json::array()))
      lines.emplace_back(l.value("user", ""), l.value("html", ""));
  } else {
    std::istringstream rows(all);
    std::string line;
    while (std::getline(rows, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t tab = line.find('\t');
      lines.emplace_back(tab == std::string::npos ? std::string() : line.substr(0, tab),
                         tab == std::string::npos ? line : line.substr(tab + 1));
    }
  }
  for (const auto& [user, html] : lines) {
    std::u16string text = corvix::text::FromUtf8Lossy(html);
    std::string shown = corvix::text::ChatToAnsi(text, useColour);
    if (useColour)
      std::cout << "\x1b[1m" << user << ":\x1b[0m " << shown << "\n";
    else
      std::cout << user << ": " << shown << "\n";
  }
  return 0;
}
