#include "text/names.h"
#include "text/styles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/events.h"
#include "text/strings.h"

namespace corvix::text {
namespace {

constexpr std::u16string_view kBreak = u"\r\n";

// Calls f(begin, end) for each line of `text` followed by CR LF, as GetLine
// gives them: the pieces between carriage returns (the last, empty, one
// included) with their line feeds dropped. f receives the raw piece; callers
// skip the line feeds themselves. Returns the number of lines.
template <typename F>
std::size_t ForEachLine(std::u16string_view text, F&& f) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cr = text.find(u'\r', start);
    const std::size_t end = cr == std::u16string_view::npos ? text.size() : cr;
    f(text.substr(start, end - start));
    ++lines;
    if (cr == std::u16string_view::npos) break;
    start = cr + 1;
  }
  // The CR LF appended to the text makes one more, empty, line.
  f(std::u16string_view{});
  return lines + 1;
}

void AppendWithoutLineFeeds(std::u16string& out, std::u16string_view piece) {
  for (char16_t c : piece)
    if (c != u'\n') out.push_back(c);
}

// A one-to-one exchange of a few units as a two-level table of differences:
// the high byte picks a page (page 0 is all zero), the low byte the entry.
// Lookups only, no branches.
class Exchange {
 public:
  constexpr Exchange(std::u16string_view from, std::u16string_view to) : page_(), delta_() {
    if (from.size() != to.size()) throw "an exchange needs as many units on each side";
    int pages = 1;
    for (std::size_t k = 0; k < from.size(); ++k) {
      const unsigned hi = from[k] >> 8;
      if (page_[hi] == 0) page_[hi] = static_cast<std::uint8_t>(pages++);
      delta_[page_[hi]][from[k] & 0xFF] = static_cast<std::int32_t>(to[k]) - static_cast<std::int32_t>(from[k]);
    }
  }
  char16_t operator()(char16_t c) const {
    return static_cast<char16_t>(c + delta_[page_[c >> 8]][c & 0xFF]);
  }

 private:
  std::uint8_t page_[256];
  std::int32_t delta_[4][256];
};

// Mirror: the pairs share no character, so one pass exchanging each gives the
// same as one SwapText per pair.
constexpr Exchange kMirror(u"/\\[]{}()\u00AB\u00BB\u2039\u203A<>", u"\\/][}{)(\u00BB\u00AB\u203A\u2039><");

std::u16string ApplyMirror(std::u16string& text) { return MirrorText(text); }
std::u16string ApplyDoubleChars(std::u16string& text) { return DoubleChars(text); }
std::u16string ApplyDoubleText(std::u16string& text) { return DoubleText(text); }

constexpr NamedStyle kStyles[] = {
    {u"MirrorText", &ApplyMirror},       {u"FlipText", &FlipText},
    {u"DoubleChars", &ApplyDoubleChars}, {u"DoubleText", &ApplyDoubleText},
    {u"IndentLines", &IndentLines},      {u"UnindentLines", &UnindentLines},
};

}  // namespace

// Every line reversed and followed by CR LF, then the last four characters cut:
// that is the text's lines joined by CR LF.
std::u16string MirrorText(std::u16string_view text) {
  if (text.empty()) return {};
  // Each carriage return becomes a CR LF, line feeds go: at most n + CRs units.
  const std::size_t crs = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\r'));
  std::u16string out(text.size() + crs + 4, u'\0');
  char16_t* o = out.data();
  ForEachLine(text, [&](std::u16string_view piece) {
    for (std::size_t k = piece.size(); k-- > 0;) {
      const char16_t c = piece[k];
      *o = kMirror(c);
      o += c != u'\n';  // a line feed is written over by what follows
    }
    *o++ = u'\r';
    *o++ = u'\n';
  });
  out.resize(static_cast<std::size_t>(o - out.data()) - 4);
  return out;
}

// The upside-down exchanges, in their order: "/" and "\", "¯" and "_", ","
// and "'" swapped; ",," merged into ","; "`" to ","; "´" and "." swapped; "‘"
// to "."; "’" to ","; "ˆ" and "¸", "„" and '"' swapped. No step produces a
// character that a later step looks for, except the merge, which sees only
// the commas made from apostrophes: a run of k apostrophes becomes
// (k + 1) / 2 commas. So one pass over each line gives the same.
constexpr Exchange kFlip(u"/\\\u00AF_,`\u00B4.\u2018\u2019\u02C6\u00B8\u201E\"",
                        u"\\/_\u00AF',.\u00B4.,\u00B8\u02C6\"\u201E");

