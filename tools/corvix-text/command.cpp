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
// Every command streams: the input is read, decoded and converted a piece
// at a time and handed to the library's streaming entries (StepStream,
// StyleStream, FadeStream), whose output is converted and written as it
// comes (a fade's is made as UTF-8 by the fade itself). Replace and the
// decorations, when no search holds a line feed, run on pieces of whole
// lines apart instead, each by the library's whole-text call (a match
// cannot cross a line's end, so the result is the same). Only FlipText
// holds the text (once, as UTF-16), and a fade reads its input twice (it
// needs the length first): a file again from the start, anything else from
// its bytes held in memory. On a large input (or a pipe), when the process
// may run on more than one processor, the stages run on threads of their
// own, handing pieces on in order through small bounded channels
// (tools/corvix-text/pipeline.h): reading, decoding (on a few threads side
// by side; with it, for whole lines, the steps and encoding, or the steps
// on the UTF-8 bytes themselves where they give the same),
// the operation (a decoration of many steps in up to three parts), the
// conversion to UTF-8 (side by side again) and the writing; the first
// failure stops them all. The output is the same bytes either way.
//
// Exit status: 0 done, 1 the output could not be written (or no memory), 2
// a usage or input error.
#include "tools/corvix-text/command.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "text/chat_html.h"
#include "text/decorations.h"
#include "text/fade.h"
#include "text/strings.h"
#include "text/styles.h"
#include "text/utf.h"
#include "tools/corvix-text/byte_steps.h"
#include "tools/corvix-text/pipeline.h"
#include "tools/corvix-text/processors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvix::text_command {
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

// `text` with its control characters (C0, DEL, C1) and the bytes that are
// not UTF-8 written as escapes, so that no name echoed to a terminal can
// drive it.
std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char16_t unit[2];
    const Utf8Decoded one = b >= 0x80 ? DecodeUtf8(text.substr(i, n), unit) : Utf8Decoded{};
    if (one.bytes == n && one.bytes > 0 && !(one.units == 1 && unit[0] < 0xA0)) {
      out.append(text.substr(i, n));
      i += n;
    } else if (one.bytes == n && one.bytes > 0) {  // a C1 control
      out += "\\u00";
      out += kHex[unit[0] >> 4];
      out += kHex[unit[0] & 0xF];
      i += n;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      ++i;
    }
  }
  return out;
}

// Where `c` is first in `text`, or npos; eight units at a time (line
// breaks are far apart).
std::size_t Find(std::u16string_view text, char16_t c) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= text.size(); i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted)));
    if (hit != 0) return i + static_cast<std::size_t>(std::countr_zero(hit)) / 2;
  }
#endif
  const std::size_t at = text.substr(i).find(c);
  return at == std::u16string_view::npos ? at : i + at;
}

// ---- Input: bytes from memory or a file, decoded a block at a time.

class ByteSource {
 public:
  explicit ByteSource(std::string bytes) : memory_(std::move(bytes)) {}
  explicit ByteSource(std::FILE* file) : file_(file) {}

  // Up to n bytes; fewer only at the end.
  std::size_t Read(char* to, std::size_t n) {
    if (file_ == nullptr) {
      const std::size_t got = std::min(n, memory_.size() - at_);
      std::memcpy(to, memory_.data() + at_, got);
      at_ += got;
      return got;
    }
    const std::size_t got = std::fread(to, 1, n, file_);
    if (got < n && std::ferror(file_)) throw Failure{"cannot read standard input"};
    return got;
  }

  // From the start again.
  void Rewind() {
    at_ = 0;
    if (file_ != nullptr && !Seek(file_, 0)) throw Failure{"cannot read standard input"};
  }

  // Whether `file` is a file that can be read again from the start (a size
  // of 0 may be a special file that only reads as it goes).
  static bool Rereadable(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    const long long size = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const long long size = ftello(file);
#endif
    return size > 0 && Seek(file, 0);
  }

  // The bytes left to read, when that is known (not for a pipe).
  std::optional<long long> Left() {
    if (file_ == nullptr) return static_cast<long long>(memory_.size() - at_);
#ifdef _WIN32
    const long long at = _ftelli64(file_);
    if (at < 0 || _fseeki64(file_, 0, SEEK_END) != 0) return std::nullopt;
    const long long size = _ftelli64(file_);
#else
    const long long at = ftello(file_);
    if (at < 0 || fseeko(file_, 0, SEEK_END) != 0) return std::nullopt;
    const long long size = ftello(file_);
#endif
    if (!Seek(file_, at)) throw Failure{"cannot read standard input"};
    return size - at;
  }

  static std::string ReadAll(std::FILE* file, std::size_t block) {
    ByteSource source(file);
    std::string bytes;
    for (std::size_t got = block; got == block;) {
      bytes.resize(bytes.size() + block);
      got = source.Read(bytes.data() + bytes.size() - block, block);
      bytes.resize(bytes.size() - block + got);
    }
    return bytes;
  }

 private:
  static bool Seek(std::FILE* f, long long to) {
#ifdef _WIN32
    return _fseeki64(f, to, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(to), SEEK_SET) == 0;
#endif
  }
  std::string memory_;
  std::size_t at_ = 0;
  std::FILE* file_ = nullptr;
};

// The input's bytes in pieces that decode on their own: each ends after its
// last line feed, or when it has none after a whole character (what may be
// the beginning of one waits for the next piece); with `trim` (standard
// input, not raw) a byte-order mark and one final line break are dropped:
// a line break at a piece's end is held back, with the CR that may begin
// it, until it is known whether anything follows. A piece says what its
// decoding needs of the bytes before it, and whether it begins and ends
// where lines do.
struct BytesPiece {
  std::string bytes;
  std::size_t begin = 0, end = 0;  // the piece is bytes[begin, end)
  std::size_t offset = 0;          // of bytes[begin] in the whole input
  bool afterCr = false;            // the byte before the piece is a CR
  bool opens = false;              // the piece begins the input or follows a line feed
  bool closes = false;             // the piece ends the input or with a line feed
  std::string_view Bytes() const { return std::string_view(bytes).substr(begin, end - begin); }
};

