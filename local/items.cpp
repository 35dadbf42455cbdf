/*
 * Splits text into items in one forward pass, with `i` as the only position: each round takes one
 * quoted or unquoted item, then steps over the comma or line end that closed it. Text that is
 * empty gives no items.
 */
#include "local/items.h"

namespace corvix::local {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsItemLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

std::vector<std::u16string> ReadItems(std::u16string_view text) {
  std::vector<std::u16string> items;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Needs i < n. CR LF counts as one line end, so it adds no empty item.
  auto skipLineEnd = [&] {
    if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    ++i;
  };
  while (i < n) {
    // One item, starting at i.
    while (i < n && IsBlank(text[i])) ++i;
    std::u16string item;
    if (i < n && text[i] == u'"') {
      std::size_t close = i + 1;
      while (close < n && text[close] != u'"' && !IsItemLineEnd(text[close])) ++close;
      item.assign(text.substr(i + 1, close - i - 1));
      // An unclosed quote ends at the line end or the end of the text, so it cannot swallow the
      // next line.
      i = close < n && text[close] == u'"' ? close + 1 : close;
      while (i < n && text[i] != u',' && !IsItemLineEnd(text[i])) ++i;
    } else {
      std::size_t start = i;
      while (i < n && text[i] != u',' && !IsItemLineEnd(text[i])) ++i;
      std::size_t end = i;
      while (end > start && IsBlank(text[end - 1])) --end;
      item.assign(text.substr(start, end - start));
    }
    items.push_back(std::move(item));
    if (i >= n) break;
    if (text[i] == u',') {
      ++i;
      // A comma at the very end of a line or of the text ends one more, empty item.
      if (i >= n) {
        // The loop would stop here without the item the comma promised: "a," gives "a" and "".
        items.emplace_back();
        break;
      }
      if (IsItemLineEnd(text[i])) {
        items.emplace_back();
        skipLineEnd();
      }
      continue;
    }
    skipLineEnd();
  }
  return items;
}

}  // namespace corvix::local
