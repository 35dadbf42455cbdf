#include "aol/mailbox.h"

#include <string>
#include <utility>
#include <vector>

#include "aol/core.h"
#include "platform/messages.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {

// One mail list of the client: the window that holds it and its removal icon.
// The tabbed mailbox's pages and the saved mail window differ only in these.
struct MailSource {
  Window (*owner)();
  int page;         // the mailbox's k-th _AOL_TabPage holds the list; 0: the owner itself
  int removeIcon;   // the owner's k-th _AOL_Icon takes the selected item out
  std::int32_t minItemsForDuplicates;  // fewer items: the remover returns at once
  std::u16string_view checking, with;  // progress caption: checking + i + with + j
};

Window SavedMailWindow() { return FindChildWindow(u"Incoming/Saved Mail"); }

constexpr MailSource kPage1{FindMailbox, 1, 7, 1, u"Now checking #", u" for match with #"};
constexpr MailSource kPage2{FindMailbox, 2, 7, 1, u"Now checking #", u" for match with #"};
constexpr MailSource kPage3{FindMailbox, 3, 7, 1, u"Now checking #", u" for match with #"};
constexpr MailSource kSaved{SavedMailWindow, 0, 4, 2, u"Checking #", u" with #"};

Window ListOf(const MailSource& src, Window owner) {
  if (src.page == 0) return FirstChild(owner, cls::Tree);
  return FirstChild(NthChild(FirstChild(owner, cls::TabControl), cls::TabPage, src.page), cls::Tree);
}

// The list and the removal icon, found afresh.
struct Found {
  Window list = 0, icon = 0;
};
Found Find(const MailSource& src) {
  Window owner = src.owner();
  if (owner == 0) return {};
  return {ListOf(src, owner), NthChild(owner, cls::Icon, src.removeIcon)};
}

std::int32_t CountOf(Window list) {
  LResult n = Send(list, LB_GETCOUNT, 0, 0);
  return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

std::u16string ItemText(Window list, std::int32_t n) {
  return ReadListItem(list, static_cast<WParam>(n), LB_GETTEXTLEN, LB_GETTEXT);
}

// Column 2: the second tab-separated field (empty without a tab).
std::u16string Column2(std::u16string_view item) {
  std::size_t t1 = item.find(u'\t');
  if (t1 == std::u16string_view::npos) return {};
  std::size_t t2 = item.find(u'\t', t1 + 1);
  return std::u16string(item.substr(t1 + 1, t2 == std::u16string_view::npos ? item.npos : t2 - t1 - 1));
}

// Column 3: after the second tab; the whole text with fewer than two tabs.
std::u16string Column3(std::u16string_view item) {
  std::size_t t1 = item.find(u'\t');
  std::size_t t2 = t1 == std::u16string_view::npos ? t1 : item.find(u'\t', t1 + 1);
  if (t2 == std::u16string_view::npos) return std::u16string(item);
  return std::u16string(item.substr(t2 + 1));
}

std::u16string Decimal(std::int32_t v) {
  std::string d = std::to_string(v);
  return std::u16string(d.begin(), d.end());
}

std::u16string Progress(const MailSource& src, std::int32_t i, std::int32_t j) {
  std::u16string s(src.checking);
  s += Decimal(i);
  s += src.with;
  s += Decimal(j);
  return s;
}

std::int32_t Count(const MailSource& src) { return CountOf(Find(src).list); }

void Open(const MailSource& src, std::int32_t n) {
  Window list = Find(src).list;
  std::int32_t c = CountOf(list);
  if (n < 0 || n > c - 1) return;
  Send(list, LB_SETCURSEL, static_cast<WParam>(n), 0);
  Post(list, WM_KEYDOWN, VK_RETURN, 0);
  Post(list, WM_KEYUP, VK_RETURN, 0);
}

void List(const MailSource& src, Window listBox) {
  Window list = Find(src).list;
  std::int32_t c = CountOf(list);
  for (std::int32_t i = 0; i < c; ++i) {
    DoEvents();
    SendText(listBox, LB_ADDSTRING, 0, Column3(ItemText(list, i)));
  }
}

// Item n's text, read with the list found afresh; `count` is the list's
// item count then. False when n is outside the list.
bool ReadItem(const MailSource& src, std::int32_t n, std::u16string& text, std::int32_t& count) {
  Window list = Find(src).list;
  count = CountOf(list);
  if (count == 0 || n < 0 || n > count - 1) return false;
  text = ItemText(list, n);
  return true;
}

std::u16string Column(const MailSource& src, std::int32_t n, bool third) {
  std::u16string text;
  std::int32_t count = 0;
  if (!ReadItem(src, n, text, count)) return {};
  return third ? Column3(text) : Column2(text);
}

void Remove(const MailSource& src, std::int32_t n) {
  Found f = Find(src);
  std::int32_t c = CountOf(f.list);
  if (n < 0 || n > c - 1) return;
  Send(f.list, LB_SETCURSEL, static_cast<WParam>(n), 0);
  ClickIcon(f.icon);
}

// Selects item i and clicks the removal icon, as a user would; the client
// takes the item out and the one behind it moves up to i. Gives the item
// count afterwards, so the caller can tell whether the list shrank: a click
// the client ignores must not make the caller examine the same item forever.
std::int32_t RemovalStep(const MailSource& src, std::int32_t i) {
  Found f = Find(src);
  Send(f.list, LB_SETCURSEL, static_cast<WParam>(i), 0);
  DoEvents();
  ClickIcon(f.icon);
  DoEvents();
  return CountOf(Find(src).list);
}

// Removes the items whose column 2 matches `text` (ignoring case), or, with
// `keep`, those that do not, up to the first empty column 2.
void Thin(const MailSource& src, std::u16string_view text, bool keep) {
  const std::int32_t n = Count(src);
  if (n == 0) return;
  const std::u16string wanted = text::LowerText(text);
  std::int32_t i = 0;
  while (i <= n - 1) {
    std::u16string item;
    std::int32_t before = 0;
    if (!ReadItem(src, i, item, before)) {
      // Beyond the end of the shrunken list: there is no item to remove.
      if (keep) return;
      ++i;
      continue;
    }
    const std::u16string c = Column2(item);
    if (keep && c.empty()) return;
    const bool same = text::LowerText(c) == wanted;
    if (same != keep && RemovalStep(src, i) < before) continue;  // the next item now stands at i
    ++i;
  }
}

struct Columns {
  std::u16string second, third;
  bool operator==(const Columns&) const = default;
};

std::vector<Columns> ReadAll(Window list, std::int32_t count) {
  std::vector<Columns> items;
  items.reserve(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    std::u16string t = ItemText(list, k);
    items.push_back({Column2(t), Column3(t)});
  }
  return items;
}

// Removes every later item whose columns 2 and 3 equal an earlier one's.
// Each item is read once; the comparisons run on a copy of the list that is
// kept in step with the client's by taking out each removed item. After
// every removal the client's count must have dropped by one; when it did not
// (a click ignored, or the client changed the list meanwhile) the copy is
// read afresh. The removal steps, their positions and order, and the
// progress captions are those of comparing the client's list item by item.
void RemoveDuplicates(const MailSource& src, Window window, bool showProgress) {
  Window list = Find(src).list;
  const std::int32_t n = CountOf(list);
  if (n < src.minItemsForDuplicates) return;
  const std::u16string caption = GetText(window);
  std::vector<Columns> items = ReadAll(list, n);
  auto at = [&](std::int32_t k) {
    return k < static_cast<std::int32_t>(items.size()) ? items[static_cast<std::size_t>(k)] : Columns{};
  };

  for (std::int32_t i = 0; i <= n - 2; ++i) {
    DoEvents();
    const Columns a = at(i);
    if (a.second.empty()) break;
    std::int32_t j = i + 1;
    while (j <= n - 1) {
      if (showProgress) SetText(window, Progress(src, i, j));
      if (at(j) != a) {
        ++j;
        continue;
      }
      const auto before = static_cast<std::int32_t>(items.size());
      const std::int32_t after = RemovalStep(src, j);
      if (after == before - 1) {
        items.erase(items.begin() + j);
        continue;
      }
      items = ReadAll(Find(src).list, after);
      if (after >= before) ++j;  // the item did not leave the list: move on
    }
  }
  SetText(window, caption);
}

}  // namespace

