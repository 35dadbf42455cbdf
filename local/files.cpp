/*
 * Moves text and list items between disk files and window controls, and looks up or sets file
 * attributes. Loading reads and converts a whole file before any control is touched, and lists
 * then have room reserved before their first item is added. Saving gathers the whole text in
 * memory and hands it to one writer, which converts it to ANSI and replaces the file. List boxes
 * and combo boxes share the same code and differ only in the table of message numbers passed
 * along. Every lookup or change of attributes goes through FindOrdinaryFile first.
 */
#include "local/files.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/own_text.h"

namespace corvix::local {

namespace {

using platform::FromAnsi;
using platform::ReadResult;

constexpr std::u16string_view kLineEnd = u"\r\n";

// The messages through which a list box or a combo box is read and filled.
struct ListMessages {
  // Both tables below fill these by position, so a reordering here must be made there too.
  unsigned count, add, textLen, text, initStorage;
};
constexpr ListMessages kListBox{LB_GETCOUNT, LB_ADDSTRING, LB_GETTEXTLEN, LB_GETTEXT, 0x01A8 /* LB_INITSTORAGE */};
constexpr ListMessages kComboBox{CB_GETCOUNT, CB_ADDSTRING, CB_GETLBTEXTLEN, CB_GETLBTEXT, 0x0161 /* CB_INITSTORAGE */};
constexpr unsigned kSetRedraw = 0x000B;               // WM_SETREDRAW
constexpr platform::LResult kNoSpace = -2;            // LB_ERRSPACE, CB_ERRSPACE

// A file's text: kRead with the text, kCannotOpen, or kRefused (a device,
// too large, or no memory for it).
struct TextRead {
  ReadResult result;
  std::u16string text;
};
// Running out of memory in the conversion is reported as kRefused, so callers handle it like a
// file that was turned down.
TextRead ReadTextFile(std::u16string_view path) {
  platform::FileRead file;
  platform::ReadWhileSteady(path, [&] { file = platform::ReadDiskFile(path, kMaxLoadChars); });
  if (file.result != ReadResult::kRead) return {file.result, {}};
  try {
    return {ReadResult::kRead, FromAnsi(file.bytes)};
  } catch (const std::bad_alloc&) {
    return {ReadResult::kRefused, {}};
  }
}

// `replaced` may be null. It tells of characters lost in the conversion, not of the file, and is
// false when the write failed.
bool WriteTextFile(std::u16string_view path, std::u16string_view text, bool* replaced) {
  bool lossy = false;
  const std::string bytes = platform::ToAnsi(text, &lossy);
  const bool written = platform::ReplaceFileContents(path, bytes);
  if (replaced) *replaced = written && lossy;
  return written;
}

std::size_t ItemCount(Window box, const ListMessages& m) {
  platform::LResult n = platform::Send(box, m.count);
  // An error comes back negative; as an unsigned count it would be huge, so it becomes 0 and the
  // callers' loops do not run.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::u16string Item(Window box, const ListMessages& m, std::size_t i) {
  return platform::ReadOwnListItem(box, i, m.textLen, m.text);
}

void AddItem(Window box, const ListMessages& m, std::u16string_view item) {
  platform::SendText(box, m.add, 0, item);
}

// Room for `count` more items of `chars` characters in all (UTF-16, two
// bytes each), reserved in the box at once; false when the box has no room.
bool Reserve(Window box, const ListMessages& m, std::size_t count, std::size_t chars) {
  // The cap keeps the doubling from overflowing: 0x3FFFFFFF characters give 0x7FFFFFFE bytes,
  // still positive in a signed 32-bit value.
  const platform::LParam bytes = static_cast<platform::LParam>(std::min<std::size_t>(chars, 0x3FFFFFFF) * 2);
  return platform::Send(box, m.initStorage, count, bytes) != kNoSpace;
}

// While it lives, the visible boxes do not redraw as items are added; they
// redraw once at the end.
class QuietBoxes {
 public:
  explicit QuietBoxes(std::initializer_list<Window> boxes) {
    // Hidden boxes are left out because turning redraw back on makes a hidden window visible. A
    // box given twice is kept once.
    for (Window box : boxes)
      if (platform::IsVisible(box) && std::find(quiet_.begin(), quiet_.end(), box) == quiet_.end()) {
        platform::Send(box, kSetRedraw, 0);
        quiet_.push_back(box);
      }
  }
  ~QuietBoxes() {
    for (Window box : quiet_) platform::Send(box, kSetRedraw, 1);
  }
  QuietBoxes(const QuietBoxes&) = delete;
  QuietBoxes& operator=(const QuietBoxes&) = delete;

 private:
  std::vector<Window> quiet_;
};

// Dispatches pending events on the first call and then whenever
// kLoadEventsEvery seconds have passed on the clock (which turns at midnight).
class LoadEvents {
 public:
  void Turn() {
    const double now = platform::Clock();
    // The last test covers midnight: with last_ at 86399.9 and now at 0.2 the difference is
    // negative, and without it events would wait nearly a day.
    if (first_ || now - last_ >= kLoadEventsEvery || now < last_) {
      first_ = false;
      last_ = now;
      platform::DoEvents();
    }
  }