class ByteCutter {
 public:
  ByteCutter(ByteSource& source, bool trim, std::size_t block)
      : source_(source), trim_(trim), block_(std::max<std::size_t>(block, 4)) {}

  // The next piece, of at most `block` bytes more than were held back into
  // `piece` (whose buffer keeps its room); false at the input's end.
  bool Next(BytesPiece& piece) {
    while (!done_) {
      std::string& bytes = piece.bytes;
      if (bytes.size() < kept_.size() + block_) bytes.resize(kept_.size() + block_);
      std::copy(kept_.begin(), kept_.end(), bytes.begin());
      const std::size_t got = source_.Read(bytes.data() + kept_.size(), block_);
      const bool end = got < block_;
      const std::size_t size = kept_.size() + got;
      std::size_t begin = 0, stop = size;
      if (trim_ && first_ && size >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) begin = 3;
      first_ = false;
      if (trim_) {
        const auto at = [&](std::size_t k) { return stop > begin + k && bytes[stop - 1 - k] == "\n\r"[k]; };
        if (end) {
          if (at(0)) stop -= at(1) ? 2 : 1;
        } else if (stop > begin && bytes[stop - 1] == '\r') {
          --stop;
        } else if (at(0)) {
          stop -= at(1) ? 2 : 1;
        }
      }
      bool closes = end;
      if (!end) {
        const std::string_view text = std::string_view(bytes).substr(begin, stop - begin);
        const std::size_t lf = text.rfind('\n');
        closes = lf != std::string_view::npos;
        stop = begin + (closes ? lf + 1 : CharacterEnd(text));
      }
      kept_.assign(bytes, stop, size - stop);
      piece.begin = begin;
      piece.end = stop;
      piece.offset = offset_ + begin;
      piece.afterCr = afterCr_;
      piece.opens = opens_;
      piece.closes = closes;
      offset_ += stop;
      done_ = end;
      if (stop > begin) {
        afterCr_ = bytes[stop - 1] == '\r';
        opens_ = closes;
        return true;
      }
    }
    return false;
  }

 private:
  // Where `bytes` may be cut so that no character is cut in two: before the
  // last lead byte among its last four bytes, if it has one.
  static std::size_t CharacterEnd(std::string_view bytes) {
    for (std::size_t k = bytes.size(); k-- > 0 && bytes.size() - k <= 4;) {
      const unsigned char b = static_cast<unsigned char>(bytes[k]);
      if ((b & 0xC0) != 0x80) return b >= 0xC0 ? k : bytes.size();
    }
    return bytes.size();
  }
  ByteSource& source_;
  const bool trim_;
  const std::size_t block_;
  std::string kept_;  // bytes held back for the next piece
  std::size_t offset_ = 0;
  bool first_ = true, done_ = false, afterCr_ = false, opens_ = true;
};

// The room the text of `piece` may take: two units per byte.
std::size_t MostUnitsOf(const BytesPiece& piece) { return 2 * (piece.end - piece.begin) + 8; }

// `piece` UTF-8 decoded into `to` (characters beyond the basic plane
// refused: the library works on UTF-16 units and would cut them in two, and
// the chat's 8-bit text cannot hold them anyway), unless `raw` its line
// feeds made CR LF; returns the units written. Errors name the byte offset
// in the whole input.
std::size_t Decode(const BytesPiece& piece, const char* where, bool raw, char16_t* to) {
  const std::string_view bytes = piece.Bytes();
  const Utf8Decoded done = raw ? DecodeUtf8(bytes, to, true) : DecodeUtf8ToCrLf(bytes, to, true, piece.afterCr);
  if (done.bytes < bytes.size()) {
    const std::string at = std::to_string(piece.offset + done.bytes);
    if (Utf8StopAt(bytes.substr(done.bytes)) == Utf8Stop::BeyondBasicPlane)
      throw Failure{std::string("character outside the basic plane in ") + where + " at byte " + at + " (not supported)"};
    // A piece ends after a whole character, so one cut short is the input's.
    throw Failure{std::string("invalid UTF-8 in ") + where + " at byte " + at};
  }
  return done.units;
}

// ---- Pieces handed between the stages of a run.

// Units of the text, made of one or more blocks as a stage wrote them; the
// next stage takes each block as it was written (so that the library sees
// the same calls as on one thread). `units` keeps its room as pieces go
// round; `size` of it is used.
struct UnitPiece {
  std::u16string units;
  std::size_t size = 0;
  std::vector<std::size_t> ends;  // where each block ends
  bool afterCr = false;           // the unit before the piece is a CR
  bool last = false;              // the text ends with the piece

  // Room for `n` more units behind `size`.
  char16_t* Room(std::size_t n) {
    if (units.size() < size + n) units.resize(std::max(size + n, 2 * units.size()));
    return units.data() + size;
  }
  void EndBlock(std::size_t n) {
    size += n;
    ends.push_back(size);
  }
  void Clear() {
    size = 0;
    ends.clear();
    last = false;
  }
  std::u16string_view Units() const { return std::u16string_view(units.data(), size); }
};

// `piece` decoded (Decode) into a block of its own behind what `text` holds.
void DecodeInto(const BytesPiece& piece, const char* where, bool raw, UnitPiece& text) {
  text.EndBlock(Decode(piece, where, raw, text.Room(MostUnitsOf(piece))));
}

// The input's text, a block at a time, on the calling thread.
class TextReader {
 public:
  TextReader(ByteSource& source, const char* where, bool raw, bool trim, std::size_t block)
      : cutter_(source, trim, block), where_(where), raw_(raw) {}

