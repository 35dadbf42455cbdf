// corvix-text: the text library from the command line. Fades, decorations,
// styles and the case-blind replace of Corvix on any text, as HTML for the
// chat, as a colour preview in the terminal, or as a small HTML page.
//
// The text is the arguments joined by blanks, or standard input when there
// are none. By default a byte-order mark and a final line break of standard
// input are dropped, line feeds not preceded by a carriage return become CR LF
// going in, and CR LF becomes LF coming out, with one line feed after the
// result (a fade keeps the tag of each carriage return, which has no
// character behind it). --raw takes the input's UTF-8 bytes as they are and
// writes the result exactly.
//
// The output is written as it is made: a fade never holds its whole result.
// Exit status: 0 done, 1 the output could not be written, 2 a usage or input
// error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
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

constexpr int kWriteError = 1;
constexpr int kUsageError = 2;

// An error that ends the program with status 2 and a one-line message.
struct Failure {
  std::string message;
};
// The output could not be written: status 1.
struct WriteFailure {
  std::string message;
};

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

// The input's text. Characters beyond the basic plane are refused: the
// library works on UTF-16 units and would cut them in two (a fade gives each
// half a tag of its own), and the chat's 8-bit text cannot hold them anyway.
std::u16string ToTextOrFail(std::string_view bytes, const char* where, std::size_t base = 0) {
  std::size_t offset = 0;
  std::optional<std::u16string> text = FromUtf8(bytes, &offset);
  if (!text) throw Failure{std::string("invalid UTF-8 in ") + where + " at byte " + std::to_string(base + offset)};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0xF0)
      throw Failure{std::string("character outside the basic plane in ") + where + " at byte " +
                    std::to_string(base + i) + " (not supported)"};
  }
  return *text;
}

// Line feeds without a carriage return before them become CR LF, in place.
void LfToCrLf(std::u16string& text) {
  std::size_t add = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) ++add;
  if (add == 0) return;
  const std::size_t n = text.size();
  text.resize(n + add);
  char16_t* t = text.data();
  std::size_t to = n + add;
  for (std::size_t from = n; from-- > 0;) {
    t[--to] = t[from];
    if (t[from] == u'\n' && (from == 0 || t[from - 1] != u'\r')) t[--to] = u'\r';
  }
}

std::u16string WithCrLf(std::u16string text) {
  LfToCrLf(text);
  return text;
}

// ---- Output: UTF-8 bytes into a buffer that goes out whenever it fills.

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const char* bytes, std::size_t n) = 0;
};

class StdoutSink : public Sink {
 public:
  void Write(const char* bytes, std::size_t n) override {
    if (n > 0 && std::fwrite(bytes, 1, n, stdout) != n) Fail();
  }
  void Finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail();
  }

 private:
  [[noreturn]] static void Fail() {
    const int e = errno;
    throw WriteFailure{std::string("cannot write the output") + (e ? std::string(": ") + std::strerror(e) : "")};
  }
};

// Splits what it is given into lines at LF, for the preview and the page.
class LineSink : public Sink {
 public:
  explicit LineSink(std::function<void(std::string_view)> line) : line_(std::move(line)) {}
  void Write(const char* bytes, std::size_t n) override {
    std::string_view rest(bytes, n);
    for (std::size_t at; (at = rest.find('\n')) != std::string_view::npos;) {
      pending_.append(rest.substr(0, at));
      line_(pending_);
      pending_.clear();
      rest.remove_prefix(at + 1);
    }
    pending_.append(rest);
  }
  void Finish() { line_(pending_); }

 private:
  std::function<void(std::string_view)> line_;
  std::string pending_;
};

class Utf8Writer {
 public:
  explicit Utf8Writer(Sink& sink) : sink_(sink) { buf_.resize(kSize); }
  ~Utf8Writer() = default;

