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

// FadeText of a text that arrives unit by unit, written as it is made: for
// each unit its tag, then the unit. With `dropCr` the CR of a CR LF is left
// out (its tag stays). Colours come from FadeColour, the fade's own colour of
// each position in a text of `n` units.
class FadeWriter {
 public:
  FadeWriter(Utf8Writer& w, const FadePreset& preset, std::size_t n, bool dropCr)
      : w_(w), preset_(preset), n_(n), dropCr_(dropCr) {}
  void Unit(char16_t c) {
    if (heldCr_) {
      heldCr_ = false;
      Emit(u'\r', !(dropCr_ && c == u'\n'));
    }
    if (c == u'\r') {
      heldCr_ = true;
      return;
    }
    Emit(c, true);
  }
  void Finish() {
    if (heldCr_) Emit(u'\r', true);
    heldCr_ = false;
  }
  std::size_t written() const { return i_; }

 private:
  void Emit(char16_t c, bool withUnit) {
    if (++i_ > n_) throw Failure{"the input changed while it was read"};
    const std::uint32_t colour = FadeColour(preset_, i_, n_);
    if (colour != last_) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      for (int d = 0; d < 6; ++d) tag_[13 + d] = kHex[(colour >> (20 - 4 * d)) & 0xF];
      last_ = colour;
    }
    w_.Bytes(tag_, sizeof tag_);
    if (withUnit) w_.Unit(c);
  }
  Utf8Writer& w_;
  const FadePreset& preset_;
  const std::size_t n_;
  const bool dropCr_;
  bool heldCr_ = false;
  std::size_t i_ = 0;
  std::uint32_t last_ = 0xFFFFFFFF;
  char tag_[20] = {'<', 'F', 'o', 'n', 't', ' ', 'C', 'o', 'l', 'o', 'r', '=', '#', 0, 0, 0, 0, 0, 0, '>'};
};

bool ContinuationByte(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The bytes of a fade's text, given in pieces that end on whole characters,
// as often as asked: from memory, or read afresh from standard input when it
// is a file, so that a fade of a file holds neither the file nor its text.
class FadeBytes {
 public:
  using Piece = std::function<void(std::string_view piece, std::size_t offset)>;

  // bytes[begin, end) of a text in memory.
  FadeBytes(std::string bytes, std::size_t begin, std::size_t end)
      : memory_(std::move(bytes)), begin_(begin), end_(end) {}
  // [begin, end) of a seekable file.
  FadeBytes(std::FILE* file, std::size_t begin, std::size_t end) : file_(file), begin_(begin), end_(end) {}

  void ForEach(const Piece& f) {
    if (file_ != nullptr && !Seek(file_, begin_)) throw Failure{"cannot read standard input"};
    std::string buf;
    std::size_t offset = begin_, next = begin_;
    while (next < end_ || !buf.empty()) {
      const std::size_t want = std::min(kPiece, end_ - next);
      const std::size_t kept = buf.size();
      buf.resize(kept + want);
      if (file_ != nullptr) {
        if (std::fread(buf.data() + kept, 1, want, file_) != want) throw Failure{"cannot read standard input"};
      } else {
        std::memcpy(buf.data() + kept, memory_.data() + next, want);
      }
      next += want;
      // Cut before the last character's first byte, unless this is the end.
      std::size_t cut = buf.size();
      if (next < end_) {
        std::size_t back = cut;
        while (back > 0 && cut - back < 4 && ContinuationByte(buf[back - 1])) --back;
        if (back > 0 && cut - back < 4) cut = back - 1;
        // (four or more continuation bytes are invalid input, cut anywhere)
      }
      f(std::string_view(buf).substr(0, cut), offset);
      offset += cut;
      buf.erase(0, cut);
    }
  }

  static bool Seek(std::FILE* f, std::size_t at) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(at), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
  }
  // The size of standard input when it is a file that can be read again.
  static std::optional<std::size_t> FileSize(std::FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return std::nullopt;
    const long long size = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return std::nullopt;
    const long long size = ftello(f);
#endif
    // A size of 0 may be a special file that only reads as it goes.
    if (size <= 0 || !Seek(f, 0)) return std::nullopt;
    return static_cast<std::size_t>(size);
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string memory_;
  std::FILE* file_ = nullptr;
  std::size_t begin_ = 0, end_ = 0;
};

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

// Where the text lies in the input's bytes: by default without a byte-order
// mark and one final line break of standard input.
struct Bounds {
  std::size_t begin, end;
};
Bounds TextBounds(std::size_t size, bool raw, bool fromStdin, const std::function<int(std::size_t)>& byteAt) {
  Bounds b{0, size};
  if (raw || !fromStdin) return b;
  if (size >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) b.begin = 3;
  if (b.end > b.begin && byteAt(b.end - 1) == '\n') {
    --b.end;
    if (b.end > b.begin && byteAt(b.end - 1) == '\r') --b.end;
  }
  return b;
}

// The fade's input: the arguments or standard input, which is read twice
// when it is a file and held as bytes otherwise (never as a wide text).
FadeBytes FadeInput(const Options& o, const char*& where) {
  if (!o.words.empty()) {
    where = "the arguments";
    std::string joined;
    for (std::size_t i = 0; i < o.words.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += o.words[i];
    }
    const std::size_t size = joined.size();
    return FadeBytes(std::move(joined), 0, size);
  }
  where = "standard input";
  if (std::optional<std::size_t> size = FadeBytes::FileSize(stdin)) {
    const Bounds b = TextBounds(*size, o.raw, true, [](std::size_t at) {
      if (!FadeBytes::Seek(stdin, at)) throw Failure{"cannot read standard input"};
      return std::fgetc(stdin);
    });
    return FadeBytes(stdin, b.begin, b.end);
  }
  std::string bytes = ReadAllStdin();
  const Bounds b = TextBounds(bytes.size(), o.raw, true,
                              [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); });
  return FadeBytes(std::move(bytes), b.begin, b.end);
}

// Runs `unit` on each unit of the text in `in`, with line feeds made CR LF
// unless `raw`. The first pass checks the bytes as ToTextOrFail does.
void ForEachUnit(FadeBytes& in, const char* where, bool raw, bool check, const std::function<void(char16_t)>& unit) {
  char16_t prev = 0;
  in.ForEach([&](std::string_view piece, std::size_t offset) {
    std::optional<std::u16string> text;
    if (check) {
      text = ToTextOrFail(piece, where, offset);
    } else {
      text = FromUtf8(piece);
      if (!text) throw Failure{"the input changed while it was read"};
    }
    for (char16_t c : *text) {
      if (!raw && c == u'\n' && prev != u'\r') unit(u'\r');
      unit(c);
      prev = c;
    }
  });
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
    const char* where = "";
    FadeBytes in = FadeInput(o, where);
    std::size_t n = 0;
    ForEachUnit(in, where, o.raw, true, [&](char16_t) { ++n; });
    WriteOutput(o, [&](Utf8Writer& w, bool dropCr) {
      FadeWriter fade(w, f->preset, n, dropCr);
      ForEachUnit(in, where, o.raw, false, [&](char16_t c) { fade.Unit(c); });
      fade.Finish();
      if (fade.written() != n) throw Failure{"the input changed while it was read"};
    }, nullptr);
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