  // The next block of the text into `text`; false at the text's end.
  bool Next(UnitPiece& text) {
    if (!cutter_.Next(piece_)) return false;
    DecodeInto(piece_, where_, raw_, text);
    return true;
  }

 private:
  ByteCutter cutter_;
  BytesPiece piece_;
  const char* where_;
  const bool raw_;
};

// Output bytes: `size` of `bytes`.
struct BytePiece {
  std::string bytes;
  std::size_t size = 0;
};

// A piece of units goes on once it holds this many.
constexpr std::size_t kPieceUnits = std::size_t{1} << 16;

// `each` on every block of `piece`.
template <typename Each>
void ForEachBlockOf(const UnitPiece& piece, Each&& each) {
  std::size_t begin = 0;
  for (const std::size_t end : piece.ends) {
    each(std::u16string_view(piece.units.data() + begin, end - begin));
    begin = end;
  }
}

// Units into pieces for the next stage, a block at a time. The last piece
// (which may be empty) says so.
class UnitPieces {
 public:
  explicit UnitPieces(Sink<UnitPiece>& to) : to_(to) {}
  void Write(std::u16string_view units) {
    std::copy(units.begin(), units.end(), piece_.Room(units.size()));
    piece_.EndBlock(units.size());
    if (piece_.size >= kPieceUnits) Pass();
  }
  void Finish() {
    piece_.last = true;
    Pass();
    to_.Close();
  }

 private:
  void Pass() {
    piece_.afterCr = afterCr_;
    if (piece_.size > 0) afterCr_ = piece_.units[piece_.size - 1] == u'\r';
    to_.Put(piece_);
    piece_.Clear();
  }
  Sink<UnitPiece>& to_;
  UnitPiece piece_;
  bool afterCr_ = false;
};

[[noreturn]] void FailWrite() {
  const int e = errno;
  throw WriteFailure{std::string("cannot write the output") + (e ? std::string(": ") + std::strerror(e) : "")};
}

// ---- Output.

// The output's bytes as they come, to `out`. Nothing goes out before the
// first megabyte (a run that fails before leaves nothing), then each piece
// as it comes.
class Writer final : public Sink<BytePiece> {
 public:
  explicit Writer(std::FILE* out) : out_(out) {}
  void Put(BytePiece& piece) override {
    if (held_ == nullptr) return Out(piece.bytes.data(), piece.size);
    held_->append(piece.bytes, 0, piece.size);
    if (held_->size() < kHeld) return;
    Out(held_->data(), held_->size());
    held_.reset();
  }
  void Close() override {
    if (held_ != nullptr) Out(held_->data(), held_->size());
    held_.reset();
    if (std::fflush(out_) != 0 || std::ferror(out_)) FailWrite();
  }

 private:
  static constexpr std::size_t kHeld = std::size_t{1} << 20;
  void Out(const char* bytes, std::size_t n) {
    if (std::fwrite(bytes, 1, n, out_) != n) FailWrite();
  }
  std::FILE* out_;
  std::unique_ptr<std::string> held_ = std::make_unique<std::string>();
};

// UTF-8 bytes into a buffer that goes to the stage that writes them
// whenever it fills, or to a file.
class Encoder {
 public:
  explicit Encoder(Sink<BytePiece>& to) : to_(to) { buf_.bytes.resize(kPiece); }
  explicit Encoder(std::FILE* out) : file_(std::make_unique<Writer>(out)), to_(*file_) { buf_.bytes.resize(kPiece); }

  void Units(std::u16string_view units) { Encode(units, 3, EncodeUtf8); }
  // `units` converted by `encode` (at most `perUnit` bytes a unit; returns
  // the end of what it wrote) straight into the buffer, a part at a time.
  template <typename EncodeFn>
  void Encode(std::u16string_view units, std::size_t perUnit, EncodeFn&& encode) {
    while (!units.empty()) {
      if (kPiece - used_ < perUnit * 64) Flush();
      std::size_t n = std::min(units.size(), (kPiece - used_) / perUnit);
      // A CR LF is not cut in two (that would keep the CR of one).
      if (n < units.size() && units[n - 1] == u'\r') --n;
      used_ = static_cast<std::size_t>(encode(units.substr(0, n), buf_.bytes.data() + used_) - buf_.bytes.data());
      units.remove_prefix(n);
    }
  }
  // Takes back the last `bytes` bytes, right after the Encode that wrote
  // them (they are still held).
  void TakeBack(std::size_t bytes) { used_ -= bytes; }
  void Bytes(std::string_view bytes) {
    while (!bytes.empty()) {
      if (used_ == kPiece) Flush();
      const std::size_t n = std::min(bytes.size(), kPiece - used_);
      std::memcpy(buf_.bytes.data() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
    }
  }
  // What is not handed on yet goes; nothing goes when this is never called
  // (the output of a failed run stops where its last block ended).
  void Finish() {
    Flush();
    to_.Close();
  }

 private:
  // Pieces that a pipe takes at once (its buffer is commonly 64 KiB), so
  // that the reader drains one while the next is made, rather than the
  // writer waiting for a reader to take a megabyte.
  static constexpr std::size_t kPiece = std::size_t{1} << 15;
  void Flush() {
    if (used_ == 0) return;
    buf_.size = used_;
    to_.Put(buf_);
    if (buf_.bytes.size() < kPiece) buf_.bytes.resize(kPiece);
    used_ = 0;
  }
  std::unique_ptr<Writer> file_;  // writing to a file
  Sink<BytePiece>& to_;
  BytePiece buf_;
  std::size_t used_ = 0;
};

struct Options {
  bool raw = false;
  bool preview = false;
  std::string htmlFile;
  std::vector<std::string> words;  // the text, when given as arguments
  unsigned long threads = kThreadsAsSuits;  // --threads
  static constexpr unsigned long kThreadsAsSuits = ~0ul;
};

// Where a fade goes as it is made, and the lines of a result when they are
// wanted (a preview, a page; standard output alone is EncodePlain's):
// standard output as UTF-8 (the CR of each CR LF left out unless raw, one
// line feed behind the result unless raw), or its preview, a line at a
// time; and the HTML page's lines. The lines of a result are cut at CR LF,
// those of a fade at its line feeds.
class Result {
 public:
  Result(const Options& o, Sink<BytePiece>& out) : o_(o), lines_(o.preview || !o.htmlFile.empty()), out_(out) {}