Window FindMailbox() {
  return FindChildWhere([](Window w) { return FirstChild(FirstChild(w, cls::TabControl), cls::TabPage) != 0; });
}

std::int32_t MailCount1() { return Count(kPage1); }
std::int32_t MailCount2() { return Count(kPage2); }
std::int32_t MailCount3() { return Count(kPage3); }

void MailOpen1(std::int32_t n) { Open(kPage1, n); }
void MailOpen2(std::int32_t n) { Open(kPage2, n); }
void MailOpen3(std::int32_t n) { Open(kPage3, n); }

void MailList1(Window listBox) { List(kPage1, listBox); }
void MailList2(Window listBox) { List(kPage2, listBox); }
void MailList3(Window listBox) { List(kPage3, listBox); }

std::u16string MailColumn2(std::int32_t n) { return Column(kPage1, n, false); }
std::u16string MailColumn3(std::int32_t n) { return Column(kPage1, n, true); }

void MailRemove(std::int32_t n) { Remove(kPage1, n); }
void MailRemoveMatching(std::u16string_view text) { Thin(kPage1, text, false); }
void MailKeepMatching(std::u16string_view text) { Thin(kPage1, text, true); }
void MailRemoveDuplicates(Window window, bool showProgress) { RemoveDuplicates(kPage1, window, showProgress); }

std::int32_t SavedMailCount() { return Count(kSaved); }
void SavedMailOpen(std::int32_t n) { Open(kSaved, n); }
void SavedMailRemove(std::int32_t n) { Remove(kSaved, n); }
void SavedMailList(Window listBox) { List(kSaved, listBox); }
std::u16string SavedMailColumn2(std::int32_t n) { return Column(kSaved, n, false); }
std::u16string SavedMailColumn3(std::int32_t n) { return Column(kSaved, n, true); }
void SavedMailRemoveDuplicates(Window window, bool showProgress) {
  RemoveDuplicates(kSaved, window, showProgress);
}

}  // namespace corvix::aol
