// corvix-text's streamed commands against the library's whole-text calls:
// each command reads its input in blocks as small as a few bytes, so that
// matches, characters, line breaks and the byte-order mark fall across
// every block boundary; the bytes it writes must be those of the library's
// call on the whole text, with the command's conversions made plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/utf.h"
#include "tools/corvix-text/command.h"

namespace corvix::text_command {
namespace {

using namespace corvix::text;

struct Ran {
  int status;
  std::string out, err;
};

// An input as a file (made once: files are slow to make under Wine).
class InputFile {
 public:
  explicit InputFile(const std::string& bytes) : file_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }
  ~InputFile() { std::fclose(file_); }
  std::FILE* Rewound() const {
    std::rewind(file_);
    return file_;
  }

 private:
  std::FILE* file_;
};

// What a run writes to a file shared by all runs: from where it ended.
class OutputFile {
 public:
  OutputFile() : file_(std::tmpfile()) {}
  ~OutputFile() { std::fclose(file_); }
  std::FILE* AtEnd() {
    std::fseek(file_, 0, SEEK_END);
    from_ = std::ftell(file_);
    return file_;
  }
  std::string Written() {
    std::fflush(file_);
    std::fseek(file_, from_, SEEK_SET);
    std::string bytes;
    char buf[1 << 16];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, file_)) > 0;) bytes.append(buf, got);
    return bytes;
  }

 private:
  std::FILE* file_;
  long from_ = 0;
};

// `threadsFrom` 0: the stages on threads of their own whatever the input.
// On threads, three decode and three encode side by side, whatever the
// machine, so that their results come back out of order.
Ran RunWith(const std::vector<std::string>& args, const InputFile& input, std::size_t block,
            long long threadsFrom = Io{}.threadsFrom) {
  static OutputFile out, err;
  const int status = Run("corvix-text", args, Io{input.Rewound(), out.AtEnd(), err.AtEnd(), block, threadsFrom, 3});
  return Ran{status, out.Written(), err.Written()};
}

// The command's conversions made plainly on the whole text.
std::u16string TextOf(const std::string& input, bool raw) {
  std::string bytes = input;
  if (!raw) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    if (!bytes.empty() && bytes.back() == '\n') {
      bytes.pop_back();
      if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    }
  }
  std::u16string text = FromUtf8(bytes).value(), converted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!raw && text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) converted += u'\r';
    converted += text[i];
  }
  return converted;
}
std::string OutputOf(std::u16string result, bool raw) {
  if (raw) return ToUtf8(result);
  std::u16string lf;
  for (std::size_t i = 0; i < result.size(); ++i)
    if (!(result[i] == u'\r' && i + 1 < result.size() && result[i + 1] == u'\n')) lf += result[i];
  return ToUtf8(lf) + "\n";
}
// A fade's CR of each CR LF is left out, its tag kept.
std::string FadeOutputOf(const std::u16string& text, const FadePreset& preset, bool raw) {
  const std::u16string faded = FadeText(text, preset);
  if (raw) return ToUtf8(faded);
  constexpr std::size_t k = FadeStream::kUnitsPerUnit;
  std::u16string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool crOfCrLf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
    kept.append(faded, k * i, crOfCrLf ? k - 1 : k);
  }
  return ToUtf8(kept) + "\n";
}

struct Command {
  std::vector<std::string> args;
  std::string (*expected)(const std::vector<std::string>& args, const std::u16string& text, bool raw);
};

std::vector<Command> Commands() {
  std::vector<Command> commands;
  const auto replace = [](const std::vector<std::string>& a, const std::u16string& text, bool raw) {
    std::u16string t = text;
    return OutputOf(ReplaceText(t, TextOf(a[1], true), TextOf(a[2], true)), raw);
  };
  commands.push_back({{"replace", "hello", "Goodbye"}, replace});
  commands.push_back({{"replace", std::string(40, 'x') + "y", "z"}, replace});  // longer than a block
  commands.push_back({{"replace", "o w", ""}, replace});
  commands.push_back({{"replace", "\r\n\r\n", " / "}, replace});  // a search across a line's end
  // Searches whose letters have case partners beyond ASCII (KELVIN SIGN
  // U+212A lower-cases to k), or are themselves beyond it, with and without
  // partners (U+00E9, U+00AF).
  commands.push_back({{"replace", "K", "[k]"}, replace});
  commands.push_back({{"replace", "s", "[s]"}, replace});
  commands.push_back({{"replace", "\xC3\xA9", "e"}, replace});
  commands.push_back({{"replace", "x\xC2\xAF", "-"}, replace});
  commands.push_back({{"replace", "hELLO", "bye"}, replace});  // only the other case of its last letter in the text
  for (const Decoration& d : AllDecorations())
    commands.push_back({{"decorate", ToUtf8(d.name)}, [](const std::vector<std::string>& a, const std::u16string& text, bool raw) {
                          std::u16string t = text;
                          return OutputOf(Decorate(t, *FindDecoration(FromUtf8Lossy(a[1]))), raw);
                        }});
  for (const NamedStyle& s : AllStyles())
    commands.push_back({{"style", ToUtf8(s.name)}, [](const std::vector<std::string>& a, const std::u16string& text, bool raw) {
                          std::u16string t = text;
                          return OutputOf(FindStyle(FromUtf8Lossy(a[1]))->apply(t), raw);
                        }});
  for (const char* f : {"FadeBlackGreenBlack", "FadeBlackLightGrey"})
    commands.push_back({{"fade", f}, [](const std::vector<std::string>& a, const std::u16string& text, bool raw) {
                          return FadeOutputOf(text, FindFade(FromUtf8Lossy(a[1]))->preset, raw);
                        }});
  return commands;
}