  void Bytes(const char* b, std::size_t n) {
    if (n > kSize - used_) Flush();
    if (n > kSize) return sink_.Write(b, n);
    std::memcpy(buf_.data() + used_, b, n);
    used_ += n;
  }
  // One UTF-16 unit; a surrogate pair is joined (the input holds none, but a
  // library result is written whole all the same).
  void Unit(char16_t c) {
    if (kSize - used_ < 8) Flush();
    char* o = buf_.data() + used_;
    if (high_ != 0) {
      const char16_t h = high_;
      high_ = 0;
      if (c >= 0xDC00 && c <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(h) - 0xD800) << 10) + (c - 0xDC00);
        o[0] = static_cast<char>(0xF0 | (cp >> 18));
        o[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o[3] = static_cast<char>(0x80 | (cp & 0x3F));
        used_ += 4;
        return;
      }
      Put3(0xFFFD);
    }
    o = buf_.data() + used_;
    if (c < 0x80) {
      o[0] = static_cast<char>(c);
      used_ += 1;
    } else if (c < 0x800) {
      o[0] = static_cast<char>(0xC0 | (c >> 6));
      o[1] = static_cast<char>(0x80 | (c & 0x3F));
      used_ += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      high_ = c;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      Put3(0xFFFD);
    } else {
      Put3(c);
    }
  }
  void Flush() {
    if (used_ > 0) sink_.Write(buf_.data(), used_);
    used_ = 0;
  }
  void Finish() {
    if (high_ != 0) {
      high_ = 0;
      if (kSize - used_ < 8) Flush();
      Put3(0xFFFD);
    }
    Flush();
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  void Put3(char16_t c) {
    char* o = buf_.data() + used_;
    o[0] = static_cast<char>(0xE0 | (c >> 12));
    o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    o[2] = static_cast<char>(0x80 | (c & 0x3F));
    used_ += 3;
  }
  Sink& sink_;
  std::string buf_;
  std::size_t used_ = 0;
  char16_t high_ = 0;
};

bool CrOfCrLf(std::u16string_view text, std::size_t i) {
  return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
}

// A result as UTF-8; with `dropCr` the CR of each CR LF is left out.
void WriteUnits(Utf8Writer& w, std::u16string_view text, bool dropCr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(dropCr && CrOfCrLf(text, i))) w.Unit(text[i]);
}

// FadeText of the text, written as it is made: for each unit its tag, then
// the unit (left out, with `dropCr`, for the CR of a CR LF; its tag stays).
// Colours come from FadeColour, the fade's own colour of each position.
void WriteFade(Utf8Writer& w, std::u16string_view text, const FadePreset& preset, bool dropCr) {
  const std::size_t n = text.size();
  char tag[20] = {'<', 'F', 'o', 'n', 't', ' ', 'C', 'o', 'l', 'o', 'r', '=', '#', 0, 0, 0, 0, 0, 0, '>'};
  std::uint32_t last = 0xFFFFFFFF;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t colour = FadeColour(preset, i + 1, n);
    if (colour != last) {
      for (int d = 0; d < 6; ++d) tag[13 + d] = kHex[(colour >> (20 - 4 * d)) & 0xF];
      last = colour;
    }
    w.Bytes(tag, sizeof tag);
    if (!(dropCr && CrOfCrLf(text, i))) w.Unit(text[i]);
  }
}

struct Options {
  bool raw = false;
  bool preview = false;
  std::string htmlFile;
  std::vector<std::string> words;  // the text, when given as arguments
};

std::string ReadAllStdin() {
  std::string bytes;
  std::vector<char> chunk(1 << 20);
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
    bytes.append(chunk.data(), got);
    if (got < chunk.size()) break;
  }
  if (std::ferror(stdin)) throw Failure{"cannot read standard input"};
  return bytes;
}

std::u16string ReadInput(const Options& o) {
  if (!o.words.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < o.words.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += o.words[i];
    }
    std::u16string text = ToTextOrFail(joined, "the arguments");
    if (!o.raw) LfToCrLf(text);
    return text;
  }
  std::string bytes = ReadAllStdin();
  std::size_t skip = 0;
  if (!o.raw && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) skip = 3;  // a byte-order mark
  std::u16string text = ToTextOrFail(std::string_view(bytes).substr(skip), "standard input", skip);
  std::string().swap(bytes);
  if (o.raw) return text;
  if (!text.empty() && text.back() == u'\n') {
    text.pop_back();
    if (!text.empty() && text.back() == u'\r') text.pop_back();
  }
  LfToCrLf(text);
  return text;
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

// How a result is made: written into a writer, with or without the CR of
// each CR LF. A fade makes its result as it is written; the other commands
// hand over a finished text.
using Producer = std::function<void(Utf8Writer&, bool dropCr)>;

void WriteOutput(const Options& o, const Producer& produce, const std::u16string* whole) {
  // The preview and the page are cut into lines at the input's line breaks.
  auto lines = [&](const std::function<void(std::u16string_view)>& each) {
    if (whole != nullptr) {
      for (const std::u16string& line : ChatLines(*whole)) each(line);
      return;
    }
    LineSink sink([&](std::string_view bytes) { each(FromUtf8Lossy(bytes)); });
    Utf8Writer w(sink);
    produce(w, true);
    w.Finish();
    sink.Finish();
  };
  if (!o.htmlFile.empty()) {
    std::vector<std::u16string> page;
    lines([&](std::u16string_view line) { page.emplace_back(line); });
    std::ofstream file(o.htmlFile, std::ios::binary);
    file << ChatToHtmlPage(page);
    file.flush();
    if (!file) throw WriteFailure{"cannot write " + o.htmlFile};
  }
  StdoutSink out;
  if (o.preview) {
    lines([&](std::u16string_view line) {
      const std::string shown = ChatToAnsi(line, true) + "\n";
      out.Write(shown.data(), shown.size());
    });
  } else {
    Utf8Writer w(out);
    produce(w, !o.raw);
    if (!o.raw) w.Unit(u'\n');
    w.Finish();
  }
  out.Finish();
}

