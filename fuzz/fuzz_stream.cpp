// The streaming entries (StepStream for replace and the decorations,
// StyleStream, FadeStream in UTF-16 and in UTF-8, the UTF-8 block decoder)
// on random texts cut into pieces of random sizes, against the whole-text
// calls; steps whose searches hold no line feed on each line apart (as
// corvix-text runs them), against the whole text; the block codec's line-end conversions against the conversions made
// apart, and the codec against a conversion one character at a time.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/input.h"
#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/tests/reference.h"
#include "text/utf.h"

using namespace corvix;

namespace {

// The text cut into pieces whose sizes the fuzzer's bytes give (the last
// size repeated to the end).
std::vector<std::u16string_view> Cut(std::u16string_view text, const std::vector<std::size_t>& sizes) {
  std::vector<std::u16string_view> pieces;
  for (std::size_t k = 0; !text.empty(); ++k) {
    const std::size_t n = std::min(text.size(), sizes[std::min(k, sizes.size() - 1)]);
    pieces.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return pieces;
}

template <typename Stream, typename Thing>
std::u16string Streamed(const Thing& thing, std::u16string_view text, const std::vector<std::size_t>& sizes) {
  std::u16string out;
  Stream stream(thing, [&](std::u16string_view piece) { out += piece; });
  for (std::u16string_view piece : Cut(text, sizes)) stream.Write(piece);
  stream.Finish();
  return out;
}

// The steps on each line of `text` apart (each cut after its line feed),
// joined; nullopt when a search holds a line feed (or is empty), which
// could match across a line's end.
std::optional<std::u16string> ByLines(std::u16string_view text, std::span<const text::Step> steps) {
  for (const text::Step& s : steps)
    if (s.search.empty() || s.search.find(u'\n') != std::u16string_view::npos) return std::nullopt;
  std::u16string out;
  while (!text.empty()) {
    const std::size_t lf = text.find(u'\n');
    std::u16string line(text.substr(0, lf == std::u16string_view::npos ? text.size() : lf + 1));
    text.remove_prefix(line.size());
    out += text::Decorate(line, {u"", steps});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t what = in.Byte(), which = in.Byte(), repeat = in.Byte();
  std::vector<std::size_t> sizes;
  for (int k = 0, count = 1 + in.Byte() % 8; k < count; ++k) {
    const std::uint8_t b = in.Byte();
    sizes.push_back(b >= 250 ? 5000 + 1000 * (b - 250) : 1 + b % 40);  // now and then more than a block
  }
  std::u16string search, replacement;
  if (what % 5 == 1) {
    const std::size_t searchLength = 1 + in.Byte() % 40;  // up to longer than a piece
    const std::size_t replacementLength = in.Byte() % 12;
    search = in.Text(searchLength);
    replacement = replacementLength == 0 ? u"" : in.Text(replacementLength);
  }
  const std::u16string unit = in.Text();
  std::u16string text;
  for (int k = 0; k <= repeat % 8 && !unit.empty(); ++k) text += unit;  // up to several blocks

  switch (what % 5) {
    case 0: {
      const text::Decoration& d = text::AllDecorations()[which % text::AllDecorations().size()];
      std::u16string whole = text;
      text::Decorate(whole, d);
      if (Streamed<text::StepStream>(d.steps, text, sizes) != whole) std::abort();
      if (const auto lines = ByLines(text, d.steps); lines && *lines != whole) std::abort();
      break;
    }
    case 1: {
      std::u16string whole = text;
      text::ReplaceText(whole, search, replacement);
      const text::Step step[] = {{search, replacement}};
      if (Streamed<text::StepStream>(std::span<const text::Step>(step), text, sizes) != whole) std::abort();
      if (const auto lines = ByLines(text, step); lines && *lines != whole) std::abort();
      break;
    }
    case 2: {
      const text::NamedStyle& s = text::AllStyles()[which % text::AllStyles().size()];
      std::u16string copy = text;
      const std::u16string whole = s.apply(copy);
      if (Streamed<text::StyleStream>(s, text, sizes) != whole) std::abort();
      break;
    }
    case 3: {
      const text::NamedFade& f = text::AllFades()[which % text::AllFades().size()];
      const std::u16string whole = text::FadeText(text, f.preset);
      text::FadeStream fade(f.preset, text.size());
      std::u16string out(text.size() * text::FadeStream::kUnitsPerUnit, u'\0');
      char16_t* o = out.data();
      for (std::u16string_view piece : Cut(text, sizes)) o = fade.Write(piece, o);
      if (out != whole) std::abort();
      // As UTF-8, or (a bit of the fuzzer's) the two forms a piece each in turn.
      text::FadeStream fade8(f.preset, text.size());
      std::string bytes(text.size() * text::FadeStream::kMaxUtf8BytesPerUnit, '\0');
      char* b = bytes.data();
      const bool inTurn = (repeat & 0x80) != 0;
      bool utf8 = true;
      for (std::u16string_view piece : Cut(text, sizes)) {
        const bool asUtf8 = utf8;
        if (inTurn) utf8 = !utf8;
        if (asUtf8) {
          b = fade8.WriteUtf8(piece, b);
        } else {
          std::u16string units(piece.size() * text::FadeStream::kUnitsPerUnit, u'\0');
          fade8.Write(piece, units.data());
          const std::string encoded = text::ToUtf8(units);
          b = std::copy(encoded.begin(), encoded.end(), b);
        }
      }
      bytes.resize(static_cast<std::size_t>(b - bytes.data()));
      if (bytes != text::ToUtf8(whole) || fade8.Written() != text.size()) std::abort();
      break;
    }
    case 4: {
      // The fuzzer's bytes as UTF-8, decoded a piece at a time, a sequence
      // cut short carried into the next piece, as corvix-text reads.
      const std::string bytes = text::ToUtf8(text) + std::string(reinterpret_cast<const char*>(data), size);
      std::size_t errorAt = 0;
      const std::optional<std::u16string> whole = text::FromUtf8(bytes, &errorAt);
      std::u16string out(bytes.size(), u'\0');
      std::size_t at = 0, units = 0, kept = 0;
      bool failed = false;
      for (std::size_t k = 0; at + kept < bytes.size() || kept > 0; ++k) {
        const std::size_t end = std::min(bytes.size(), at + kept + sizes[std::min(k, sizes.size() - 1)]);
        const std::string_view piece = std::string_view(bytes).substr(at, end - at);
        const text::Utf8Decoded done = text::DecodeUtf8(piece, out.data() + units);
        at += done.bytes;
        units += done.units;
        kept = piece.size() - done.bytes;
        if (kept > 0 && (end == bytes.size() || text::Utf8StopAt(piece.substr(done.bytes)) != text::Utf8Stop::Incomplete)) {
          failed = true;
          break;
        }
      }
      if (failed != !whole || (whole && out.substr(0, units) != *whole) || (failed && at != errorAt)) std::abort();

      // The same bytes with line feeds made CR LF as they are decoded,
      // against the decoding followed by the conversion (the unit before
      // the bytes a CR or not); and the text encoded with the CR of each CR
      // LF left out, against the encoding of the text without them.
      const bool afterCr = which % 2 == 1;
      std::u16string plain(bytes.size(), u'\0'), crlf(2 * bytes.size(), u'\0'), expected;
      const text::Utf8Decoded plainDone = text::DecodeUtf8(bytes, plain.data(), which % 4 >= 2);
      const text::Utf8Decoded crlfDone = text::DecodeUtf8ToCrLf(bytes, crlf.data(), which % 4 >= 2, afterCr);
      for (std::size_t i = 0; i < plainDone.units; ++i) {
        if (plain[i] == u'\n' && (i == 0 ? !afterCr : plain[i - 1] != u'\r')) expected += u'\r';
        expected += plain[i];
      }
      if (crlfDone.bytes != plainDone.bytes || crlf.substr(0, crlfDone.units) != expected) std::abort();
      // Both against the decoding one character at a time.
      const text::reference::DecodedUtf8 reference = text::reference::FromUtf8(bytes, which % 4 >= 2, true, afterCr);
      if (crlfDone.bytes != reference.bytes || expected != reference.units) std::abort();
      std::u16string withoutCr;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) withoutCr += text[i];
      std::string encoded(3 * text.size(), '\0');
      encoded.resize(static_cast<std::size_t>(text::EncodeUtf8DroppingCrOfCrLf(text, encoded.data()) - encoded.data()));
      if (encoded != text::ToUtf8(withoutCr) || encoded != text::reference::ToUtf8(text, true)) std::abort();
      if (text::ToUtf8(text) != text::reference::ToUtf8(text, false)) std::abort();
      break;
    }
  }
  return 0;
}
