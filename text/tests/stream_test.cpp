// The streaming entries (StepStream, StyleStream, FadeStream, the UTF-8 block codec)
// against the whole-text calls: the same result wherever the pieces are cut.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <vector>

#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/tests/generate.h"
#include "text/tests/reference.h"
#include "text/utf.h"

namespace corvix::text {
namespace {

// How a text is cut into pieces: all of the same size, or of random sizes
// from 1 to `size`.
struct Cutting {
  std::size_t size;
  bool random;
};

std::vector<std::u16string_view> Pieces(std::u16string_view text, Cutting cutting, std::mt19937& rng) {
  std::vector<std::u16string_view> pieces;
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), cutting.random ? 1 + rng() % cutting.size : cutting.size);
    pieces.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return pieces;
}

template <typename Stream, typename Thing>
std::u16string Streamed(const Thing& thing, std::u16string_view text, Cutting cutting, std::mt19937& rng) {
  std::u16string out;
  Stream stream(thing, [&](std::u16string_view piece) { out += piece; });
  for (std::u16string_view piece : Pieces(text, cutting, rng)) stream.Write(piece);
  stream.Finish();
  return out;
}

constexpr Cutting kCuttings[] = {{1, false}, {3, true}, {8191, false}, {8193, false}, {20000, true}};

TEST(StepStream, EveryDecorationAsTheWholeText) {
  std::mt19937 rng(11);
  const std::u16string texts[] = {u"", u"|", u"   |  \u00AF\u00AF\u00AF\u00AF\u00AF\u00AF\u00AF /\\ ",
                                  testing::LongText(rng, 3000, 60), testing::LongText(rng, 70000, 60)};
  for (const Decoration& d : AllDecorations()) {
    for (const std::u16string& text : texts) {
      std::u16string whole = text;
      Decorate(whole, d);
      for (const Cutting cutting : kCuttings) {
        if (cutting.size < 8 && text.size() > 5000) continue;  // unit by unit on the short texts only
        EXPECT_EQ(Streamed<StepStream>(std::span<const Step>(d.steps), text, cutting, rng), whole)
            << ToUtf8(d.name) << ", " << text.size() << " units in pieces of " << cutting.size;
      }
    }
  }
}

TEST(StepStream, ReplacesAsTheWholeText) {
  const std::u16string longSearch(40, u'a'), hugeReplacement(9000, u'x');
  struct Case {
    std::u16string_view search, replacement;
    const char* what;
  };
  const Case cases[] = {
      {u"ab", u"xyz", "longer"},
      {u"aaa", u"a", "a search that overlaps itself"},
      {longSearch, u"b", "a search longer than many pieces"},
      {u"a", hugeReplacement, "a replacement too long for the blocks between steps"},
      {u"\r\n", u"\n", "line breaks"},
      {u"", u"x", "an empty search"},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    std::u16string text = std::u16string(100, u'a') + u"Ab\r\n" + std::u16string(3, u'A') + u"b";
    for (int k = 0; k < 20; ++k) text += testing::RandomText(rng, 30) + std::u16string(rng() % 50, u'a');
    std::u16string whole = text;
    ReplaceText(whole, c.search, c.replacement);
    const Step step[] = {{c.search, c.replacement}};
    for (const Cutting cutting : kCuttings)
      EXPECT_EQ(Streamed<StepStream>(std::span<const Step>(step), text, cutting, rng), whole)
          << c.what << ", pieces of " << cutting.size;
  }
}

TEST(StepStream, MoreStepsThanOneChainTakes) {
  std::vector<Step> steps;
  const std::u16string_view units = u"abcdefghijklmnopqrstuvwxyz";
  steps.push_back({u"abc", u"|  |"});
  for (std::size_t k = 0; k + 1 < units.size(); ++k) steps.push_back({units.substr(k, 1), units.substr(k + 1, 1)});
  steps.push_back({u" |", u"|||"});
  std::mt19937 rng(3);
  const std::u16string text = testing::LongText(rng, 20000, 60) + u"abcabc";
  std::u16string whole = text;
  Decorate(whole, Decoration{u"", steps});
  for (const Cutting cutting : kCuttings)
    EXPECT_EQ(Streamed<StepStream>(std::span<const Step>(steps), text, cutting, rng), whole) << cutting.size;
}