  // The next units of a result (with a preview or a page).
  void Write(std::u16string_view units) {
    if (heldCr_) {
      heldCr_ = false;
      if (!units.empty() && units[0] == u'\n') {
        Break();
        units.remove_prefix(1);
      } else {
        Within(u"\r");
      }
    }
    for (std::size_t cr; (cr = Find(units, u'\r')) != std::u16string_view::npos;) {
      Within(units.substr(0, cr));
      if (cr + 1 == units.size()) {
        heldCr_ = true;
        return;
      }
      if (units[cr + 1] == u'\n') {
        Break();
        units.remove_prefix(cr + 2);
      } else {
        Within(u"\r");
        units.remove_prefix(cr + 1);
      }
    }
    Within(units);
  }

  // The next units of a fade, faded by `fade`. `crOfCrLf`: the last of
  // them is a carriage return that a line feed follows, whose tag stays and
  // which is itself left out unless raw. Standard output alone takes the
  // fade's UTF-8 straight into its buffer; lines go through UTF-16.
  void Fade(FadeStream& fade, std::u16string_view units, bool crOfCrLf) {
    if (!lines_) {
      out_.Encode(units, FadeStream::kMaxUtf8BytesPerUnit,
                  [&](std::u16string_view part, char* to) { return fade.WriteUtf8(part, to); });
      if (crOfCrLf && !o_.raw) out_.TakeBack(1);  // the CR, one byte
      return;
    }
    faded_.resize(units.size() * FadeStream::kUnitsPerUnit);
    fade.Write(units, faded_.data());
    std::u16string_view faded(faded_);
    if (crOfCrLf) faded.remove_suffix(1);
    Lines(faded);
    if (crOfCrLf && !o_.preview && o_.raw) out_.Units(u"\r");
  }

  void Finish() {
    if (heldCr_ && lines_) Within(u"\r");
    heldCr_ = false;
    if (lines_) EndLine();
    if (!o_.htmlFile.empty()) {
      std::FILE* page = std::fopen(o_.htmlFile.c_str(), "wb");
      const std::string html = ChatToHtmlPage(pageLines_);
      const bool written = page != nullptr && std::fwrite(html.data(), 1, html.size(), page) == html.size();
      if (page == nullptr || std::fclose(page) != 0 || !written) throw WriteFailure{"cannot write " + o_.htmlFile};
    }
    if (!o_.preview && !o_.raw) out_.Units(u"\n");
    out_.Finish();
  }

 private:
  // Units within a line.
  void Within(std::u16string_view units) {
    if (!o_.preview) out_.Units(units);
    if (lines_) line_ += units;
  }
  // A fade's units: its line feeds end lines.
  void Lines(std::u16string_view units) {
    if (!o_.preview) out_.Units(units);
    if (!lines_) return;
    for (std::size_t lf; (lf = units.find(u'\n')) != std::u16string_view::npos;) {
      line_ += units.substr(0, lf);
      EndLine();
      units.remove_prefix(lf + 1);
    }
    line_ += units;
  }
  // A CR LF of the result.
  void Break() {
    if (!o_.preview) out_.Units(o_.raw ? u"\r\n" : u"\n");
    if (lines_) EndLine();
  }
  void EndLine() {
    if (o_.preview) out_.Bytes(ChatToAnsi(line_, true) + "\n");
    if (!o_.htmlFile.empty()) pageLines_.push_back(line_);
    line_.clear();
  }

  const Options& o_;
  const bool lines_;
  Encoder out_;
  bool heldCr_ = false;
  std::u16string line_, faded_;
  std::vector<std::u16string> pageLines_;
};

// ---- The input as the commands read it.

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  return joined;
}

// A text of the command line (a search, a replacement), read as the input
// is, on this thread: it is whole before the run begins.
std::u16string ArgumentText(const std::string& bytes, const char* where, bool raw, const Io& io) {
  ByteSource source(bytes);
  TextReader reader(source, where, raw, false, io.block);
  UnitPiece text;
  while (reader.Next(text)) {
  }
  return std::u16string(text.Units());
}

// The input's bytes, from the arguments or standard input, and how they are
// read.
struct Input {
  ByteSource bytes;
  const char* where;
  bool trim;  // standard input, not raw
};
Input InputOf(const Options& o, const Io& io) {
  if (!o.words.empty()) return Input{ByteSource(Joined(o.words)), "the arguments", false};
  return Input{ByteSource(io.in), "standard input", !o.raw};
}

// The threads that decode, and that convert the output, side by side on a
// run of threads: as many as --threads says when it is given, else none
// when the input is small or the process may run on
// one processor only (the run takes no threads: on one processor they would
// only take turns), else io.workers, or one for every four of the
// processors it may run on (the stages between them take the others), one
// to three.
std::size_t Workers(const Options& o, Input& input, const Io& io) {
  if (o.threads != Options::kThreadsAsSuits) return o.threads;
  const std::optional<long long> left = input.bytes.Left();
  if (left && *left < io.threadsFrom) return 0;
  if (io.workers > 0) return io.workers;
  const std::size_t processors = UsableProcessors();
  if (processors == 1) return 0;
  return std::clamp<std::size_t>(processors / 4, 1, 3);
}

