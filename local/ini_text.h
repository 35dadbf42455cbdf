// The text of INI files as the platform's profile functions read and write
// it, without the platform: which names and values they keep as given, and
// whether a file rewritten by them still holds every setting it held.
// Portable (built natively for the fuzz targets).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix::local {

// The blanks the profile functions drop around names and values: space,
// tab, vertical tab, form feed and ^Z (line breaks end the line anyway).
bool IsIniBlank(char16_t c);

// Whether the profile functions store the text and read it back unchanged
// under its own name. None may be empty, hold a line break or a zero
// character (which would cut its line), or begin or end with a blank (which
// is dropped, so " K" and "K" would be one key). A section may not hold "]"
// (it would end the header early); a key may not hold "=" (it would end the
// key early) or begin with "[" or ";" (its line would read as a header or
// a comment); a value may not be enclosed in a pair of the same quotes,
// single or double (they are dropped when it is read).
bool IniSectionKept(std::u16string_view section);
bool IniKeyKept(std::u16string_view key);
bool IniValueKept(std::u16string_view value);

// Whether a file's bytes are text the profile functions rewrite whole: no
// zero byte (the rest of its line would be lost) and no byte-order mark
// (the file would be read in another encoding than the values written).
bool IsIniText(std::string_view bytes);

// A file as the profile functions read it: lines end at CR or LF, blank
// lines are passed over, each line is trimmed of blanks; a line "[name]..."
// begins a section (what follows "]" is ignored), any other line is a key,
// with a value after its first "=" when it has one (both trimmed). The
// lines before the first header are the first section, with an empty name.
struct IniLine {
  std::u16string key;
  bool hasValue = false;
  std::u16string value;
  bool operator==(const IniLine&) const = default;
};
struct IniSection {
  std::u16string name;
  std::vector<IniLine> lines;
  bool operator==(const IniSection&) const = default;
};
std::vector<IniSection> ParseIni(std::u16string_view text);

// Whether `after` holds every setting `before` held and `value` under
// `section` and `key`, and nothing else changed: the first section named
// `section` (names compared without regard to case) has as its first line
// for `key` exactly key=value, and with that line taken out (and, in
// `before`, the line it replaced; in `after`, the section when it is new
// and holds nothing else) both files read the same.
bool IniHoldsAllPlus(std::u16string_view before, std::u16string_view after, std::u16string_view section,
                     std::u16string_view key, std::u16string_view value);

}  // namespace corvix::local
