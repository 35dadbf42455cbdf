// The portable INI and item-line handling of local/: the item reader gives
// back items written one per line; the check of an INI write accepts the
// file as the profile functions rewrite it, and nothing with another value.
#include <cstdlib>

#include "fuzz/input.h"
#include "local/ini_text.h"
#include "local/items.h"
#include "text/strings.h"

using namespace corvix;
using local::IniLine;
using local::IniSection;

namespace {

bool Same(std::u16string_view a, std::u16string_view b) { return text::LowerText(a) == text::LowerText(b); }

// The sections written back as the profile functions write them.
std::u16string Render(const std::vector<IniSection>& sections) {
  std::u16string out;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += u"[" + sections[i].name + u"]\r\n";
    for (const IniLine& line : sections[i].lines) {
      out += line.key;
      if (line.hasValue) out += u"=" + line.value;
      out += u"\r\n";
    }
  }
  return out;
}

// The file as the profile functions write `value` into it.
std::u16string Written(std::u16string_view before, std::u16string_view section, std::u16string_view key,
                       std::u16string_view value) {
  std::vector<IniSection> sections = local::ParseIni(before);
  for (std::size_t i = 1; i < sections.size(); ++i) {
    if (!Same(sections[i].name, section)) continue;
    for (IniLine& line : sections[i].lines)
      if (Same(line.key, key)) {
        line.hasValue = true;
        line.value = value;
        return Render(sections);
      }
    sections[i].lines.push_back({std::u16string(key), true, std::u16string(value)});
    return Render(sections);
  }
  sections.push_back({std::u16string(section), {{std::u16string(key), true, std::u16string(value)}}});
  return Render(sections);
}

void CheckItems(const std::u16string& t) {
  // Items that hold no comma, quote, line break or outer blank come back
  // as they were written, one per line.
  std::vector<std::u16string> items;
  std::u16string item, file;
  for (char16_t c : t) {
    if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
      while (!item.empty() && (item.back() == u' ' || item.back() == u'\t')) item.pop_back();
      items.push_back(item);
      item.clear();
    } else if (!(item.empty() && (c == u' ' || c == u'\t'))) {
      item += c;
    }
  }
  for (const auto& i : items) file += i + u"\r\n";
  if (local::ReadItems(file) != items) std::abort();
  (void)local::ReadItems(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::u16string section = in.Text(in.Byte() % 8), key = in.Text(in.Byte() % 8),
                       value = in.Text(in.Byte() % 16);
  // The input's alphabet has no "=": its ":" stands for one.
  std::u16string before = in.Text();
  for (char16_t& c : before)
    if (c == u':') c = u'=';
  CheckItems(before);
  if (!local::IniSectionKept(section) || !local::IniKeyKept(key) || !local::IniValueKept(value)) return 0;
  if (before.find(u'\0') != std::u16string::npos) return 0;
  const std::u16string after = Written(before, section, key, value);
  // The rewritten file reads as it is written.
  if (Render(local::ParseIni(after)) != after) std::abort();
  if (!local::IniHoldsAllPlus(before, after, section, key, value)) std::abort();
  if (local::IniHoldsAllPlus(before, Written(before, section, key, value + u"x"), section, key, value)) std::abort();
  // Unchanged, the file holds the value only when it held it already.
  const bool held = Written(before, section, key, value) == Render(local::ParseIni(before));
  if (local::IniHoldsAllPlus(before, before, section, key, value) != held) std::abort();
  return 0;
}
