// corvix-text: the text library from the command line. Fades, decorations,
// styles and the case-blind replace of Corvix on any text, as HTML for the
// chat, as a colour preview in the terminal, or as a small HTML page.
//
// The text is the arguments joined by blanks, or standard input when there
// are none. By default a final line break of standard input is dropped, line
// feeds not preceded by a carriage return become CR LF going in, and CR LF
// becomes LF coming out, with one line feed after the result. --raw takes the
// input's UTF-8 bytes as they are and writes the result exactly.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "text/chat_html.h"
#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/utf.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace corvix::text;

constexpr int kUsageError = 2;

// An error that ends the program with status 2 and a one-line message.
struct Failure {
  std::string message;
};

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

std::u16string ToTextOrFail(const std::string& bytes, const char* where) {
  std::size_t offset = 0;
  std::optional<std::u16string> text = FromUtf8(bytes, &offset);
  if (!text) throw Failure{std::string("invalid UTF-8 in ") + where + " at byte " + std::to_string(offset)};
  return *text;
}

// Line feeds without a carriage return before them become CR LF.
std::u16string LfToCrLf(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
    out += text[i];
  }
  return out;
}

std::u16string CrLfToLf(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) out += text[i];
  return out;
}

struct Options {
  bool raw = false;
  bool preview = false;
  std::string htmlFile;
  std::vector<std::string> words;  // the text, when given as arguments
};

std::u16string ReadInput(const Options& o) {
  if (!o.words.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < o.words.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += o.words[i];
    }
    std::u16string text = ToTextOrFail(joined, "the arguments");
    return o.raw ? text : LfToCrLf(text);
  }
  std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::u16string text = ToTextOrFail(bytes, "standard input");
  if (o.raw) return text;
  if (!text.empty() && text.back() == u'\n') {
    text.pop_back();
    if (!text.empty() && text.back() == u'\r') text.pop_back();
  }
  return LfToCrLf(text);
}

// The chat lines of a result: cut at CR LF.
std::vector<std::u16string> ChatLines(std::u16string_view result) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = result.find(u"\r\n", start);
    if (at == std::u16string_view::npos) break;
    lines.emplace_back(result.substr(start, at - start));
    start = at + 2;
  }
  lines.emplace_back(result.substr(start));
  return lines;
}