// ---- The stages of a run.

// The stage that decodes the input's pieces into `to`: on `threads`
// threads side by side, or with none on the thread that reads.
MapStage<BytesPiece, UnitPiece> Decoder(Halt& halt, std::size_t threads, const Input& input, bool raw,
                                        Sink<UnitPiece>& to) {
  return MapStage<BytesPiece, UnitPiece>(halt, threads, [&input, raw](BytesPiece& bytes, UnitPiece& text) {
    text.Clear();
    DecodeInto(bytes, input.where, raw, text);
  }, to);
}

// Reads the input, its pieces into `decoder`. On a run of threads it stops
// at the first piece that `decoder` refuses (the run has stopped), so a
// failed write leaves the rest of the input unread.
void Read(Input& input, Sink<BytesPiece>& decoder, const Io& io) {
  ByteCutter cutter(input.bytes, input.trim, io.block);
  for (BytesPiece piece; cutter.Next(piece);) decoder.Put(piece);
  decoder.Close();
}

// The way into the stage that writes the output's bytes.
struct WriterStage {
  WriterStage(Halt& halt, bool threaded, std::FILE* out)
      : writer(out), link(halt, threaded, [this](BytePiece& piece) { writer.Put(piece); }, [this] { writer.Close(); }) {}
  Writer writer;
  Link<BytePiece> link;
};

// A piece of the result as UTF-8 for standard output: unless `raw`, the CR
// of each CR LF left out, and a line feed after the result; a CR at a
// piece's end is held back until the next piece shows whether a line feed
// follows it (`afterCr`: the unit before `text` is such a CR; `last`: the
// result ends with `text`). Returns whether it held one back.
bool EncodePlain(std::u16string_view text, bool afterCr, bool last, bool raw, BytePiece& bytes) {
  const std::size_t most = 3 * text.size() + 2;
  if (bytes.bytes.size() < most) bytes.bytes.resize(most);
  char* const begin = bytes.bytes.data();
  char* to = begin;
  const bool holds = !raw && !last && !text.empty() && text.back() == u'\r';
  if (raw) {
    to = EncodeUtf8(text, to);
  } else {
    if (afterCr && (text.empty() || text[0] != u'\n')) *to++ = '\r';
    if (holds) text.remove_suffix(1);
    to = EncodeUtf8DroppingCrOfCrLf(text, to);
    if (last) *to++ = '\n';
  }
  bytes.size = static_cast<std::size_t>(to - begin);
  return holds;
}

// The library's stream `Stream` (StepStream, StyleStream) made of a part,
// as a stage: its output in pieces into `next`. `threaded`: the stage has a
// thread of its own (else the one that hands it its pieces runs it).
template <typename Stream, typename Part>
class StreamStage {
 public:
  StreamStage(Halt& halt, bool threaded, const Part& part, Sink<UnitPiece>& next)
      : out_(next),
        stream_(part, [this](std::u16string_view settled) { out_.Write(settled); }),
        link(halt, threaded,
             [this](UnitPiece& piece) { ForEachBlockOf(piece, [this](std::u16string_view b) { stream_.Write(b); }); },
             [this] {
               stream_.Finish();
               out_.Finish();
             }) {}

 private:
  UnitPieces out_;
  Stream stream_;

 public:
  Link<UnitPiece> link;  // into the stream
};

// ---- One function per command.

// The library's stream `Stream` over the input, one made of each of `parts`
// in turn (each on the output of the one before). On a large input the
// reading (on this thread), the decoding (on io.workers threads side by
// side), each stream, and the output's conversion (on io.workers threads
// again) and its writing run on threads of their own; a preview or a page
// is made of the result's lines on one thread.
template <typename Stream, typename Part>
void RunStream(const Options& o, const Io& io, std::span<const Part> parts) {
  Input input = InputOf(o, io);
  const std::size_t workers = Workers(o, input, io);
  const bool threaded = workers > 0;
  const bool lines = o.preview || !o.htmlFile.empty();
  Halt halt;
  WriterStage writer(halt, threaded && lines, io.out);  // else the encoders' thread that hands on writes
  Result result(o, writer.link);
  Link<UnitPiece> settled(halt, threaded && lines,
                          [&](UnitPiece& piece) { ForEachBlockOf(piece, [&](std::u16string_view b) { result.Write(b); }); },
                          [&] { result.Finish(); });
  MapStage<UnitPiece, BytePiece> encoder(halt, lines ? 0 : workers,
                                         [&](UnitPiece& units, BytePiece& bytes) {
                                           EncodePlain(units.Units(), units.afterCr, units.last, o.raw, bytes);
                                         },
                                         writer.link);
  std::deque<StreamStage<Stream, Part>> streams;  // made last first: each knows the next
  for (std::size_t k = parts.size(); k-- > 0;) {
    Sink<UnitPiece>& next = !streams.empty() ? streams.front().link : lines ? settled : static_cast<Sink<UnitPiece>&>(encoder);
    streams.emplace_front(halt, threaded && k > 0, parts[k], next);  // the decoder's thread runs the first
  }
  MapStage<BytesPiece, UnitPiece> decoder = Decoder(halt, workers, input, o.raw, streams.front().link);
  Stages stages(halt);
  stages.Serve(writer.link);
  stages.Serve(settled);
  stages.Serve(encoder);
  for (auto& stream : streams) stages.Serve(stream.link);
  stages.Serve(decoder);
  stages.Run([&] { Read(input, decoder, io); });
}

// ---- Steps line by line.
//
// When no step's search holds a line feed, no match reaches across one, so
// the steps' result on a text is their results on its lines, joined (each
// step is a replace-all from the left: a match that cannot cross a line's
// end leaves the next line's matches as they would be on their own). A
// piece of whole lines is then decorated on its own by the library's
// whole-text call, on the thread that decodes it, and encoded there too;
// the threads run side by side. What is not whole lines (a line longer
// than a piece, cut within) goes through one StepStream in order, ended
// where the line ends.

