// The text operations written the straightforward way, step by step as their
// descriptions give them (rebuilding the text for every match, rescanning
// from the start for every line). Slow on purpose: the fast library versions
// are checked against these in the tests, the fuzz targets and the benchmarks.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/decorations.h"
#include "text/events.h"
#include "text/fade.h"
#include "text/strings.h"

namespace corvix::text::reference {

// The algorithm as written, step by step, with the library's rounding
// replaced by the floating-point unit's own (round to nearest, ties to even).
inline std::u16string FadeText(std::u16string_view text, const FadePreset& p) {
  std::u16string result;
  const std::size_t n = text.size();
  for (std::size_t i = 1; i <= n; ++i) {
    double t = static_cast<double>(i) * (static_cast<double>(p.span) / static_cast<double>(n));
    if (p.shape == FadeShape::UpAndDown && t > 255) t = 255 - (t - 255);
    long level = std::lrint(t);
    long inverse = std::lrint(255 - t);
    auto value = [&](FadeSource s) -> std::uint32_t {
      switch (s) {
        case FadeSource::Zero: return 0;
        case FadeSource::Full: return 255;
        case FadeSource::Level: return static_cast<std::uint32_t>(level);
        case FadeSource::Inverse: return static_cast<std::uint32_t>(inverse);
      }
      return 0;
    };
    std::uint32_t colour = value(p.red) | (value(p.green) << 8) | (value(p.blue) << 16);
    result += u"<Font Color=#" + HexColor(colour) + u">" + text[i - 1];
  }
  return result;
}

inline std::u16string ReplaceText(std::u16string& text, std::u16string_view search,
                                  std::u16string_view replacement) {
  if (search.empty()) return text;
  const std::u16string lowSearch = LowerText(search);
  const std::u16string repl(replacement);
  std::size_t p = LowerText(text).find(lowSearch, 0);
  while (p != std::u16string::npos) {
    const std::size_t L = text.size(), S = search.size();
    const std::u16string before = text.substr(0, p);
    const std::size_t afterCount = L - p - S;
    const std::u16string after = afterCount == 0 ? std::u16string() : text.substr(L - afterCount);
    text = before + repl + after;
    const std::size_t r = p + repl.size();
    p = LowerText(text).find(lowSearch, r);
  }
  return text;
}

// Each step in turn, the plain way, in linear time: at each position the
// lower-case search is compared; a match is replaced and the scan goes on
// behind it. The same result as ReplaceText step by step, for texts where
// that one's quadratic time is too long.
inline std::u16string ReplaceLinear(std::u16string text, std::span<const Step> steps) {
  for (const Step& step : steps) {
    if (step.search.empty()) continue;
    const std::u16string low = LowerText(text), search = LowerText(step.search);
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
      if (low.compare(i, search.size(), search) == 0) {
        out += step.replacement;
        i += search.size();
      } else {
        out += text[i++];
      }
    }
    text = std::move(out);
  }
  return text;
}

// One scan: at each position x is tried first, then y; the scan goes on
// behind the inserted string. For single characters this is the scan as
// described (find the next x or y, exchange it, go on at the next position).
inline std::u16string SwapText(std::u16string& text, std::u16string_view x, std::u16string_view y) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = std::u16string::npos;
    bool isX = false;
    for (std::size_t i = pos; i < text.size(); ++i) {
      if (!x.empty() && text.compare(i, x.size(), x) == 0) { at = i; isX = true; break; }
      if (!y.empty() && text.compare(i, y.size(), y) == 0) { at = i; break; }
    }
    if (at == std::u16string::npos) return text;
    const std::u16string_view with = isX ? y : x;
    text = text.substr(0, at) + std::u16string(with) + text.substr(at + (isX ? x.size() : y.size()));
    pos = at + with.size();
  }
}

inline int CountLines(std::u16string_view text) {
  if (text.empty()) return 0;
  int n = 1;
  for (char16_t c : text) n += c == u'\r';
  return n;
}

// The position (0-based) of the k-th carriage return, npos when there are fewer.
inline std::size_t NthCarriageReturn(std::u16string_view text, int k) {
  std::size_t p = std::u16string_view::npos;
  for (int j = 0; j < k; ++j) {
    p = text.find(u'\r', p == std::u16string_view::npos ? 0 : p + 1);
    if (p == std::u16string_view::npos) return p;
  }
  return p;
}

inline std::u16string GetLine(std::u16string_view text, int k) {
  const int n = reference::CountLines(text);
  if (k < 1 || k > n) return {};
  if (k == 1 && n == 1) return std::u16string(text);
  std::u16string piece;
  if (k == 1) {
    piece = std::u16string(text.substr(0, text.find(u'\r')));
  } else {
    const std::size_t from = NthCarriageReturn(text, k - 1);
    const std::size_t to = NthCarriageReturn(text, k);
    piece = to == std::u16string_view::npos ? std::u16string(text.substr(from))
                                            : std::u16string(text.substr(from, to - from + 1));
  }
  reference::ReplaceText(piece, u"\r", u"");
  reference::ReplaceText(piece, u"\n", u"");
  return piece;
}

inline std::u16string CharAt(std::u16string_view text, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > text.size()) return {};
  return std::u16string(text.substr(0, static_cast<std::size_t>(n)).substr(static_cast<std::size_t>(n) - 1));
}

inline std::u16string ReverseText(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) out = std::u16string(1, c) + out;
  return out;
}

inline std::u16string TextBeforeColon(std::u16string_view text) {
  const std::size_t p = text.find(u':');
  return p == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(0, p));
}