void WriteOutput(const Options& o, const std::u16string& result) {
  if (!o.htmlFile.empty()) {
    std::ofstream page(o.htmlFile, std::ios::binary);
    page << ChatToHtmlPage(ChatLines(result));
    if (!page) throw Failure{"cannot write " + o.htmlFile};
  }
  std::string out;
  if (o.preview) {
    for (const std::u16string& line : ChatLines(result)) out += ChatToAnsi(line, true) + "\n";
  } else if (o.raw) {
    out = Utf8(result);
  } else {
    out = Utf8(CrLfToLf(result)) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// ---- Names: any letter case; an unknown one is answered with the closest.

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

Failure UnknownName(const char* kind, const std::string& name, const std::vector<std::string>& known) {
  const std::string wanted = LowerAscii(name);
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, index
  for (std::size_t i = 0; i < known.size(); ++i) ranked.emplace_back(EditDistance(wanted, LowerAscii(known[i])), i);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string message = std::string("unknown ") + kind + " \"" + name + "\"; closest: ";
  for (std::size_t k = 0; k < ranked.size() && k < 3; ++k) {
    if (k > 0) message += ", ";
    message += known[ranked[k].second];
  }
  return Failure{message};
}

std::vector<std::string> FadeNames() {
  std::vector<std::string> names;
  for (const NamedFade& f : AllFades()) names.push_back(Utf8(f.name));
  return names;
}
std::vector<std::string> DecorationNames() {
  std::vector<std::string> names;
  for (const Decoration& d : AllDecorations()) names.push_back(Utf8(d.name));
  return names;
}
std::vector<std::string> StyleNames() {
  std::vector<std::string> names;
  for (const NamedStyle& s : AllStyles()) names.push_back(Utf8(s.name));
  return names;
}

void AddTextOptions(CLI::App* cmd, Options& o) {
  cmd->add_option("text", o.words, "The text (joined by blanks); standard input when none is given");
  cmd->add_flag("--raw", o.raw, "Take the input's UTF-8 bytes exactly and write the result exactly");
  cmd->add_flag("--preview", o.preview, "Show the result as the chat shows it, in 24-bit ANSI colour");
  cmd->add_option("--html", o.htmlFile, "Also write a small HTML page showing the result rendered");
}

int Run(std::vector<std::string> args) {
  CLI::App app{"Corvix text tools: colour fades, decorations, styles and replace for chat text"};
  app.require_subcommand(1);
  Options o;
  std::string name, search, replacement, kind;

  CLI::App* list = app.add_subcommand("list", "List the names of the fades, decorations or styles");
  list->add_option("kind", kind, "fades, decorations or styles (all three when left out)")
      ->check(CLI::IsMember({"fades", "decorations", "styles"}, CLI::ignore_case));

  CLI::App* fade = app.add_subcommand("fade", "Colour-fade the text: one font tag per character");
  fade->add_option("name", name, "The fade preset, e.g. FadeBlackGreenBlack")->required();
  AddTextOptions(fade, o);

  CLI::App* decorate = app.add_subcommand("decorate", "Decorate text art, e.g. OverlineDegrees");
  decorate->add_option("name", name, "The decoration")->required();
  AddTextOptions(decorate, o);

  CLI::App* style = app.add_subcommand("style", "Convert the text, e.g. MirrorText or FlipText");
  style->add_option("name", name, "The style")->required();
  AddTextOptions(style, o);

  CLI::App* replace = app.add_subcommand("replace", "Replace every occurrence, in any letter case");
  replace->add_option("search", search, "The text to look for")->required();
  replace->add_option("replacement", replacement, "What to put in its place")->required();
  AddTextOptions(replace, o);

  try {
    std::reverse(args.begin(), args.end());  // CLI11 takes a vector last argument first
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }

  if (list->parsed()) {
    const std::string k = LowerAscii(kind);
    const std::pair<const char*, std::vector<std::string>> groups[] = {
        {"fades", FadeNames()}, {"decorations", DecorationNames()}, {"styles", StyleNames()}};
    std::string out;
    for (const auto& [group, names] : groups) {
      if (!k.empty() && k != group) continue;
      if (k.empty()) out += std::string(out.empty() ? "" : "\n") + group + ":\n";
      for (const std::string& n : names) out += (k.empty() ? "  " : "") + n + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }

  const std::u16string wantedName = FromUtf8Lossy(name);
  if (fade->parsed()) {
    const NamedFade* f = FindFade(wantedName);
    if (f == nullptr) throw UnknownName("fade", name, FadeNames());
    WriteOutput(o, FadeText(ReadInput(o), f->preset));
  } else if (decorate->parsed()) {
    const Decoration* d = FindDecoration(wantedName);
    if (d == nullptr) throw UnknownName("decoration", name, DecorationNames());
    std::u16string text = ReadInput(o);
    WriteOutput(o, Decorate(text, *d));
  } else if (style->parsed()) {
    const NamedStyle* s = FindStyle(wantedName);
    if (s == nullptr) throw UnknownName("style", name, StyleNames());
    std::u16string text = ReadInput(o);
    WriteOutput(o, s->apply(text));
  } else if (replace->parsed()) {
    const std::u16string from = ToTextOrFail(search, "the search text");
    const std::u16string to = ToTextOrFail(replacement, "the replacement");
    std::u16string text = ReadInput(o);
    WriteOutput(o, ReplaceText(text, o.raw ? from : LfToCrLf(from), o.raw ? to : LfToCrLf(to)));
  }
  return 0;
}

int Main(std::vector<std::string> args) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  try {
    return Run(std::move(args));
  } catch (const Failure& f) {
    std::fprintf(stderr, "corvix-text: %s\n", f.message.c_str());
    return kUsageError;
  }
}

}  // namespace

#ifdef _WIN32
// The wide entry point: arguments arrive as UTF-16 whatever the code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg;
    for (const wchar_t* p = argv[i]; *p != 0; ++p) arg += static_cast<char16_t>(*p);
    args.push_back(ToUtf8(arg));
  }
  return Main(std::move(args));
}
#else
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