TEST(StyleStream, EveryStyleAsTheWholeText) {
  std::mt19937 rng(7);
  // Lines longer than the blocks a streamed flip writes, apostrophes at
  // their edges; lone carriage returns and line feeds (IndentLines' cut).
  const std::u16string longLine = std::u16string(40000, u'a') + std::u16string(30000, u'\'') + u"b,\n'";
  const std::u16string texts[] = {u"", u"\r", u"\n", u"a\rb", u"a\r\nb\r\n", u"\r\r\r\n\n\n'",
                                  testing::LongText(rng, 5000, 60), longLine + u"\r\n" + longLine, testing::LongText(rng, 60000, 60),
                                  testing::LongText(rng, 2200000, 60)};  // held in chunks by a streamed flip
  for (const NamedStyle& style : AllStyles()) {
    for (const std::u16string& text : texts) {
      std::u16string copy = text;
      const std::u16string whole = style.apply(copy);
      for (const Cutting cutting : kCuttings) {
        if (cutting.size < 8 && text.size() > 6000) continue;
        EXPECT_EQ(Streamed<StyleStream>(style, text, cutting, rng), whole)
            << ToUtf8(style.name) << ", " << text.size() << " units in pieces of " << cutting.size;
      }
    }
  }
}

TEST(FadeStream, InPiecesAsTheWholeTextInUtf16AndUtf8) {
  // As UTF-16, as UTF-8 and both in turn (a piece each; they share the
  // tags): FadeText of the whole text, and its ToUtf8.
  std::mt19937 rng(23);
  const std::u16string lone{u'a', char16_t{0xD800}, u'b', char16_t{0xDFFF}};
  const std::u16string inputs[] = {
      u"",
      u"Hello",
      u"caf\u00E9 \u20AC \u0416 <a&b> a\r\nb\nc\rd\r\n",  // non-ASCII, CR LF, a lone LF and CR
      u"\uFEFFHello\r\n",                                  // a byte-order mark
      u"\U0001F600 \u00FF\u0800\uFFFF" + lone,               // a pair and lone surrogates: U+FFFD each
      testing::LongText(rng, 3000, 60),                                  // many units a level, every rounding border
  };
  enum class Form { Utf16, Utf8, InTurn };
  for (const NamedFade& f : AllFades()) {
    for (const std::u16string& text : inputs) {
      const std::u16string whole = FadeText(text, f.preset);
      for (const Cutting cutting : kCuttings) {
        for (const Form form : {Form::Utf16, Form::Utf8, Form::InTurn}) {
          FadeStream stream(f.preset, text.size());
          std::u16string units, allUnits;
          std::string bytes;
          bool utf8 = form == Form::Utf8;
          for (std::u16string_view piece : Pieces(text, cutting, rng)) {
            if (utf8) {
              const std::size_t at = bytes.size();
              bytes.resize(at + piece.size() * FadeStream::kMaxUtf8BytesPerUnit);
              bytes.resize(static_cast<std::size_t>(stream.WriteUtf8(piece, bytes.data() + at) - bytes.data()));
            } else {
              units.resize(piece.size() * FadeStream::kUnitsPerUnit);
              units.resize(static_cast<std::size_t>(stream.Write(piece, units.data()) - units.data()));
              allUnits += units;
              bytes += ToUtf8(units);
            }
            if (form == Form::InTurn) utf8 = !utf8;
          }
          ASSERT_EQ(stream.Written(), text.size());
          if (form == Form::Utf16) {
            ASSERT_EQ(allUnits, whole) << ToUtf8(f.name) << " of " << text.size() << " units";
          }
          ASSERT_EQ(bytes, ToUtf8(whole)) << ToUtf8(f.name) << " of " << text.size() << " units, pieces of "
                                          << cutting.size << ", form " << static_cast<int>(form);
        }
      }
    }
  }
}