 private:
  bool first_ = true;
  double last_ = 0;
};

std::size_t TotalChars(const std::vector<std::u16string>& items) {
  std::size_t n = 0;
  for (const auto& item : items) n += item.size();
  return n;
}

// The file's items, or nothing when it cannot be opened, is refused, or
// there is no memory for its items.
std::optional<std::vector<std::u16string>> ReadItemFile(std::u16string_view path) {
  TextRead file = ReadTextFile(path);
  if (file.result != ReadResult::kRead) return std::nullopt;
  try {
    return ReadItems(file.text);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The box is not emptied first, so items already there stay. If reading or reserving fails,
// nothing is added.
void LoadItems(std::u16string_view path, Window box, const ListMessages& m) {
  auto items = ReadItemFile(path);
  if (!items || !Reserve(box, m, items->size(), TotalChars(*items))) return;
  QuietBoxes quiet{box};
  LoadEvents events;
  for (const auto& item : *items) {
    events.Turn();
    AddItem(box, m, item);
  }
}

// An empty box gives an empty file, since line ends come only with items.
bool SaveItems(std::u16string_view path, Window box, const ListMessages& m, bool* replaced) {
  std::u16string out;
  for (std::size_t i = 0, n = ItemCount(box, m); i < n; ++i) {
    out += Item(box, m, i);
    out += kLineEnd;
  }
  return WriteTextFile(path, out, replaced);
}

void SetAttributesIfFound(std::u16string_view path, std::uint32_t attributes) {
  if (FindOrdinaryFile(path)) platform::SetAttributes(path, attributes);
}

}  // namespace

// An entry with any of the three attributes is skipped, so a hidden file counts as absent, while a
// read-only one is still found.
bool FindOrdinaryFile(std::u16string_view path) {
  constexpr std::uint32_t kPassedOver = platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory;
  if (platform::NamesDevice(path)) return false;
  return platform::SearchFiles(path, [path](const std::u16string& name, std::uint32_t attributes) {
    return (attributes & kPassedOver) == 0 && platform::IsDiskFile(platform::SearchEntryPath(path, name));
  });
}

bool FileExists(std::u16string_view path) { return !path.empty() && FindOrdinaryFile(path); }

void SetFileNormal(std::u16string_view path) { SetAttributesIfFound(path, 0); }
void SetFileHidden(std::u16string_view path) { SetAttributesIfFound(path, platform::kAttrHidden); }
void SetFileReadOnly(std::u16string_view path) { SetAttributesIfFound(path, platform::kAttrReadOnly); }

// 0 when no ordinary file is found; otherwise the low 16 bits, so 0x00012021 gives 0x2021.
std::uint16_t FileAttributes(std::u16string_view path) {
  if (!FindOrdinaryFile(path)) return 0;
  return static_cast<std::uint16_t>(platform::GetAttributes(path) & 0xFFFF);
}

void LoadTextBox(Window box, std::u16string_view path) {
  TextRead file = ReadTextFile(path);
  // Only a refused file leaves the box as it was. One that cannot be opened arrives here with
  // empty text, which clears the box.
  if (file.result == ReadResult::kRefused) return;
  platform::SendText(box, WM_SETTEXT, 0, file.text);
}

bool SaveTextBox(Window box, std::u16string_view path, bool* replaced) {
  std::u16string text = platform::ReadOwnText(box);
  text += kLineEnd;
  return WriteTextFile(path, text, replaced);
}

void LoadListBox(std::u16string_view path, Window list) { LoadItems(path, list, kListBox); }
void LoadComboBox(std::u16string_view path, Window combo) { LoadItems(path, combo, kComboBox); }
bool SaveListBox(std::u16string_view path, Window list, bool* replaced) {
  return SaveItems(path, list, kListBox, replaced);
}
bool SaveComboBox(std::u16string_view path, Window combo, bool* replaced) {
  return SaveItems(path, combo, kComboBox, replaced);
}

// The first list decides the number of lines. With A, B in the first and X in the second, the
// lines are "A*X" and "B*"; surplus items of the second are not written.
bool SaveListPair(std::u16string_view path, Window first, Window second, bool* replaced) {
  std::u16string out;
  std::size_t secondCount = ItemCount(second, kListBox);
  for (std::size_t i = 0, n = ItemCount(first, kListBox); i < n; ++i) {
    out += Item(first, kListBox, i);
    out += u'*';
    if (i < secondCount) out += Item(second, kListBox, i);
    out += kLineEnd;
  }
  return WriteTextFile(path, out, replaced);
}

void LoadListPair(std::u16string_view path, Window first, Window second) {
  auto items = ReadItemFile(path);
  if (!items) return;
  const std::size_t chars = TotalChars(*items);
  // How the characters divide between the boxes is not yet known, so each reserves for the total.
  // Both must succeed before either gets an item.
  if (!Reserve(first, kListBox, items->size(), chars) || !Reserve(second, kListBox, items->size(), chars)) return;
  QuietBoxes quiet{first, second};
  LoadEvents events;
  for (const auto& item : *items) {
    std::u16string_view whole(item);
    std::size_t star = whole.find(u'*');
    // The split is at the first star: "A*B*C" gives "A" and "B*C". Without a star the whole line
    // goes to the first list and an empty item to the second, so both gain one item per line.
    std::u16string_view a = whole.substr(0, star);
    std::u16string_view b = star == std::u16string_view::npos ? std::u16string_view() : whole.substr(star + 1);
    events.Turn();
    AddItem(first, kListBox, a);
    AddItem(second, kListBox, b);
  }
}

}  // namespace corvix::local