// Writes one line, its line feeds dropped, turned upside down; returns the
// end of what was written.
char16_t* WriteFlipped(char16_t* o, std::u16string_view piece) {
  std::size_t apostrophes = 0;
  for (char16_t c : piece) {
    if (c == u'\'' || c == u'\n') {
      apostrophes += c == u'\'';  // a line feed is dropped, so the units either side meet
      continue;
    }
    if (apostrophes != 0) {
      o = std::fill_n(o, (apostrophes + 1) / 2, u',');
      apostrophes = 0;
    }
    *o++ = kFlip(c);
  }
  return std::fill_n(o, (apostrophes + 1) / 2, u',');
}

std::u16string FlipText(std::u16string& text) {
  if (text.empty()) return {};
  // A copy: event handlers may change the caller's variable meanwhile.
  const std::u16string c = text;
  // Lines n-1 down to 1 of the text followed by CR LF, that is every line of
  // the text, last first.
  std::vector<std::u16string_view> pieces;
  ForEachLine(c, [&](std::u16string_view piece) { pieces.push_back(piece); });
  pieces.pop_back();  // the empty line behind the appended break
  // Each carriage return of the text becomes a CR LF between two lines.
  std::u16string flipped(c.size() + pieces.size() * 2, u'\0');
  char16_t* o = flipped.data();
  for (std::size_t k = pieces.size(); k-- > 0;) {
    DispatchEvents();
    o = WriteFlipped(o, pieces[k]);
    if (k > 0) {
      *o++ = u'\r';
      *o++ = u'\n';
    }
  }
  flipped.resize(static_cast<std::size_t>(o - flipped.data()));
  text = std::move(flipped);
  return text;
}