// The CR of each CR LF of `bytes[0, n)` left out, in place; returns the
// bytes left.
std::size_t DropCrOfCrLf(char* bytes, std::size_t n) {
  char* cr = static_cast<char*>(std::memchr(bytes, '\r', n));
  if (cr == nullptr) return n;
  char* to = cr;
  for (const char* from = cr; from < bytes + n; ++from)
    if (!(*from == '\r' && from + 1 < bytes + n && from[1] == '\n')) *to++ = *from;
  return static_cast<std::size_t>(to - bytes);
}

bool LinesStandAlone(std::span<const Step> steps) {
  return std::all_of(steps.begin(), steps.end(),
                     [](const Step& s) { return !s.search.empty() && s.search.find(u'\n') == std::u16string_view::npos; });
}

// A piece of the input decoded and, when it is whole lines, its result.
struct LinesPiece {
  UnitPiece text;    // decoded
  std::u16string result;
  BytePiece bytes;   // the result as standard output takes it, when `done`
  std::string spare;  // room for the steps on bytes
  bool done = false;
  bool heldCr = false;  // the result's last unit, a CR, is left out of `bytes`
  bool closes = false;  // the piece ends a line (or the input)
};

// The pieces in order, to standard output: a done piece's bytes as they
// are, the others through a StepStream and EncodePlain here.
class LinesInOrder final : public Sink<LinesPiece> {
 public:
  LinesInOrder(std::span<const Step> steps, bool raw, Sink<BytePiece>& out) : steps_(steps), raw_(raw), out_(out) {}

  void Put(LinesPiece& piece) override {
    if (piece.done) {
      Flush();
      if (piece.bytes.size > 0) out_.Put(piece.bytes);
      afterCr_ = piece.heldCr;
      return;
    }
    if (!stream_) stream_.emplace(steps_, [this](std::u16string_view settled) { Settled(settled); });
    ForEachBlockOf(piece.text, [this](std::u16string_view b) { stream_->Write(b); });
    if (piece.closes) {
      stream_->Finish();
      stream_.reset();
    }
  }
  void Close() override {
    if (stream_) stream_->Finish();  // the input ended with a piece that may not have said so
    stream_.reset();
    Flush();
    EncodePlain(u"", afterCr_, true, raw_, bytes_);
    out_.Put(bytes_);
    out_.Close();
  }

 private:
  void Settled(std::u16string_view units) {
    pending_.append(units);
    if (pending_.size() >= kPieceUnits) Flush();
  }
  void Flush() {
    if (pending_.empty()) return;
    afterCr_ = EncodePlain(pending_, afterCr_, false, raw_, bytes_);
    pending_.clear();
    out_.Put(bytes_);
  }
  std::span<const Step> steps_;
  const bool raw_;
  Sink<BytePiece>& out_;
  std::optional<StepStream> stream_;
  std::u16string pending_;  // the stream's result not encoded yet
  BytePiece bytes_;
  bool afterCr_ = false;  // the last unit handed on is a CR, held back
};

// The steps over standard input, line by line (standard output alone, and
// LinesStandAlone(steps)).
//
// Where the steps give on UTF-8 what they give on UTF-16 (ByteSteps), a
// piece of whole lines that is valid UTF-8 is not decoded at all: unless
// raw, the CR of each CR LF is dropped first (the lines end as they will
// in the output; no step's texts hold a line break, so the steps' result
// on each line is the same), then the steps run on its bytes. A piece that
// is not valid is decoded as any other, which says where and why.
void RunStepsByLines(const Options& o, const Io& io, std::span<const Step> steps) {
  Input input = InputOf(o, io);
  // The lines are the one stage of any cost (reading and writing take
  // little): as suits the processors, a thread for each, three at most;
  // one step on bytes costs less than the reading and writing, and one
  // thread beside them keeps up (more only hand the pieces round).
  const Decoration decoration{u"", steps};
  const std::optional<ByteSteps> onBytes = ByteSteps::Of(steps);
  std::size_t workers = Workers(o, input, io);
  if (workers > 0 && o.threads == Options::kThreadsAsSuits && io.workers == 0)
    workers = onBytes && steps.size() == 1 ? 1 : std::min<std::size_t>(UsableProcessors(), 3);
  Halt halt;
  WriterStage writer(halt, false, io.out);  // the thread that hands the pieces on in order writes them
  LinesInOrder inOrder(steps, o.raw, writer.link);
  MapStage<BytesPiece, LinesPiece> lines(halt, workers, [&](BytesPiece& bytes, LinesPiece& piece) {
    piece.closes = bytes.closes;
    piece.done = bytes.opens && bytes.closes;
    if (piece.done && onBytes && ValidUtf8(bytes.Bytes(), true) == bytes.end - bytes.begin) {
      if (!o.raw) bytes.end = bytes.begin + DropCrOfCrLf(bytes.bytes.data() + bytes.begin, bytes.end - bytes.begin);
      piece.bytes.size = onBytes->Run(bytes.Bytes(), piece.bytes.bytes, piece.spare);
      piece.heldCr = false;  // a CR at the end ends the input: the line feed behind the result follows it
      return;
    }
    piece.text.Clear();
    DecodeInto(bytes, input.where, o.raw, piece.text);
    if (!piece.done) return;
    piece.result.assign(piece.text.Units());
    Decorate(piece.result, decoration);
    piece.heldCr = EncodePlain(piece.result, false, false, o.raw, piece.bytes);
  }, inOrder);
  Stages stages(halt);
  stages.Serve(lines);
  stages.Run([&] { Read(input, lines, io); });
}