TEST(CorvixText, StreamedAsTheWholeText) {
  const std::string strokes = "  | \xC2\xAF\xC2\xAF\xC2\xAF\xC2\xAF\xC2\xAF\xC2\xAF\xC2\xAF ___ / \\ (x) [y] {z} , ' ` : ;";
  struct Input {
    std::string bytes;
    const char* what;
  };
  const Input inputs[] = {
      {"hello hello HeLLo\nhellohello\n", "matches at every boundary, LF"},
      {"\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x82\xAC hello\r\nworld o w\r\n", "a byte-order mark, CR LF, wide characters"},
      {std::string(41, 'x') + "y" + std::string(100, 'x') + "yy" + strokes, "a search longer than a block, no line end"},
      {strokes + "\n" + strokes + "\r\n\r" + strokes + "\n\n", "strokes, a lone CR, an empty last line"},
      {std::string(5000, 'a') + " hello" + std::string(3000, '_') + "\n" + strokes, "lines longer than the blocks"},
      {std::string(200, 'x') + "y\nhello |\r\n\r\na b\n" + std::string(150, '|') + "\nhello", "long lines among short ones"},
      {"Kk\xE2\x84\xAA x\xC2\xAF \xC5\xBF s S \xC3\xA9\xC3\x89 X\xC2\xAF\nk\r\xE2\x84\xAA\n", "case partners beyond ASCII"},
      {"\r\n", "a line break alone"},
      {"\n\r", "LF CR"},
      {"", "nothing"},
  };
  std::vector<std::unique_ptr<InputFile>> files;
  for (const Input& input : inputs) files.push_back(std::make_unique<InputFile>(input.bytes));
  for (const Command& c : Commands()) {
    for (std::size_t k = 0; k < std::size(inputs); ++k) {
      const Input& input = inputs[k];
      for (const bool raw : {false, true}) {
        std::vector<std::string> args = c.args;
        if (raw) args.push_back("--raw");
        const std::string expected = c.expected(c.args, TextOf(input.bytes, raw), raw);
        for (const std::size_t block : {4, 7, 64, 65536}) {
          // Blocks of 64 bytes on threads too.
          for (const bool threads : {false, block == 64}) {
            const Ran ran = RunWith(args, *files[k], block, threads ? 0 : Io{}.threadsFrom);
            ASSERT_EQ(ran.status, 0) << ran.err;
            EXPECT_EQ(ran.out, expected) << args[0] << " " << args[1] << (raw ? " --raw" : "") << " of "
                                         << input.what << ", blocks of " << block << (threads ? " on threads" : "");
            if (!threads) break;
          }
        }
      }
    }
  }
}

TEST(CorvixText, LineBreaksAtEveryPlaceOfTheOutputsPieces) {
  // Over a megabyte of output, which goes out in pieces: lines of every
  // length from 1 to 13 put a CR LF across each place a piece may end (a
  // fade writes 21 bytes or more a character).
  struct Case {
    std::vector<std::string> args;
    std::size_t inputBytes;
  };
  const Case cases[] = {{{"replace", "x", "y"}, std::size_t{3} << 19}, {{"fade", "FadeBlackRed"}, std::size_t{1} << 17}};
  for (const Case& c : cases) {
    std::string bytes;
    for (std::size_t k = 0; bytes.size() < c.inputBytes; ++k) bytes += std::string(1 + k % 13, 'a') + "\xC3\xA9\n";
    const InputFile input(bytes);
    const Ran ran = RunWith(c.args, input, 65536);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::u16string text = TextOf(bytes, false);
    const std::string expected =
        c.args[0] == "fade" ? FadeOutputOf(text, FindFade(u"FadeBlackRed")->preset, false) : OutputOf(text, false);
    const auto differ = std::mismatch(ran.out.begin(), ran.out.end(), expected.begin(), expected.end());
    EXPECT_TRUE(ran.out == expected) << c.args[0] << ": first difference at byte " << (differ.first - ran.out.begin());
  }
}