inline std::u16string TextAfterColon(std::u16string_view text) {
  const std::size_t p = text.find(u':');
  if (p == std::u16string_view::npos) return {};
  const long count = static_cast<long>(text.size()) - static_cast<long>(p + 1) - 1;
  if (count <= 0) return {};
  return std::u16string(text.substr(text.size() - static_cast<std::size_t>(count)));
}

inline std::u16string TextAfterTab(std::u16string_view text) {
  const std::size_t p = text.find(u'\t');
  if (p == std::u16string_view::npos) return {};
  return std::u16string(text.substr(p + 1));
}

inline std::u16string Decorate(std::u16string& text, const Decoration& d) {
  for (const Step& s : d.steps) reference::ReplaceText(text, s.search, s.replacement);
  return text;
}

inline std::u16string MirrorText(std::u16string_view text) {
  if (text.empty()) return {};
  const std::u16string c = std::u16string(text) + u"\r\n";
  const int n = reference::CountLines(c);
  std::u16string result;
  for (int i = 1; i <= n; ++i) result += reference::ReverseText(reference::GetLine(c, i)) + u"\r\n";
  const char16_t* pairs[][2] = {{u"/", u"\\"}, {u"[", u"]"}, {u"{", u"}"}, {u"(", u")"},
                                {u"\u00AB", u"\u00BB"}, {u"\u2039", u"\u203A"}, {u"<", u">"}};
  for (auto& p : pairs) reference::SwapText(result, p[0], p[1]);
  return result.substr(0, result.size() - 4);
}

inline std::u16string FlipText(std::u16string& text) {
  if (text.empty()) return {};
  const std::u16string c = text + u"\r\n";
  const int n = reference::CountLines(c);
  std::u16string joined;
  for (int i = n - 1; i >= 1; --i) {
    DispatchEvents();
    joined += reference::GetLine(c, i);
    if (i > 1) joined += u"\r\n";
  }
  text = joined;
  reference::SwapText(text, u"/", u"\\");
  reference::SwapText(text, u"\u00AF", u"_");
  reference::SwapText(text, u",", u"'");
  reference::ReplaceText(text, u",,", u",");
  reference::ReplaceText(text, u"`", u",");
  reference::SwapText(text, u"\u00B4", u".");
  reference::ReplaceText(text, u"\u2018", u".");
  reference::ReplaceText(text, u"\u2019", u",");
  reference::SwapText(text, u"\u02C6", u"\u00B8");
  reference::SwapText(text, u"\u201E", u"\"");
  return text;
}

inline std::u16string DoubleChars(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    const std::u16string c = reference::CharAt(text, static_cast<int>(i));
    out += c + c;
  }
  return out;
}

inline std::u16string DoubleText(std::u16string_view text) {
  if (text.empty()) return {};
  const std::u16string c = std::u16string(text) + u"\r\n";
  const int n = reference::CountLines(c);
  std::u16string result;
  for (int i = 1; i <= n; ++i) result += reference::DoubleChars(reference::GetLine(c, i)) + u"\r\n";
  return result.substr(0, result.size() - 4);
}

inline std::u16string IndentLines(std::u16string& text) {
  const std::size_t L = text.size();
  text += u"\r\n";
  const int n = reference::CountLines(text);
  std::u16string s;
  for (int i = 1; i <= n; ++i) {
    DispatchEvents();
    s += u' ';
    s += reference::GetLine(text, i);
    s += u"\r\n";
  }
  text = s.substr(0, L + static_cast<std::size_t>(n) - 1);
  return text;
}

inline std::u16string UnindentLines(std::u16string& text) {
  text += u"\r\n";
  const int n = reference::CountLines(text);
  std::u16string s;
  for (int i = 1; i <= n; ++i) {
    const std::u16string l = reference::GetLine(text, i);
    s += l.empty() ? u"\r\n" : l.substr(1) + u"\r\n";
  }
  text = s.substr(0, s.size() - 4);
  return text;
}

// UTF-8 one character at a time: with `dropCrOfCrLf` the CR of each CR LF
// left out; a lone surrogate written as U+FFFD.
inline std::string ToUtf8(std::u16string_view text, bool dropCrOfCrLf) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (dropCrOfCrLf && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    const int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(n == 1 ? c : kLead[n] | (c >> (6 * (n - 1))));
    for (int k = n - 2; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
  return out;
}

// The units of the valid characters at the front of `bytes` (with
// `basicPlaneOnly`, up to U+FFFF; with `crLf`, a CR before each line feed
// that does not follow one, `afterCr` telling whether the unit before the
// bytes is a CR) and where the first that is not begins.
struct DecodedUtf8 {
  std::u16string units;
  std::size_t bytes;  // where it stopped
};
inline DecodedUtf8 FromUtf8(std::string_view bytes, bool basicPlaneOnly, bool crLf, bool afterCr) {
  DecodedUtf8 d{u"", 0};
  bool cr = afterCr;
  for (std::size_t& i = d.bytes; i < bytes.size();) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned lead = at(i);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) break;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    bool valid = true;
    for (std::size_t k = 1; k < n; ++k) {
      valid = valid && (at(i + k) & 0xC0) == 0x80;
      c = (c << 6) | (at(i + k) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) || (basicPlaneOnly && c > 0xFFFF)) break;
    if (crLf && c == u'\n' && !cr) d.units += u'\r';
    cr = c == u'\r';
    if (c > 0xFFFF) {
      d.units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      d.units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      d.units += static_cast<char16_t>(c);
    }
    i += n;
  }
  return d;
}

}  // namespace corvix::text::reference