TEST(Utf8Blocks, AgainstOneCharacterAtATime) {
  // Texts of pieces drawn at random, in mixes from nearly all ASCII to
  // nearly none, each from every start within two blocks: every width,
  // line ends of each kind, and (for the decoding) bytes that are not UTF-8.
  const std::vector<std::string> pieces = {
      "a", "b", " ", "hello ", std::string(40, 'x'), "\r", "\n", "\r\n", "\n\n", "\r\r\n",
      "\xC3\xA9", "\xC3\x9F", "\xC2\x80", "\xDF\xBF", "\xC2\xAF\xC2\xAF\xC2\xAF", "\xE2\x82\xAC", "\xE0\xA0\x80",
      "\xEF\xBF\xBF", "\xF0\x9F\x98\x80"};
  const std::vector<std::string> bad = {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC3", "\xC3(", "\xE0\x80\x80",
                                        "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80", "\xF5", "\xFF"};
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const unsigned asciiShare = round % 10;  // in tenths
    std::string bytes;
    while (bytes.size() < 200) {
      if (rng() % 10 < asciiShare) bytes += pieces[rng() % 5];
      else bytes += pieces[rng() % pieces.size()];
    }
    if (round % 3 == 2) bytes.insert(rng() % bytes.size(), bad[rng() % bad.size()]);
    for (std::size_t start = 0; start < 40; ++start) {
      const std::string_view from = std::string_view(bytes).substr(start);
      std::u16string out(2 * from.size(), u'\0');
      for (const bool crLf : {false, true}) {
        for (const bool basicPlaneOnly : {false, true}) {
          const bool afterCr = start % 2 == 1;
          const reference::DecodedUtf8 expected = reference::FromUtf8(from, basicPlaneOnly, crLf, afterCr);
          const Utf8Decoded done = crLf ? DecodeUtf8ToCrLf(from, out.data(), basicPlaneOnly, afterCr)
                                        : DecodeUtf8(from, out.data(), basicPlaneOnly);
          ASSERT_EQ(done.bytes, expected.bytes) << round << " " << start << " " << crLf;
          ASSERT_EQ(out.substr(0, done.units), expected.units) << round << " " << start << " " << crLf;
          ASSERT_EQ(ValidUtf8(from, basicPlaneOnly), expected.bytes) << round << " " << start;
        }
      }
      // The decoded text encoded again, with and without the CRs of CR LF,
      // with lone surrogates put in now and then.
      std::u16string text = reference::FromUtf8(from, false, false, false).units;
      if (round % 4 == 3 && !text.empty())
        text.insert(text.begin() + rng() % text.size(), static_cast<char16_t>(0xD800 + rng() % 0x800));
      std::string encoded(3 * text.size(), '\0');
      for (const bool dropCr : {false, true}) {
        const char* end = dropCr ? EncodeUtf8DroppingCrOfCrLf(text, encoded.data()) : EncodeUtf8(text, encoded.data());
        const std::string_view got(encoded.data(), static_cast<std::size_t>(end - encoded.data()));
        ASSERT_EQ(got, reference::ToUtf8(text, dropCr))
            << round << " " << start << " " << dropCr;
      }
    }
  }
}

