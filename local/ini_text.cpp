/*
 * Reads INI text into sections and lines, and uses that reading to check that a rewrite changed a
 * single setting. A value that passes IniValueKept has no outer blanks or line breaks, so ParseIni
 * gives it back as it was and IniHoldsAllPlus can compare it exactly. Parsing keeps order,
 * duplicates and comment lines, so losing one that should have stayed makes the two readings
 * differ.
 */
#include "local/ini_text.h"

#include <algorithm>
#include <optional>

#include "text/strings.h"

namespace corvix::local {

namespace {

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsIniBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Not empty, no line break or zero, no blank at either end.
bool NameLike(std::u16string_view s) {
  if (s.empty() || IsIniBlank(s.front()) || IsIniBlank(s.back())) return false;
  return std::none_of(s.begin(), s.end(), [](char16_t c) { return IsLineEnd(c) || c == u'\0'; });
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  // Unequal lengths settle the matter before either text is lower-cased.
  return a.size() == b.size() && text::LowerText(a) == text::LowerText(b);
}

// The index of the first section named `name`, or of the first line for `key`.
std::optional<std::size_t> FirstSection(const std::vector<IniSection>& sections, std::u16string_view name) {
  // With duplicate names the lowest index wins; later ones stay in the comparison as ordinary
  // content.
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (SameName(sections[i].name, name)) return i;
  return std::nullopt;
}
std::optional<std::size_t> FirstLine(const IniSection& section, std::u16string_view key) {
  for (std::size_t i = 0; i < section.lines.size(); ++i)
    if (SameName(section.lines[i].key, key)) return i;
  return std::nullopt;
}

}  // namespace

bool IsIniBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\x1a'; }

bool IniSectionKept(std::u16string_view section) {
  // The unnamed first section can be written to but not told from a section
  // named "" by the platform's own rules.
  return NameLike(section) && section.find(u']') == std::u16string_view::npos;
}

bool IniKeyKept(std::u16string_view key) {
  return NameLike(key) && key.find(u'=') == std::u16string_view::npos && key.front() != u'[' && key.front() != u';';
}

bool IniValueKept(std::u16string_view value) {
  if (value.empty()) return true;
  if (!NameLike(value)) return false;
  // A lone quote mark is no pair, hence the size test, and a value whose two ends differ is kept
  // too.
  const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
  return !quoted;
}

bool IsIniText(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return false;
  // substr stops at the end of a shorter text, so an empty or one-byte file compares unequal
  // instead of throwing.
  for (std::string_view bom : {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")})
    if (bytes.substr(0, bom.size()) == bom) return false;
  return true;
}

std::vector<IniSection> ParseIni(std::u16string_view text) {
  // The unnamed section exists from the start, so sections.back() is valid before the first
  // header.
  std::vector<IniSection> sections(1);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    std::u16string_view line = Trim(text.substr(i, end - i));
    i = end;
    while (i < text.size() && IsLineEnd(text[i])) ++i;
    if (line.empty()) continue;
    std::size_t close = line.find(u']');
    // For "[ab] x" close is 3 and substr(1, 2) gives "ab". A "[" line without "]" falls through
    // and is kept as a key.
    if (line.front() == u'[' && close != std::u16string_view::npos) {
      sections.push_back({std::u16string(Trim(line.substr(1, close - 1))), {}});
      continue;
    }
    IniLine entry;
    std::size_t eq = line.find(u'=');
    // Without "=" eq is npos and the whole line is the key; "a=b=c" gives key "a" and value "b=c".
    entry.key = Trim(line.substr(0, eq));
    if (eq != std::u16string_view::npos) {
      // Tells "a=" from a bare "a", which both have an empty value.
      entry.hasValue = true;
      entry.value = Trim(line.substr(eq + 1));
    }
    sections.back().lines.push_back(std::move(entry));
  }
  return sections;
}

bool IniHoldsAllPlus(std::u16string_view before, std::u16string_view after, std::u16string_view section,
                     std::u16string_view key, std::u16string_view value) {
  std::vector<IniSection> was = ParseIni(before), now = ParseIni(after);
  std::optional<std::size_t> s = FirstSection(now, section);
  if (!s) return false;
  std::optional<std::size_t> line = FirstLine(now[*s], key);
  if (!line) return false;
  const IniLine& written = now[*s].lines[*line];
  if (!written.hasValue || written.value != value) return false;
  // `written` refers into this vector, so it must not be used after the erase.
  now[*s].lines.erase(now[*s].lines.begin() + static_cast<std::ptrdiff_t>(*line));
  if (std::optional<std::size_t> old = FirstSection(was, section)) {
    if (std::optional<std::size_t> replaced = FirstLine(was[*old], key))
      was[*old].lines.erase(was[*old].lines.begin() + static_cast<std::ptrdiff_t>(*replaced));
  } else {
    // A section new to the file may hold the written line alone; it is then removed whole, as
    // `was` has no counterpart.
    if (!now[*s].lines.empty()) return false;
    now.erase(now.begin() + static_cast<std::ptrdiff_t>(*s));
  }
  // Order and letter case count here, unlike in the name lookups. If x=1 became X=2, both lines
  // are already out and the rest must match.
  return was == now;
}

}  // namespace corvix::local