// A decoration's or a replace's steps: line by line when they may be (to
// standard output alone), else a list of many cut in up to three
// parts, each run as a stage of its own over the output of the one before
// (the steps' result is the same wherever the list is cut; each part makes
// a pass over the text, and the costly decorations are those of many steps).
void RunSteps(const Options& o, const Io& io, std::span<const Step> steps) {
  if (!o.preview && o.htmlFile.empty() && LinesStandAlone(steps)) return RunStepsByLines(o, io, steps);
  constexpr std::size_t kStepsPerPart = 2, kMostParts = 3;
  const std::size_t n = std::clamp<std::size_t>(steps.size() / kStepsPerPart, 1, kMostParts);
  std::vector<std::span<const Step>> parts;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t begin = steps.size() * k / n, end = steps.size() * (k + 1) / n;
    parts.push_back(steps.subspan(begin, end - begin));
  }
  RunStream<StepStream, std::span<const Step>>(o, io, parts);
}

void RunReplace(const Options& o, const Io& io, const std::string& search, const std::string& replacement) {
  const std::u16string from = ArgumentText(search, "the search text", o.raw, io);
  const std::u16string to = ArgumentText(replacement, "the replacement", o.raw, io);
  const Step step[] = {{from, to}};
  RunSteps(o, io, step);
}

// The units of a fade's text faded into `result`: each carriage return that
// a line feed follows ends a part of its own (its tag stays, the CR itself
// is left out unless raw); one at the end of a block waits for what follows.
class FadeStage {
 public:
  FadeStage(Result& result, const FadePreset& preset, std::size_t n) : result_(result), fade_(preset, n), n_(n) {}

  void Write(std::u16string_view text) {
    if (fade_.Written() + (heldCr_ ? 1 : 0) + text.size() > n_) throw Failure{"the input changed while it was read"};
    if (heldCr_) result_.Fade(fade_, u"\r", text[0] == u'\n');
    heldCr_ = false;
    std::size_t from = 0;  // the first unit not faded yet
    for (std::size_t at = 0, found; (found = Find(text.substr(at), u'\r')) != std::u16string_view::npos;) {
      at += found + 1;
      if (at == text.size()) {
        heldCr_ = true;
      } else if (text[at] == u'\n') {
        result_.Fade(fade_, text.substr(from, at - from), true);
        from = at;
      }
    }
    result_.Fade(fade_, text.substr(from, text.size() - from - (heldCr_ ? 1 : 0)), false);
  }
  void Finish() {
    if (heldCr_) result_.Fade(fade_, u"\r", false);
    if (fade_.Written() != n_) throw Failure{"the input changed while it was read"};
    result_.Finish();
  }

 private:
  Result& result_;
  FadeStream fade_;
  const std::size_t n_;
  bool heldCr_ = false;  // the last unit so far is a carriage return, not faded yet
};