TEST(Utf8Blocks, DecodeDenseTextAgainstOneCharacterAtATime) {
  // Short texts dense with characters beyond ASCII, three-byte ones above
  // all, and every kind of bad sequence, cut at lengths around the blocks
  // (a sequence cut short at the end too), from each start within a block,
  // so that characters and errors fall on every place of a block and across
  // its edge; with the processor's extensions and without.
  const std::vector<std::string> atoms = {
      "a", "Z", " ", "\r", "\n", "\r\n", "\xC3\xA9", "\xC2\x80", "\xDF\xBF", "\xE2\x80\x99", "\xE2\x80\x9C",
      "\xE2\x82\xAC", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xE1\x80\x80\xE1\x80\x80",
      "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
  const std::vector<std::string> bad = {
      "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC3", "\xC3(", "\xC3\xC3\xA9", "\xE0\x9F\xBF", "\xE0\x80\x80",
      "\xED\xA0\x80", "\xED\xBF\xBF", "\xE2\x82", "\xE2(\x82", "\xE2\x82(", "\xE2\x82\xAC\xAC", "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8", "\xFF"};
  const std::size_t lengths[] = {16, 17, 31, 32, 33, 34, 35, 36, 50, 63, 64, 65, 66, 67, 68, 100, 130, 300};
  const std::size_t twoByteAtoms = 9;  // the atoms before the three-byte ones
  std::mt19937 rng(29);
  for (const bool extensions : {true, false}) {
    AllowUtf8Extensions(extensions);
    for (int round = 0; round < 400; ++round) {
      const std::size_t length = lengths[round % std::size(lengths)];
      const unsigned asciiShare = rng() % 8;  // in eighths, of the atoms
      // The longest: a three-byte character, then many blocks of two-byte
      // ones, where the blocks change their way.
      const bool twoByteRun = length == 300;
      const std::size_t choices = twoByteRun ? twoByteAtoms : atoms.size();
      std::string bytes = twoByteRun ? std::string(rng() % 40, 'a') + "\xE2\x80\x99" : "";
      while (bytes.size() < length + 20) bytes += atoms[rng() % 8 < asciiShare ? rng() % 6 : 6 + rng() % (choices - 6)];
      if (round % 2 == 1) bytes.insert(rng() % (length + 1), bad[rng() % bad.size()]);
      bytes.resize(length + 17);
      for (std::size_t start = 0; start <= 17; ++start) {
        const std::string_view from = std::string_view(bytes).substr(start, length);
        std::u16string out(2 * from.size(), u'\0');
        for (const bool crLf : {false, true}) {
          for (const bool basicPlaneOnly : {false, true}) {
            const bool afterCr = (round + start) % 2 == 1;
            const reference::DecodedUtf8 expected = reference::FromUtf8(from, basicPlaneOnly, crLf, afterCr);
            const Utf8Decoded done = crLf ? DecodeUtf8ToCrLf(from, out.data(), basicPlaneOnly, afterCr)
                                          : DecodeUtf8(from, out.data(), basicPlaneOnly);
            ASSERT_EQ(done.bytes, expected.bytes) << round << " " << start << " " << crLf << " " << extensions;
            ASSERT_EQ(out.substr(0, done.units), expected.units) << round << " " << start << " " << crLf;
            ASSERT_EQ(ValidUtf8(from, basicPlaneOnly), expected.bytes) << round << " " << start;
          }
        }
        std::size_t offset = 0;
        const std::optional<std::u16string> whole = FromUtf8(from, &offset);
        const reference::DecodedUtf8 expected = reference::FromUtf8(from, false, false, false);
        ASSERT_EQ(whole.has_value(), expected.bytes == from.size()) << round << " " << start;
        if (whole) ASSERT_EQ(*whole, expected.units) << round << " " << start;
        else ASSERT_EQ(offset, expected.bytes) << round << " " << start;
      }
    }
  }
  AllowUtf8Extensions(true);
}

TEST(Utf8Blocks, DecodeInPiecesAsTheWhole) {
  // Every width, an invalid byte, a sequence cut short, one beyond the plane.
  const std::string text = "ab\xC3\xA9\xE2\x82\xAC" + std::string(40, 'x') + "\xF0\x9F\x98\x80z";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // Decoded up to the cut, the rest carried on, as the command reads.
    std::u16string out(text.size(), u'\0');
    std::size_t units = 0, at = 0;
    for (const std::size_t end : {cut, text.size()}) {
      const Utf8Decoded done = DecodeUtf8(std::string_view(text).substr(at, end - at), out.data() + units);
      at += done.bytes;
      units += done.units;
    }
    out.resize(units);
    EXPECT_EQ(out, FromUtf8(text).value()) << cut;
  }
  char16_t out[64];
  EXPECT_EQ(DecodeUtf8(text, out, true).bytes, 47u);  // stops at the character beyond the plane
  struct Stop {
    const char* bytes;
    Utf8Stop why;
  };
  for (const Stop& s : {Stop{"\xF0\x9F\x98\x80", Utf8Stop::BeyondBasicPlane}, Stop{"\xE2\x82", Utf8Stop::Incomplete},
                        Stop{"\xF0", Utf8Stop::Incomplete}, Stop{"\xE0\x80", Utf8Stop::Invalid},
                        Stop{"\xED\xA0", Utf8Stop::Invalid}, Stop{"\xFF", Utf8Stop::Invalid},
                        Stop{"\xC3(", Utf8Stop::Invalid}, Stop{"\x80", Utf8Stop::Invalid}})
    EXPECT_EQ(Utf8StopAt(s.bytes), s.why) << s.bytes;
}

TEST(Utf8Blocks, EncodeAsBefore) {
  // ASCII runs of every length around the fast path's blocks, other widths,
  // a pair and lone surrogates.
  for (std::size_t n = 0; n < 40; ++n) {
    const std::u16string text = std::u16string(n, u'a') + u"\u00E9\u20AC\U0001F600\xD800x\xDC00" + std::u16string(n, u'b');
    const std::string expected = std::string(n, 'a') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD" +
                                 std::string(n, 'b');
    EXPECT_EQ(ToUtf8(text), expected) << n;
  }
}

}  // namespace
}  // namespace corvix::text