TEST(CorvixText, RefusedInputNamesItsOffsetInTheWholeInput) {
  // Beyond the basic plane, or not UTF-8, far into the input: the offset
  // counts every block before it; a small result leaves nothing written.
  for (const std::string& bad : {std::string("\xF0\x9F\x98\x80"), std::string("\xC3("), std::string("\xE2\x82")}) {
    const InputFile input("\xEF\xBB\xBF" + std::string(100, 'a') + bad);
    for (const char* command : {"replace", "decorate", "style", "fade"}) {
      std::vector<std::string> args = {command, "x"};
      if (args[0] == "replace") args.push_back("y");
      if (args[0] == "decorate") args[1] = "ShadeStrokes";
      if (args[0] == "style") args[1] = "MirrorText";
      if (args[0] == "fade") args[1] = "FadeBlackRed";
      const Ran ran = RunWith(args, input, 7);
      EXPECT_EQ(ran.status, 2) << command;
      EXPECT_EQ(ran.out, "") << command;
      EXPECT_NE(ran.err.find("at byte 103"), std::string::npos) << command << ": " << ran.err;
    }
  }
}

// An input of many pieces, which runs on threads: lines of chat.
std::string ManyPieces(std::size_t bytes) {
  std::string text;
  for (std::size_t k = 0; text.size() < bytes; ++k) text += "hello | caf\xC3\xA9 \xC2\xAF\xC2\xAF / \\ ___ " + std::to_string(k) + "\n";
  return text;
}

std::vector<std::string> ArgsOf(const char* command) {
  if (command == std::string("replace")) return {"replace", "hello", "goodbye"};
  if (command == std::string("decorate")) return {"decorate", "DotStrokes"};  // three stages of steps
  if (command == std::string("style")) return {"style", "MirrorText"};
  return {"fade", "FadeBlackRed"};
}

TEST(CorvixText, RefusedLatePieceLeavesABeginningOfTheResult) {
  // Megabytes before the refused character: earlier pieces are on their
  // way through the stages when the reader refuses it. The status and the
  // offset are those of one thread; what is written is nothing, or a
  // beginning of the result of at least a megabyte, without its end.
  const std::string before = ManyPieces(std::size_t{3} << 20), after = ManyPieces(std::size_t{1} << 20);
  const std::u16string text = TextOf(before + "?" + after, false);
  const auto wholeOf = [&](const std::vector<std::string>& args) {
    std::u16string t = text;
    if (args[0] == "replace") return OutputOf(ReplaceText(t, u"hello", u"goodbye"), false);
    if (args[0] == "decorate") return OutputOf(Decorate(t, *FindDecoration(u"DotStrokes")), false);
    return OutputOf(FindStyle(u"MirrorText")->apply(t), false);
  };
  std::vector<std::string> wholes;
  for (const char* command : {"replace", "decorate", "style"}) wholes.push_back(wholeOf(ArgsOf(command)));
  for (const std::string& bad : {std::string("\xF0\x9F\x98\x80"), std::string("\xC3(")}) {
    const InputFile input(before + bad + after);
    for (std::size_t c = 0; c < 4; ++c) {
      const char* command = c == 3 ? "fade" : std::array{"replace", "decorate", "style"}[c];
      const Ran ran = RunWith(ArgsOf(command), input, 65536);
      EXPECT_EQ(ran.status, 2) << command;
      EXPECT_NE(ran.err.find("at byte " + std::to_string(before.size())), std::string::npos) << command << ": " << ran.err;
      if (ran.out.empty()) continue;
      ASSERT_LT(c, 3u) << "a fade writes nothing before it has read its input once";
      const std::string& whole = wholes[c];
      EXPECT_GE(ran.out.size(), std::size_t{1} << 20) << command;
      EXPECT_LT(ran.out.size(), whole.size()) << command;
      EXPECT_TRUE(whole.compare(0, ran.out.size(), ran.out) == 0) << command << ": not a beginning of the result";
    }
  }
}

TEST(CorvixText, FailedWriteStopsEveryStage) {
  // The output refuses its first write, a megabyte into the result, while
  // the stages are busy: status 1, the run returns (every thread joined),
  // and the reader has stopped well before the end of the input.
  const std::string bytes = ManyPieces(std::size_t{8} << 20);
  const InputFile input(bytes);
  const std::string path = testing::TempDir() + "corvix-text-read-only";
  std::fclose(std::fopen(path.c_str(), "wb"));
  for (const char* command : {"replace", "decorate", "style", "fade"}) {
    std::FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    static OutputFile err;
    std::FILE* in = input.Rewound();
    const int status =
        text_command::Run("corvix-text", ArgsOf(command), Io{in, readOnly, err.AtEnd(), 65536, Io{}.threadsFrom, 3});
    EXPECT_EQ(status, 1) << command;
    EXPECT_NE(err.Written().find("cannot write the output"), std::string::npos) << command;
    if (command != std::string("fade")) {  // a fade reads the whole input once to count it
      EXPECT_LT(std::ftell(in), static_cast<long>(bytes.size() / 2)) << command << ": the input was read on";
    }
    std::fclose(readOnly);
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace corvix::text_command