void WriteResult(const Options& o, const std::u16string& result) {
  WriteOutput(o, [&](Utf8Writer& w, bool dropCr) { WriteUnits(w, result, dropCr); }, &result);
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

constexpr const char* kHelpFooter =
    "Each UTF-16 unit is one character of the library, so characters outside the\n"
    "basic plane (most emoji) are refused with status 2 and their byte offset.\n"
    "A text that begins with \"-\" goes after \"--\":  corvix-text fade NAME -- -text-\n"
    "Exit status: 0 done, 1 the output could not be written, 2 a usage or input error.";

int Run(const std::string& program, std::vector<std::string> args) {
  CLI::App app{"Corvix text tools: colour fades, decorations, styles and replace for chat text", program};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(program) + " " + CORVIX_VERSION);
  app.footer(kHelpFooter);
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

  // The first argument that is no option names the command.
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') continue;
    const auto& commands = app.get_subcommands([](const CLI::App*) { return true; });
    if (std::none_of(commands.begin(), commands.end(), [&](const CLI::App* c) { return c->get_name() == a; }))
      throw Failure{"unknown command " + a + " (see --help)"};
    break;
  }

  try {
    std::reverse(args.begin(), args.end());  // CLI11 takes a vector last argument first
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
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
    StdoutSink sink;
    sink.Write(out.data(), out.size());
    sink.Finish();
    return 0;
  }

  const std::u16string wantedName = FromUtf8Lossy(name);
  if (fade->parsed()) {
    const NamedFade* f = FindFade(wantedName);
    if (f == nullptr) throw UnknownName("fade", name, FadeNames());
    const std::u16string text = ReadInput(o);
    WriteOutput(o, [&](Utf8Writer& w, bool dropCr) { WriteFade(w, text, f->preset, dropCr); }, nullptr);
  } else if (decorate->parsed()) {
    const Decoration* d = FindDecoration(wantedName);
    if (d == nullptr) throw UnknownName("decoration", name, DecorationNames());
    std::u16string text = ReadInput(o);
    WriteResult(o, Decorate(text, *d));
  } else if (style->parsed()) {
    const NamedStyle* s = FindStyle(wantedName);
    if (s == nullptr) throw UnknownName("style", name, StyleNames());
    std::u16string text = ReadInput(o);
    WriteResult(o, s->apply(text));
  } else if (replace->parsed()) {
    const std::u16string from = ToTextOrFail(search, "the search text");
    const std::u16string to = ToTextOrFail(replacement, "the replacement");
    std::u16string text = ReadInput(o);
    WriteResult(o, ReplaceText(text, o.raw ? from : WithCrLf(from), o.raw ? to : WithCrLf(to)));
  }
  return 0;
}

// The program's name as it was started, without folder or ".exe".
std::string ProgramName(std::string path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) path.erase(0, slash + 1);
  if (path.size() > 4 && LowerAscii(path.substr(path.size() - 4)) == ".exe") path.resize(path.size() - 4);
  return path.empty() ? "corvix-text" : path;
}

int Main(const std::string& argv0, std::vector<std::string> args) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  try {
    return Run(ProgramName(argv0), std::move(args));
  } catch (const Failure& f) {
    std::fprintf(stderr, "corvix-text: %s\n", f.message.c_str());
    return kUsageError;
  } catch (const WriteFailure& f) {
    std::fprintf(stderr, "corvix-text: %s\n", f.message.c_str());
    return kWriteError;
  }
}

}  // namespace

#ifdef _WIN32
// The wide entry point: arguments arrive as UTF-16 whatever the code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::u16string arg;
    for (const wchar_t* p = argv[i]; *p != 0; ++p) arg += static_cast<char16_t>(*p);
    args.push_back(ToUtf8(arg));
  }
  const std::string argv0 = args.empty() ? std::string() : args.front();
  if (!args.empty()) args.erase(args.begin());
  return Main(argv0, std::move(args));
}
#else
int main(int argc, char** argv) {
  return Main(argc > 0 ? argv[0] : "", std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}
#endif
