#include "aol/mailbox.h"

#include <algorithm>
#include <functional>
#include <optional>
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

// The item count the client reports, never more than Bounds().listItems: a
// list that reports an absurd count is read only that far.
std::int32_t CountOf(Window list) {
  LResult n = Send(list, LB_GETCOUNT, 0, 0);
  if (n <= 0) return 0;
  return static_cast<std::int32_t>(std::min<LResult>(n, std::max<std::int32_t>(Bounds().listItems, 0)));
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

std::u16string Progress(const MailSource& src, std::int32_t i, std::int32_t j) {
  std::u16string s(src.checking);
  s += text::Decimal(i);
  s += src.with;
  s += text::Decimal(j);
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
  for (std::int32_t i = 0; i < c && !QuitRequested(); ++i) {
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

// One column of item n (Column2 or Column3), the item read afresh.
std::u16string Column(const MailSource& src, std::int32_t n, std::u16string (*column)(std::u16string_view)) {
  std::u16string text;
  std::int32_t count = 0;
  if (!ReadItem(src, n, text, count)) return {};
  return column(text);
}

// Which item a removal click took out, as far as the list shows it.
enum class Went {
  Target,   // the target: its neighbours now stand side by side
  Other,    // another item: the target still stands where it stood, or one place up
  Unknown,  // the list changed otherwise (mail came or went meanwhile)
};

// What a removal step saw: whether it clicked (the selection was the
// target right before the button went down and again before it went up),
// the item count afterwards, which item went when the count dropped by one,
// and the text then at the target's position (none when the list ends
// before it).
struct Removal {
  bool clicked = false;
  std::int32_t count = 0;
  Went went = Went::Unknown;
  std::optional<std::u16string> now;
};

// A release of the button outside the icon, where it does not count as a
// click: client coordinates (-1, -1).
constexpr LParam kReleaseOutside = static_cast<LParam>(0xFFFFFFFFu);

// Item k's item data; none for a k outside the list or a list that did not
// answer.
std::optional<LResult> DataAt(Window list, std::int32_t k) {
  LResult d = 0;
  if (k < 0 || !TrySend(list, LB_GETITEMDATA, static_cast<WParam>(k), 0, &d) || d == -1 /* LB_ERR */)
    return std::nullopt;
  return d;
}

// Releases the removal icon's button outside the icon, where the press
// takes nothing out. A client that does not answer gets the release in its
// queue, behind the press it may still handle once it wakes.
void ReleaseOutside(Window icon) {
  if (!TrySend(icon, WM_LBUTTONUP, 0, kReleaseOutside)) Post(icon, WM_LBUTTONUP, 0, kReleaseOutside);
}

// Presses the removal icon's button and releases it on the icon only when
// `stillSelected` holds once the button is down: the user may select
// another mail while the client holds it. Otherwise, and whenever a press or
// release does not get through, the button is released outside the icon,
// so no press is left behind to complete later. True when it clicked.
bool ClickIfStillSelected(Window icon, const std::function<bool()>& stillSelected) {
  if (TrySend(icon, WM_LBUTTONDOWN, 0, 0) && stillSelected() && TrySend(icon, WM_LBUTTONUP, 0, 0)) return true;
  ReleaseOutside(icon);
  return false;
}

// An item as a removal step knows it again: its item data (the client's
// token for it) and its text. Where the item data do not tell the target
// from its neighbours (a client that keeps none), the texts do.
struct ItemKey {
  LResult data = 0;
  std::u16string text;
};

// Selects item i, as a user would, and clicks the removal icon only when the
// selection is the target: the selected index is i and its text `target`,
// looked at right before the button goes down and again before it goes up.
// The user may click another mail while the client holds the button down;
// then the button is released outside the icon, which takes nothing out,
// and the step reports no click. The client takes the item out and the one
// behind it moves up to i; `before` is the item count the caller read with
// the target. A client may take the item out a moment after the click
// rather than inside it, so the count is watched (within Bounds().listChange)
// until it changes. When it dropped by one, the neighbours the target had
// tell which item went. The caller judges the rest from the count and the
// text now at i: a click the client ignores must not make it examine the
// same item forever, and a list that changed meanwhile must be read again.
Removal RemovalStep(const MailSource& src, std::int32_t i, std::u16string_view target, std::int32_t before) {
  Removal r;
  const Found f = Find(src);
  Send(f.list, LB_SETCURSEL, static_cast<WParam>(i), 0);
  DoEvents();
  if (f.icon == 0 || Send(f.list, LB_GETCURSEL, 0, 0) != i || ItemText(f.list, i) != target) return r;
  auto dataAt = [&](std::int32_t k) { return DataAt(f.list, k); };
  const std::optional<LResult> self = dataAt(i);
  if (!self) return r;
  std::optional<ItemKey> prev, next;  // the target's neighbours
  if (i > 0) prev = ItemKey{dataAt(i - 1).value_or(-1), {}};
  if (i + 1 < before) next = ItemKey{dataAt(i + 1).value_or(-1), {}};
  const bool byData = (!prev || prev->data != *self) && (!next || next->data != *self) &&
                      (!prev || !next || prev->data != next->data);
  if (!byData) {
    if (prev) prev->text = ItemText(f.list, i - 1);
    if (next) next->text = ItemText(f.list, i + 1);
  }
  // Whether item k is the one of this item data (and text, where the data
  // do not tell the items apart).
  auto is = [&](std::int32_t k, LResult data, std::u16string_view text) {
    const std::optional<LResult> d = dataAt(k);
    return d && *d == data && (byData || ItemText(f.list, k) == text);
  };

  r.clicked = ClickIfStillSelected(f.icon, [&] {
    return Send(f.list, LB_GETCURSEL, 0, 0) == i && dataAt(i) == self && (byData || ItemText(f.list, i) == target);
  });
  if (!r.clicked) return r;
  DoEvents();
  r.count = CountOf(f.list);
  if (r.count == before)
    WaitUntil([&] { return (r.count = CountOf(f.list)) != before; }, Bounds().listChange);
  if (r.count == before - 1) {
    const bool prevStays = !prev || is(i - 1, prev->data, prev->text);
    const bool nextMovedUp = next ? is(i, next->data, next->text) : i >= r.count;
    if (prevStays && nextMovedUp) r.went = Went::Target;
    else if ((i > 0 && is(i - 1, *self, target)) || (i < r.count && is(i, *self, target))) r.went = Went::Other;
  }
  if (i < r.count) r.now = ItemText(f.list, i);
  return r;
}

// Selects item n and clicks the removal icon, as long as item n is still
// what is selected once the button is down.
void Remove(const MailSource& src, std::int32_t n) {
  Found f = Find(src);
  std::int32_t c = CountOf(f.list);
  if (n < 0 || n > c - 1) return;
  Send(f.list, LB_SETCURSEL, static_cast<WParam>(n), 0);
  const std::optional<LResult> item = DataAt(f.list, n);
  if (!item) return;
  ClickIfStillSelected(f.icon, [&] { return Send(f.list, LB_GETCURSEL, 0, 0) == n && DataAt(f.list, n) == item; });
}

// What MailRemoveMatching and MailKeepMatching do with the items whose
// column 2 matches the text.
enum class Matching { Removed, Kept };

// Removes the items whose column 2 matches `text` (ignoring case), or, when
// the matching ones are kept, those that do not, up to the first empty
// column 2. Each item is read right before the decision and again,
// selected, right before the click and before its release. The count that
// drops by one with the target's neighbours side by side shows the target
// went, and the item then at its position is examined next; when another
// mail went instead (the user clicked it as the button went up) the
// operation stops at once; a list that changed under the operation (mail
// came) is examined again from the top, where the items already kept are
// kept again. The steps are bounded: a list that keeps changing or
// refusing cannot hold the loop for ever.
void Thin(const MailSource& src, std::u16string_view text, Matching matching) {
  const bool keep = matching == Matching::Kept;
  const std::int32_t n = Count(src);
  if (n == 0) return;
  const std::u16string wanted = text::LowerText(text);
  const std::int64_t perPass = 2 * static_cast<std::int64_t>(n) + 2;
  std::int64_t limit = perPass;
  std::int32_t restarts = 0;
  const std::int32_t maxRestarts = 2 * n + 8;
  std::int32_t i = 0;
  std::optional<std::u16string> known;  // item i's text, read right after the last removal
  std::int32_t count = 0;
  for (std::int64_t steps = 0; steps < limit; ++steps) {
    DoEvents();
    if (QuitRequested()) return;
    std::u16string item;
    if (known) {
      item = std::move(*known);
      known.reset();
    } else if (!ReadItem(src, i, item, count)) {
      return;  // the end of the list
    }
    const std::u16string c = Column2(item);
    if (keep && c.empty()) return;
    if ((text::LowerText(c) == wanted) == keep) {
      ++i;
      continue;
    }
    Removal r = RemovalStep(src, i, item, count);
    if (r.went == Went::Other) return;  // the click took another mail: nothing more is removed
    if (r.clicked && r.went == Went::Target) {  // gone; the next item now stands at i
      count = r.count;
      known = std::move(r.now);
      if (!known) return;
      continue;
    }
    if (r.clicked && r.count == count && r.now == item) {  // refused: it stays, the next one is examined
      ++i;
      continue;
    }
    if (++restarts > maxRestarts) return;
    limit += perPass;
    i = 0;
  }
}

// One item of the copy of the list: its whole text (to recognise it when it
// is read again) and the two compared columns.
struct Item {
  std::u16string text, second, third;
  bool Same(const Item& o) const { return second == o.second && third == o.third; }
};

// Reads `count` items (already bounded by CountOf). Nothing is reserved for
// the count the client reports: the copy grows only by what was read.
std::vector<Item> ReadAll(Window list, std::int32_t count) {
  std::vector<Item> items;
  for (std::int32_t k = 0; k < count && !QuitRequested(); ++k) {
    if ((k & 15) == 15) DoEvents();  // a long list does not hold the system's windows
    std::u16string t = ItemText(list, k);
    std::u16string second = Column2(t), third = Column3(t);
    items.push_back({std::move(t), std::move(second), std::move(third)});
  }
  return items;
}

// The progress caption, set at most about 30 times a second: the window's
// caption is the system's own, and setting it on every comparison costs more
// than the comparison. The last text of each pass over the later items is
// always shown (Flush).
class ProgressCaption {
 public:
  ProgressCaption(const MailSource& src, Window window, bool on) : src_(src), window_(window), on_(on) {}
  void Show(std::int32_t i, std::int32_t j) {
    if (!on_) return;
    pending_ = true;
    pi_ = i, pj_ = j;
    // The clock is looked at every few comparisons only.
    if ((++calls_ & 15) != 1 && shownOnce_) return;
    const double now = Monotonic();
    if (shownOnce_ && now - last_ < kInterval) return;
    Put(now);
  }
  void Flush() {
    if (on_ && pending_) Put(Monotonic());
  }

 private:
  static constexpr double kInterval = 1.0 / 30;
  void Put(double now) {
    SetText(window_, Progress(src_, pi_, pj_));
    last_ = now;
    shownOnce_ = true;
    pending_ = false;
  }
  const MailSource& src_;
  Window window_;
  bool on_;
  bool pending_ = false, shownOnce_ = false;
  std::int32_t pi_ = 0, pj_ = 0;
  unsigned calls_ = 0;
  double last_ = 0;
};

// The whole list, read while it holds still: the count read before and
// after the items must agree, or a mail that came (or went) meanwhile could
// leave the copy holding one item twice or missing one. Read again when it
// did not, a bounded number of times; nothing when the list never held still.
std::vector<Item> ReadStable(const MailSource& src, std::int32_t& rereads, std::int32_t maxRereads) {
  for (;;) {
    const Window list = Find(src).list;
    const std::int32_t count = CountOf(list);
    std::vector<Item> items = ReadAll(list, count);
    if (static_cast<std::int32_t>(items.size()) == count && CountOf(list) == count) return items;
    if (++rereads > maxRereads || QuitRequested()) return {};
  }
}

// Removes every later item whose columns 2 and 3 equal an earlier one's.
// Each item is read once; the comparisons run on a copy of the list that is
// kept in step with the client's by taking out each removed item. A removal
// selects the item and clicks only when the selection is the item the copy
// holds there, before the button goes down and again before it goes up;
// the click counts as done when the client's count dropped by one and the
// item the copy holds behind it moved up. When another mail went instead
// (the user clicked it as the button went up) the remover stops at once.
// When the selection is not the item (mail came, the user selected another
// one, or the client changed the list meanwhile) the copy
// is read afresh and the pass goes on from the item being compared, wherever
// it now stands. When the outcome of a click is not that (a click ignored, or
// the list changed around it) the copy is read afresh and the pass goes on at
// the same position; an item is removed only while the copy shows an earlier
// one it repeats. The removal steps, their positions and order, and the
// progress captions are those of comparing the client's list item by item.
void RemoveDuplicates(const MailSource& src, Window window, bool showProgress) {
  Window list = Find(src).list;
  std::int32_t n = CountOf(list);
  if (n < src.minItemsForDuplicates) return;
  const std::u16string caption = GetText(window);
  // Re-reads of the whole list are bounded, for a client that keeps changing it.
  std::int32_t rereads = 0;
  const std::int32_t maxRereads = 2 * n + 8;
  std::vector<Item> items = ReadStable(src, rereads, maxRereads);
  n = std::max(n, static_cast<std::int32_t>(items.size()));
  auto at = [&](std::int32_t k) -> const Item* {
    return k >= 0 && k < static_cast<std::int32_t>(items.size()) ? &items[static_cast<std::size_t>(k)] : nullptr;
  };
  ProgressCaption progress(src, window, showProgress);
  // The copy read afresh; gives the position of item `a` (by its whole
  // text) in it, nearest to `near`, or -1. With Length::Grows, n becomes
  // the list's new length when that is longer (mail came meanwhile).
  enum class Length { Kept, Grows };
  auto reread = [&](const Item& a, std::int32_t near, Length length) {
    ++rereads;
    items = ReadStable(src, rereads, maxRereads);
    const auto size = static_cast<std::int32_t>(items.size());
    if (length == Length::Grows) n = std::max(n, size);
    for (std::int32_t d = 0; d < size; ++d) {
      for (std::int32_t k : {near - d, near + d})
        if (k >= 0 && k < size && items[static_cast<std::size_t>(k)].text == a.text) return k;
    }
    return -1;
  };
  // Whether the copy holds, before position j, an item that j repeats.
  auto repeatsEarlier = [&](std::int32_t i, std::int32_t j) {
    const Item& b = items[static_cast<std::size_t>(j)];
    if (at(i) != nullptr && i < j && items[static_cast<std::size_t>(i)].Same(b)) return true;
    return std::any_of(items.begin(), items.begin() + j, [&](const Item& e) { return e.Same(b); });
  };

  bool stopped = false;
  for (std::int32_t i = 0; i <= n - 2 && !stopped && !QuitRequested(); ++i) {
    DoEvents();
    const Item* ai = at(i);
    if (ai == nullptr || ai->second.empty()) break;
    const Item a = *ai;
    std::int32_t j = i + 1;
    while (j <= n - 1 && !QuitRequested()) {
      progress.Show(i, j);
      const Item* b = at(j);
      if (b == nullptr || !b->Same(a) || !repeatsEarlier(i, j)) {
        ++j;
        continue;
      }
      const std::int32_t count = static_cast<std::int32_t>(items.size());
      const Item* behind = at(j + 1);
      const Removal r = RemovalStep(src, j, b->text, count);
      if (!r.clicked) {
        // The selection was not the item the copy holds at j: the list
        // changed since it was read. The copy is read afresh and the pass
        // goes on where the compared item and position now stand; the item
        // at j is then compared afresh (and passed over when it is not a
        // duplicate).
        if (rereads >= maxRereads) break;
        const std::int32_t k = reread(a, i, Length::Grows);
        if (k < 0) {  // the item compared has gone: the one now at i is compared next
          --i;
          break;
        }
        j = std::max(j + (k - i), k + 1);
        i = k;
        continue;
      }
      if (r.went == Went::Other) {  // the click took another mail: nothing more is removed
        stopped = true;
        break;
      }
      if (r.went == Went::Target && (behind == nullptr ? !r.now : r.now == behind->text)) {
        items.erase(items.begin() + j);
        continue;
      }
      // The client changed the list around the click: read it afresh and go
      // on at the same position, as reading item by item would.
      if (rereads >= maxRereads) break;
      reread(a, i, Length::Kept);
      if (r.count >= count) ++j;  // the item did not leave the list: move on
    }
    progress.Flush();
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

std::u16string MailColumn2(std::int32_t n) { return Column(kPage1, n, Column2); }
std::u16string MailColumn3(std::int32_t n) { return Column(kPage1, n, Column3); }

void MailRemove(std::int32_t n) { Remove(kPage1, n); }
void MailRemoveMatching(std::u16string_view text) { Thin(kPage1, text, Matching::Removed); }
void MailKeepMatching(std::u16string_view text) { Thin(kPage1, text, Matching::Kept); }
void MailRemoveDuplicates(Window window, bool showProgress) { RemoveDuplicates(kPage1, window, showProgress); }

std::int32_t SavedMailCount() { return Count(kSaved); }
void SavedMailOpen(std::int32_t n) { Open(kSaved, n); }
void SavedMailRemove(std::int32_t n) { Remove(kSaved, n); }
void SavedMailList(Window listBox) { List(kSaved, listBox); }
std::u16string SavedMailColumn2(std::int32_t n) { return Column(kSaved, n, Column2); }
std::u16string SavedMailColumn3(std::int32_t n) { return Column(kSaved, n, Column3); }
void SavedMailRemoveDuplicates(Window window, bool showProgress) {
  RemoveDuplicates(kSaved, window, showProgress);
}

}  // namespace corvix::aol
