#include "local/files.h"

#include <optional>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/own_text.h"

namespace corvix::local {

namespace {

using platform::FromAnsi;

constexpr std::u16string_view kLineEnd = u"\r\n";

// The messages through which a list box or a combo box is read and filled.
struct ListMessages {
  unsigned count, add, textLen, text;
};
constexpr ListMessages kListBox{LB_GETCOUNT, LB_ADDSTRING, LB_GETTEXTLEN, LB_GETTEXT};
constexpr ListMessages kComboBox{CB_GETCOUNT, CB_ADDSTRING, CB_GETLBTEXTLEN, CB_GETLBTEXT};

std::optional<std::u16string> ReadTextFile(std::u16string_view path) {
  auto bytes = platform::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return FromAnsi(*bytes);
}

void WriteTextFile(std::u16string_view path, std::u16string_view text, bool* replaced) {
  bool lossy = false;
  const std::string bytes = platform::ToAnsi(text, &lossy);
  const bool written = platform::ReplaceFileContents(path, bytes);
  if (replaced) *replaced = written && lossy;
}

std::size_t ItemCount(Window box, const ListMessages& m) {
  platform::LResult n = platform::Send(box, m.count);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::u16string Item(Window box, const ListMessages& m, std::size_t i) {
  return platform::ReadOwnListItem(box, i, m.textLen, m.text);
}

void AddItem(Window box, const ListMessages& m, std::u16string_view item) {
  platform::SendText(box, m.add, 0, item);
}

void LoadItems(std::u16string_view path, Window box, const ListMessages& m) {
  auto text = ReadTextFile(path);
  if (!text) return;
  for (const auto& item : ReadItems(*text)) {
    platform::DoEvents();
    AddItem(box, m, item);
  }
}

void SaveItems(std::u16string_view path, Window box, const ListMessages& m, bool* replaced) {
  std::u16string out;
  for (std::size_t i = 0, n = ItemCount(box, m); i < n; ++i) {
    out += Item(box, m, i);
    out += kLineEnd;
  }
  WriteTextFile(path, out, replaced);
}

void SetAttributesIfFound(std::u16string_view path, std::uint32_t attributes) {
  if (FindOrdinaryFile(path)) platform::SetAttributes(path, attributes);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

bool FindOrdinaryFile(std::u16string_view path) {
  constexpr std::uint32_t kPassedOver = platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory;
  return platform::SearchFiles(path, [](const std::u16string&, std::uint32_t attributes) {
    return (attributes & kPassedOver) == 0;
  });
}

bool FileExists(std::u16string_view path) { return !path.empty() && FindOrdinaryFile(path); }

void SetFileNormal(std::u16string_view path) { SetAttributesIfFound(path, 0); }
void SetFileHidden(std::u16string_view path) { SetAttributesIfFound(path, platform::kAttrHidden); }
void SetFileReadOnly(std::u16string_view path) { SetAttributesIfFound(path, platform::kAttrReadOnly); }

std::uint16_t FileAttributes(std::u16string_view path) {
  if (!FindOrdinaryFile(path)) return 0;
  return static_cast<std::uint16_t>(platform::GetAttributes(path) & 0xFFFF);
}

void LoadTextBox(Window box, std::u16string_view path) {
  auto text = ReadTextFile(path);
  platform::SendText(box, WM_SETTEXT, 0, text ? *text : std::u16string());
}

void SaveTextBox(Window box, std::u16string_view path, bool* replaced) {
  std::u16string text = platform::ReadOwnText(box);
  text += kLineEnd;
  WriteTextFile(path, text, replaced);
}

void LoadListBox(std::u16string_view path, Window list) { LoadItems(path, list, kListBox); }
void LoadComboBox(std::u16string_view path, Window combo) { LoadItems(path, combo, kComboBox); }
void SaveListBox(std::u16string_view path, Window list, bool* replaced) {
  SaveItems(path, list, kListBox, replaced);
}
void SaveComboBox(std::u16string_view path, Window combo, bool* replaced) {
  SaveItems(path, combo, kComboBox, replaced);
}

void SaveListPair(std::u16string_view path, Window first, Window second, bool* replaced) {
  std::u16string out;
  std::size_t secondCount = ItemCount(second, kListBox);
  for (std::size_t i = 0, n = ItemCount(first, kListBox); i < n; ++i) {
    out += Item(first, kListBox, i);
    out += u'*';
    if (i < secondCount) out += Item(second, kListBox, i);
    out += kLineEnd;
  }
  WriteTextFile(path, out, replaced);
}

void LoadListPair(std::u16string_view path, Window first, Window second) {
  auto text = ReadTextFile(path);
  if (!text) return;
  for (const auto& item : ReadItems(*text)) {
    std::u16string_view whole(item);
    std::size_t star = whole.find(u'*');
    std::u16string_view a = whole.substr(0, star);
    std::u16string_view b = star == std::u16string_view::npos ? std::u16string_view() : whole.substr(star + 1);
    platform::DoEvents();
    AddItem(first, kListBox, a);
    AddItem(second, kListBox, b);
  }
}

std::vector<std::u16string> ReadItems(std::u16string_view text) {
  std::vector<std::u16string> items;
  std::size_t i = 0;
  const std::size_t n = text.size();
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
      while (close < n && text[close] != u'"' && !IsLineEnd(text[close])) ++close;
      item.assign(text.substr(i + 1, close - i - 1));
      i = close < n && text[close] == u'"' ? close + 1 : close;
      while (i < n && text[i] != u',' && !IsLineEnd(text[i])) ++i;
    } else {
      std::size_t start = i;
      while (i < n && text[i] != u',' && !IsLineEnd(text[i])) ++i;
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
        items.emplace_back();
        break;
      }
      if (IsLineEnd(text[i])) {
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