// The fade needs the text's length before its first tag: the input is read
// twice, standard input again from the start when it is a file, else from
// its bytes held in memory (never as a wide text). On a large input the
// second reading runs on a thread of its own beside the fade.
void RunFade(const Options& o, const Io& io, const FadePreset& preset) {
  Input input = InputOf(o, io);
  if (o.words.empty() && !ByteSource::Rereadable(io.in)) input.bytes = ByteSource(ByteSource::ReadAll(io.in, io.block));
  std::size_t n = 0;
  {
    TextReader reader(input.bytes, input.where, o.raw, input.trim, io.block);
    for (UnitPiece piece; reader.Next(piece); piece.Clear()) n += piece.size;
  }
  input.bytes.Rewind();

  const std::size_t workers = Workers(o, input, io);
  Halt halt;
  // The fade writes its own output: it is some twenty times its input, and
  // handing it to another thread costs more than the writing.
  WriterStage writer(halt, false, io.out);
  Result result(o, writer.link);
  FadeStage fade(result, preset, n);
  Link<UnitPiece> text(halt, false,
                       [&](UnitPiece& piece) { ForEachBlockOf(piece, [&](std::u16string_view b) { fade.Write(b); }); },
                       [&] { fade.Finish(); });
  // On a large input the decoder's thread that hands the text on runs the
  // fade.
  MapStage<BytesPiece, UnitPiece> decoder = Decoder(halt, workers, input, o.raw, text);
  Stages stages(halt);
  stages.Serve(decoder);
  stages.Run([&] { Read(input, decoder, io); });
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

template <typename Table>
std::vector<std::string> Names(Table table) {
  std::vector<std::string> names;
  for (const auto& entry : table) names.push_back(ToUtf8(entry.name));
  return names;
}

Failure UnknownName(const char* kind, const std::string& name, const std::vector<std::string>& known) {
  // Names longer than any known one are compared by their start only: the
  // distance costs their length times the known one's.
  const std::string wanted = LowerAscii(name.substr(0, 64));
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, index
  for (std::size_t i = 0; i < known.size(); ++i) ranked.emplace_back(EditDistance(wanted, LowerAscii(known[i])), i);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string message = std::string("unknown ") + kind + " \"" + name + "\"; closest: ";
  for (std::size_t k = 0; k < ranked.size() && k < 3; ++k) {
    if (k > 0) message += ", ";
    message += known[ranked[k].second];
  }
  return Failure{message};
}

void RunList(const std::string& kind, const Io& io) {
  const std::string k = LowerAscii(kind);
  const std::pair<const char*, std::vector<std::string>> groups[] = {
      {"fades", Names(AllFades())}, {"decorations", Names(AllDecorations())}, {"styles", Names(AllStyles())}};
  std::string out;
  for (const auto& [group, names] : groups) {
    if (!k.empty() && k != group) continue;
    if (k.empty()) out += std::string(out.empty() ? "" : "\n") + group + ":\n";
    for (const std::string& n : names) out += (k.empty() ? "  " : "") + n + "\n";
  }
  Encoder sink(io.out);
  sink.Bytes(out);
  sink.Finish();
}

void AddTextOptions(cli::Command& cmd, Options& o) {
  cmd.Value("text", o.words, "The text (joined by blanks); standard input when none is given");
  cmd.Flag("--raw", o.raw, "Take the input's UTF-8 bytes exactly and write the result exactly");
  cmd.Flag("--preview", o.preview, "Show the result as the chat shows it, in 24-bit ANSI colour");
  cmd.Value("--html", o.htmlFile, "Also write a small HTML page showing the result rendered");
  cmd.Value("--threads", o.threads,
            "Threads that convert side by side beside the other stages' own; 0: the whole run on one thread "
            "(default: as suits the input and the processors it may run on)")
      .Within(0, 8);
}

constexpr const char* kHelpFooter =
    "Each UTF-16 unit is one character of the library, so characters outside the\n"
    "basic plane (most emoji) are refused with status 2 and their byte offset.\n"
    "The result is written as it is made. A run that ends with status 1 or 2\n"
    "leaves no result: nothing on standard output when the result would have\n"
    "been under 1 MB, else its beginning, cut short and without the final line\n"
    "feed (only status 0 means the output is whole).\n"
    "A text that begins with \"-\" goes after \"--\":  corvix-text fade NAME -- -text-\n"
    "Exit status: 0 done, 1 the output could not be written or no memory was left,\n"
    "2 a usage or input error.";

// Writes `text` to `file`; a failed write is a WriteFailure.
void WriteAll(std::FILE* file, std::string_view text) {
  Encoder sink(file);
  sink.Bytes(text);
  sink.Finish();
}

int Parse(const std::string& program, std::vector<std::string> args, const Io& io) {
  cli::CommandLine commandLine{"Corvix text tools: colour fades, decorations, styles and replace for chat text",
                               program};
  commandLine.RequireSubcommand();
  commandLine.Footer(kHelpFooter);
  Options o;
  std::string name, search, replacement, kind;

  cli::Command& list = commandLine.Subcommand("list", "List the names of the fades, decorations or styles");
  list.Value("kind", kind, "fades, decorations or styles (all three when left out)")
      .OneOf({"fades", "decorations", "styles"}, cli::Case::kIgnored);

  cli::Command& fade = commandLine.Subcommand("fade", "Colour-fade the text: one font tag per character");
  fade.Value("name", name, "The fade preset, e.g. FadeBlackGreenBlack").Required();
  AddTextOptions(fade, o);

  cli::Command& decorate = commandLine.Subcommand("decorate", "Decorate text art, e.g. OverlineDegrees");
  decorate.Value("name", name, "The decoration").Required();
  AddTextOptions(decorate, o);

  cli::Command& style = commandLine.Subcommand("style", "Convert the text, e.g. MirrorText or FlipText");
  style.Value("name", name, "The style").Required();
  AddTextOptions(style, o);

  cli::Command& replace = commandLine.Subcommand("replace", "Replace every occurrence, in any letter case");
  replace.Value("search", search, "The text to look for").Required();
  replace.Value("replacement", replacement, "What to put in its place").Required();
  AddTextOptions(replace, o);

  // The first argument that is no option names the command.
  for (const std::string& a : args) {
    if ((!a.empty() && a[0] == '-') || cli::IsHelpRequest(a)) continue;
    if (!commandLine.HasSubcommand(a)) throw Failure{"unknown command " + a + " (see --help)"};
    break;
  }

  // Help and version to standard output, where a failed write counts;
  // errors to standard error, their echoed arguments escaped.
  std::ostringstream out, err;
  if (const auto status = commandLine.Parse(std::move(args), out, err)) {
    WriteAll(io.out, out.str());
    std::istringstream message(err.str());
    for (std::string line; std::getline(message, line);) std::fprintf(io.err, "%s\n", Shown(line).c_str());
    return *status == 0 ? 0 : kUsageError;
  }

  if (list.Parsed()) {
    RunList(kind, io);
  } else if (fade.Parsed()) {
    const NamedFade* f = FindFade(FromUtf8Lossy(name));
    if (f == nullptr) throw UnknownName("fade", name, Names(AllFades()));
    RunFade(o, io, f->preset);
  } else if (decorate.Parsed()) {
    const Decoration* d = FindDecoration(FromUtf8Lossy(name));
    if (d == nullptr) throw UnknownName("decoration", name, Names(AllDecorations()));
    RunSteps(o, io, d->steps);
  } else if (style.Parsed()) {
    const NamedStyle* s = FindStyle(FromUtf8Lossy(name));
    if (s == nullptr) throw UnknownName("style", name, Names(AllStyles()));
    RunStream<StyleStream, NamedStyle>(o, io, std::span(s, 1));
  } else if (replace.Parsed()) {
    RunReplace(o, io, search, replacement);
  }
  return 0;
}

}  // namespace

int Run(const std::string& program, std::vector<std::string> args, const Io& io) {
  // The message, escaped; when even that finds no memory, the program has
  // none left and says so (it is never left to end the program).
  const auto say = [&](const std::string& message, int status) noexcept {
    try {
      std::fprintf(io.err, "corvix-text: %s\n", Shown(message).c_str());
      return status;
    } catch (...) {
      return OutOfMemory(io.err);
    }
  };
  try {
    return Parse(program, std::move(args), io);
  } catch (const Failure& f) {
    return say(f.message, kUsageError);
  } catch (const WriteFailure& f) {
    return say(f.message, kWriteError);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(io.err);
  } catch (const std::exception& e) {
    return say(e.what(), kWriteError);
  }
}

int OutOfMemory(std::FILE* err) noexcept {
  std::fputs("corvix-text: out of memory\n", err);
  return kWriteError;
}

}  // namespace corvix::text_command