std::u16string DoubleChars(std::u16string_view text) {
  std::u16string out(text.size() * 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[2 * i] = out[2 * i + 1] = text[i];
  return out;
}

std::u16string DoubleText(std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string out;
  out.reserve(text.size() * 2 + 4);
  ForEachLine(text, [&](std::u16string_view piece) {
    for (char16_t c : piece)
      if (c != u'\n') out.append(2, c);
    out += kBreak;
  });
  out.erase(out.size() - 4);
  return out;
}

std::u16string IndentLines(std::u16string& text) {
  const std::size_t length = text.size();
  text += kBreak;  // callers see the appended break while events run
  // A copy: event handlers may change the caller's variable meanwhile.
  const std::u16string c(text, 0, length);
  std::u16string s;
  s.reserve(length + length / 2 + 8);
  const std::size_t lines = ForEachLine(c, [&](std::u16string_view piece) {
    DispatchEvents();
    s += u' ';
    AppendWithoutLineFeeds(s, piece);
    s += kBreak;
  });
  // The cut counts the text as passed in plus one unit per line break.
  const std::size_t keep = length + lines - 1;
  if (keep < s.size()) s.resize(keep);
  text = std::move(s);
  return text;
}

std::u16string UnindentLines(std::u16string& text) {
  std::u16string s;
  s.reserve(text.size() + 4);
  ForEachLine(text, [&](std::u16string_view piece) {
    bool first = true;
    for (char16_t c : piece) {
      if (c == u'\n') continue;
      if (first) first = false;
      else s.push_back(c);
    }
    s += kBreak;
  });
  s.erase(s.size() - 4);
  text = std::move(s);
  return text;
}

namespace {

// Every line of `text` (cut at carriage returns, line feeds dropped) behind
// one blank, joined by CR LF: IndentLines before its cut.
void AppendIndented(std::u16string& out, std::u16string_view text) {
  for (std::size_t start = 0;;) {
    const std::size_t cr = text.find(u'\r', start);
    out += u' ';
    AppendWithoutLineFeeds(out, text.substr(start, cr == std::u16string_view::npos ? cr : cr - start));
    if (cr == std::u16string_view::npos) return;
    out += kBreak;
    start = cr + 1;
  }
}

// Where a line of more than `size` units can be cut so that its two parts,
// flipped one after the other, give the line flipped: behind a unit that is
// no apostrophe (which merge in runs) and no line feed (which is dropped
// between them).
std::size_t FlipCut(std::u16string_view line, std::size_t size) {
  if (line.size() <= size) return line.size();
  for (std::size_t at = size; at > size / 2; --at)
    if (line[at - 1] != u'\'' && line[at - 1] != u'\n') return at;
  for (std::size_t at = size + 1; at < line.size(); ++at)
    if (line[at - 1] != u'\'' && line[at - 1] != u'\n') return at;
  return line.size();
}

constexpr std::size_t kStreamBlock = 1 << 15;  // units written at a time by a streamed FlipText
constexpr std::size_t kChunk = 1 << 20;         // units of the text a streamed FlipText holds in one piece

}  // namespace

StyleStream::StyleStream(const NamedStyle& style, Output output)
    : style_(style), kind_(Kind::Whole), output_(std::move(output)) {
  if (style.apply == &ApplyDoubleChars) kind_ = Kind::Units;
  if (style.apply == &ApplyMirror || style.apply == &ApplyDoubleText || style.apply == &UnindentLines)
    kind_ = Kind::Lines;
  if (style.apply == &IndentLines) kind_ = Kind::Indent;
}

// These styles' result on a text A CR B is their result on A, CR LF, and
// their result on B, so the text before the last carriage return so far is
// settled.
void StyleStream::Write(std::u16string_view piece) {
  if (kind_ == Kind::Units) {
    if (!piece.empty()) output_(DoubleChars(piece));
    return;
  }
  if (kind_ == Kind::Whole) {
    // Held in chunks of whole lines, so that the text is never copied to
    // grow (which would hold it twice for a while).
    pending_ += piece;
    const std::size_t cr = pending_.size() >= kChunk ? pending_.rfind(u'\r') : std::u16string::npos;
    if (cr != std::u16string::npos) {
      chunks_.emplace_back(pending_, 0, cr + 1);
      pending_.erase(0, cr + 1);
    }
    return;
  }
  const std::size_t cr = piece.rfind(u'\r');
  if (kind_ == Kind::Indent) cut_ += piece.size() + static_cast<std::size_t>(std::count(piece.begin(), piece.end(), u'\r'));
  if (cr == std::u16string_view::npos) {
    pending_ += piece;
    return;
  }
  pending_ += piece.substr(0, cr);
  if (kind_ == Kind::Lines) {
    std::u16string done = style_.apply(pending_);
    done += kBreak;
    output_(done);
  } else {
    AppendIndented(held_, pending_);
    held_ += kBreak;
    Release();
  }
  pending_.assign(piece.substr(cr + 1));
}

// Hands on what IndentLines' cut leaves for certain.
void StyleStream::Release() {
  const std::size_t ready = std::min(cut_, released_ + held_.size() - heldFrom_) - released_;
  if (ready == 0) return;
  output_(std::u16string_view(held_).substr(heldFrom_, ready));
  heldFrom_ += ready;
  released_ += ready;
  if (heldFrom_ > held_.size() / 2) {
    held_.erase(0, heldFrom_);
    heldFrom_ = 0;
  }
}

void StyleStream::Finish() {
  switch (kind_) {
    case Kind::Units:
      break;
    case Kind::Lines:
      output_(style_.apply(pending_));
      break;
    case Kind::Indent:
      // The last line and the empty one behind the appended break.
      AppendIndented(held_, pending_);
      held_ += kBreak;
      held_ += u' ';
      held_ += kBreak;
      Release();
      break;
    case Kind::Whole: {
      if (style_.apply != &FlipText) {
        std::u16string text;
        for (const std::u16string& chunk : chunks_) text += chunk;
        output_(style_.apply(text += pending_));
        break;
      }
      // FlipText: the lines, last first, joined by CR LF.
      if (chunks_.empty() && pending_.empty()) break;
      std::u16string block(kStreamBlock + 2, u'\0');
      const auto flipLines = [&](std::u16string_view text) {
        for (std::size_t end = text.size();;) {
          const std::size_t cr = end == 0 ? std::u16string_view::npos : text.rfind(u'\r', end - 1);
          const std::size_t start = cr == std::u16string_view::npos ? 0 : cr + 1;
          std::u16string_view line = text.substr(start, end - start);
          while (!line.empty()) {
            const std::size_t cut = FlipCut(line, kStreamBlock);
            if (block.size() < cut + 2) block.resize(cut + 2);
            char16_t* const o = block.data();
            output_(std::u16string_view(o, static_cast<std::size_t>(WriteFlipped(o, line.substr(0, cut)) - o)));
            line.remove_prefix(cut);
          }
          if (cr == std::u16string_view::npos) return;
          output_(kBreak);
          end = cr;
        }
      };
      flipLines(pending_);
      for (std::size_t k = chunks_.size(); k-- > 0;) {
        output_(kBreak);
        flipLines(std::u16string_view(chunks_[k]).substr(0, chunks_[k].size() - 1));
      }
      break;
    }
  }
}

std::span<const NamedStyle> AllStyles() { return kStyles; }

const NamedStyle* FindStyle(std::u16string_view name) { return FindByName(AllStyles(), name); }

}  // namespace corvix::text
