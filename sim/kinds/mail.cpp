// The client's mail: the tabbed mailbox, "Incoming/Saved Mail", the reading
// window and the writing windows ("Write Mail" from toolbar icon 2, and the
// forward window from a reading window's 7th icon).
//
// Window entries:
//   {"kind": "mailbox", "caption": "Online Mailbox", "pages": [[item...], [...], [...]]}
//   {"kind": "savedmail", "items": [item...]}
//   {"kind": "mailread", "from", "subject", "text"}
//   {"kind": "mailwrite", "to", "copy", "subject", "text"}: a "Write Mail" window
// An item is its text ("date\tsender\tsubject") or {"text",
//   "refuse": true (the removal icon leaves it in the list),
//   "grow": text (right after answering the first LB_GETTEXTLEN that another
//     program asks for it, the item's text becomes this),
//   "onRemove": {"insert": [{"at", "text"}], "remove": [index...]} (when the
//     item is removed the client also changes the list, as when new mail comes)}.
// The mailbox's 7th _AOL_Icon removes the selected item of page 1, the saved
// mail window's 4th removes its selected item; Enter on a list opens a
// reading window for the selected item (from column 2, subject column 3).
//
// Scenario entry "mail": {"known": [screen names that can receive mail],
//   "reason": the "Error" line's reason, "ignoreSend": false (send icons do
//   nothing), "sendOnClick": 1 (the click of a writing window that sends),
//   "noWrite": false (toolbar icon 2 opens nothing), "incomplete": false
//   ("Write Mail" opens without its 14th icon), "writeDelayMs": 0 (writing
//   windows open this much later),
//   "userFails": [names] (right behind each "Error" window of a send, another
//   comes listing these: a mail of the user's failing at that moment),
//   "forwardPrefix": "Fwd: ", "listCanonical": false (the "Error" window lists
//   names in lower case without blanks, as the client knows them),
//   "removeDelayMs": 0 (a removal icon takes the item chosen at the click out
//   this much later), "holdMs": 0 (a removal icon's button-down from another
//   program is answered this much later, as a client holding the button),
//   "userSelects": {"text", "at": "down" | "up", "times": 1} (the user clicks
//   the mail of that text while a removal icon's button is held: halfway
//   through the hold, or right before the button's release is handled; the
//   first `times` presses; event "mail.user.select" {list, index, text}),
//   "arrive": [{"list": "page1", "at": 0, "text",
//   "afterReads": k (once other programs read k item texts of that list),
//   "beforeRequest": k (right before the mailbox handles the k-th request
//   other programs sent its lists and icons, as "mail.counts" counts them; a
//   mail due at an item's text request comes before the next request) or
//   "afterMs": t (t after setup)}] (mail that comes mid-run; the selection
//   follows its item, as a list box's does; event
//   "mail.arrived" {list, at, text})}.
// Sending: recipients are the 1st _AOL_Edit's names separated by commas.
// When any is unknown ("*" always is) the "Error" window lists them and the
// mail stays unsent; otherwise the mail is sent and the window closes.
// Closing a writing window that holds an unsent mail asks in an "America
// Online" box with "&Yes"/"&No" whether to keep it.
//
// Commands: "mail.lists" -> {"pages": [[texts], [texts], [texts]], "saved": [texts]};
//   "mail.counts" {"reset"} -> {"received": list and icon requests of the
//   mailbox that other programs sent (the list's, page 1 to 3, and its icons'),
//   "messages": the messages they became (Wine asks an item's length itself)};
//   "mail.insert" {"list": "page1" | "page2" | "page3" | "saved", "at", "text"};
//   "mail.remove" {"list", "at"}; "mail.set" {"list", "items": [item...]} (the
//   list's items replaced, mail yet to arrive forgotten); "mail.arrive" {"list", "at", "text", "afterReads"
//   or "beforeRequest": k} (as the scenario's, k counted from now).
// Events: "mail.removed" {list, index, text}, "mail.refused" {list, index},
//   "mail.grown" {list, index}, "mail.read" {from, subject}, "mail.write"
//   {forward}, "mail.sent" {to, copy, subject, text, forward}, "mail.failed"
//   {unknown}, "mail.ignored", "mail.click" {press}, "mail.kept", "mail.discarded".
#include <algorithm>
#include <map>
#include <set>

#include "sim/kind.h"
#include "sim/kinds/error.h"

namespace corvix::sim {
namespace {

// A screen name as the client compares it: no blanks, any letter case.
std::u16string Canon(std::u16string s) {
  s.erase(std::remove(s.begin(), s.end(), u' '), s.end());
  return Lower(s);
}

struct ItemInfo {
  bool refuse = false;
  std::u16string grow;
  json onRemove;
};

struct Writer {
  bool forward = false;
  bool sent = false;
  bool asking = false;  // the keep-it box is open
  int clicks = 0;
};

struct MailState {
  std::set<std::u16string> known;  // canonical names
  std::u16string reason = u"Not a known member";
  bool ignoreSend = false, noWrite = false, incomplete = false, listCanonical = false;
  int sendOnClick = 1, writeDelayMs = 0;
  int removeDelayMs = 0;  // a removal takes the item out this long after the click
  int holdMs = 0;         // a removal icon's button-down is held this long
  // The user's click on a mail while a removal icon's button is held:
  // halfway through the hold, or right before the button's release is handled.
  struct UserSelect {
    std::u16string text;
    bool atUp = false;
    int times = 1;
  } userSelect;
  // Mail that comes while a program works the lists: after that many item
  // texts another program read from the list, or that long after setup.
  struct Arrival {
    std::string list;
    int at = 0, afterReads = -1;
    std::u16string text;
    long long beforeRequest = -1;  // > 0: right before the mailbox handles that request
  };
  std::vector<Arrival> arrivals;
  std::map<std::string, int> reads;  // LB_GETTEXT other programs sent, per list
  std::vector<std::u16string> userFails;
  std::u16string forwardPrefix = u"Fwd: ";
  std::map<std::string, HWND> lists;  // "page1".."page3", "saved"
  std::map<LPARAM, ItemInfo> items;   // by item data
  LPARAM nextItem = 1;
  std::map<HWND, Writer> writers;
  // Messages other programs sent the mailbox's lists and icons.
  int busy = 0;  // > 0 while the kind itself works on them
  long long received = 0;
  long long messages = 0;  // the same, each message as the list got it
  long long requests = 0;  // as received, never reset: where mail arrives
  UINT lastMsg = 0;
  WPARAM lastW = 0;
};
MailState mailState;

struct Busy {
  Busy() { ++mailState.busy; }
  ~Busy() { --mailState.busy; }
};

// Counts a list or icon message that another program sent. Wine asks the
// list for an item's length twice more by itself (in this process) before
// it hands over an LB_GETTEXT from another program: a run of equal length
// requests counts as one.
void ArriveNow(const std::string& list, const MailState::Arrival& a);

// Mail due before the k-th request (as `requests` counts them) comes right
// before that request is handled. An item's text request is not split from
// the length requests Wine makes for it: mail due there comes before the next.
void ArriveAtRequest(UINT m) {
  if (m == LB_GETTEXT) return;
  for (auto& a : mailState.arrivals)
    if (a.beforeRequest > 0 && a.beforeRequest <= mailState.requests) {
      a.beforeRequest = -1;
      ArriveNow(a.list, a);
    }
}

void CountReceived(UINT m, WPARAM w) {
  static const UINT kDriving[] = {LB_GETCOUNT,  LB_GETCURSEL,   LB_GETTEXTLEN, LB_GETTEXT,
                                  LB_SETCURSEL, LB_GETITEMDATA, WM_LBUTTONDOWN, WM_LBUTTONUP};
  if (mailState.busy > 0 || std::find(std::begin(kDriving), std::end(kDriving), m) == std::end(kDriving)) return;
  ++mailState.messages;  // Wine's own length requests, in this process, too
  if (!InSendMessage()) return;
  if (m == LB_GETTEXTLEN && mailState.lastMsg == LB_GETTEXTLEN && mailState.lastW == w) return;
  mailState.lastMsg = m;
  mailState.lastW = w;
  ++mailState.received;
  ++mailState.requests;
  ArriveAtRequest(m);
}

std::u16string MailItemText(HWND list, int i) {
  LRESULT n = SendMessageW(list, LB_GETTEXTLEN, i, 0);
  if (n < 0) return {};
  std::u16string t(static_cast<std::size_t>(n) + 1, u'\0');
  LRESULT got = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<std::size_t>(std::max<LRESULT>(got, 0)));
  return t;
}

std::string ListName(HWND list) {
  for (const auto& [name, h] : mailState.lists)
    if (h == list) return name;
  return {};
}

void Insert(HWND list, int at, const std::u16string& text, ItemInfo info = {}) {
  LPARAM id = mailState.nextItem++;
  mailState.items[id] = std::move(info);
  int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  if (at < 0 || at > count) at = count;
  int pos = static_cast<int>(SendMessageW(list, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(W(text))));
  if (pos >= 0) SendMessageW(list, LB_SETITEMDATA, pos, id);
}

void AddItem(HWND list, const json& item) {
  if (item.is_string()) {
    Insert(list, -1, U16(item));
    return;
  }
  ItemInfo info;
  info.refuse = item.value("refuse", false);
  info.grow = U16(item.value("grow", json()));
  info.onRemove = item.value("onRemove", json::object());
  Insert(list, -1, U16(item.value("text", json())), std::move(info));
}

// A scenario's items, drawn once at the end (long lists set up quickly).
void AddItems(HWND list, const json& items) {
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (const auto& item : items) AddItem(list, item);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

ItemInfo* InfoAt(HWND list, int i) {
  auto it = mailState.items.find(static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, i, 0)));
  return it == mailState.items.end() ? nullptr : &it->second;
}

// Mail arriving for `list` once `reads` item texts were read from it (or,
// with reads -2, from a timer). After a read it comes right before the next
// request another program makes of the list (not inside the read), so the
// program has the old list in hand when the list changes.
void ArriveNow(const std::string& list, const MailState::Arrival& a) {
  auto it = mailState.lists.find(list);
  if (it == mailState.lists.end() || !IsWindow(it->second)) return;
  Busy busy;
  Insert(it->second, a.at, a.text, ItemInfo{});
  Core::Get().Event("mail.arrived", {{"list", list}, {"at", a.at}, {"text", U8(a.text)}});
}
void ArrivePending(const std::string& list) {
  for (auto& a : mailState.arrivals)
    if (a.list == list && a.afterReads == -3) {
      a.afterReads = -1;
      ArriveNow(list, a);
    }
}
void Arrive(const std::string& list, int reads) {
  for (auto& a : mailState.arrivals) {
    if (a.list != list || a.afterReads != reads) continue;
    if (reads == -2) {
      a.afterReads = -1;
      ArriveNow(list, a);
    } else {
      a.afterReads = -3;  // due before the next request
    }
  }
}

// The list's behaviour beyond a list box's: an item may grow right after its
// length was asked for by another program.
void WatchList(Core&, HWND list, const std::string& name) {
  mailState.lists[name] = list;
  Core::Get().On(list).onMessage = [list, name](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    CountReceived(m, w);
    if (InSendMessage() && mailState.busy == 0) {
      ArrivePending(name);  // mail due since the last read comes before this request
      if (m == LB_GETTEXT) Arrive(name, ++mailState.reads[name]);
    }
    if (m != LB_GETTEXTLEN || !InSendMessage() || mailState.busy > 0) return std::nullopt;
    Busy busy;  // the kind's own requests are not counted
    ItemInfo* info = InfoAt(list, static_cast<int>(w));
    if (!info || info->grow.empty()) return std::nullopt;
    const std::u16string grown = std::move(info->grow);
    info->grow.clear();
    const LPARAM id = static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, w, 0));
    const LRESULT before = static_cast<LRESULT>(MailItemText(list, static_cast<int>(w)).size());
    SendMessageW(list, LB_DELETESTRING, w, 0);
    SendMessageW(list, LB_INSERTSTRING, w, reinterpret_cast<LPARAM>(W(grown)));
    SendMessageW(list, LB_SETITEMDATA, w, id);
    Core::Get().Event("mail.grown", {{"list", ListName(list)}, {"index", static_cast<int>(w)}});
    return before;  // the length as it was when asked
  };
}

// The removal icon: the selected item leaves the list (unless it refuses);
// after the kind's reaction delay and removeDelayMs, if any, the item chosen
// at the click goes, wherever it stands by then.
void RemoveItem(Core& core, HWND list, LPARAM id);
void RemoveSelected(Core& core, HWND list) {
  Busy busy;
  const int sel = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  if (sel < 0) return;
  const LPARAM id = static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, sel, 0));
  core.React("mail", [&core, list, id] { RemoveItem(core, list, id); }, mailState.removeDelayMs);
}

void RemoveItem(Core& core, HWND list, LPARAM id) {
  if (!IsWindow(list)) return;
  Busy busy;
  int sel = -1;
  for (int i = 0, n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n && sel < 0; ++i)
    if (static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, i, 0)) == id) sel = i;
  if (sel < 0) return;
  ItemInfo* info = InfoAt(list, sel);
  if (info && info->refuse) {
    core.Event("mail.refused", {{"list", ListName(list)}, {"index", sel}});
    return;
  }
  const json onRemove = info ? info->onRemove : json::object();
  const std::u16string text = MailItemText(list, sel);
  mailState.items.erase(static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, sel, 0)));
  SendMessageW(list, LB_DELETESTRING, sel, 0);
  core.Event("mail.removed", {{"list", ListName(list)}, {"index", sel}, {"text", U8(text)}});
  if (!onRemove.is_object()) return;
  for (const auto& ins : onRemove.value("insert", json::array()))
    Insert(list, ins.value("at", -1), U16(ins.value("text", json())));
  for (const auto& at : onRemove.value("remove", json::array())) {
    int i = at.get<int>();
    mailState.items.erase(static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, i, 0)));
    SendMessageW(list, LB_DELETESTRING, i, 0);
  }
}

// The user clicks the mail whose text is userSelect.text: it becomes the
// list's selection.
void UserSelects(HWND list) {
  auto& u = mailState.userSelect;
  if (u.times <= 0 || u.text.empty() || !IsWindow(list)) return;
  Busy busy;
  for (int i = 0, n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
    if (MailItemText(list, i) != u.text) continue;
    --u.times;
    SendMessageW(list, LB_SETCURSEL, i, 0);
    Core::Get().Event("mail.user.select", {{"list", ListName(list)}, {"index", i}, {"text", U8(u.text)}});
    return;
  }
}

// A removal icon's button as the client holds it: a button-down from
// another program is answered holdMs later, the user's click on a mail
// coming halfway through (or right before the button's release).
void HoldButton(HWND list, UINT m) {
  if (mailState.busy > 0) return;
  if (m == WM_LBUTTONDOWN) {
    const int half = mailState.holdMs / 2;
    if (half > 0) Sleep(static_cast<DWORD>(half));
    if (!mailState.userSelect.atUp) UserSelects(list);
    if (mailState.holdMs > half) Sleep(static_cast<DWORD>(mailState.holdMs - half));
  } else if (m == WM_LBUTTONUP && mailState.userSelect.atUp) {
    UserSelects(list);
  }
}

std::u16string Field(const std::u16string& text, int k) {  // k-th tab-separated field, from 1
  std::size_t start = 0;
  for (int i = 1; i < k; ++i) {
    start = text.find(u'\t', start);
    if (start == std::u16string::npos) return {};
    ++start;
  }
  std::size_t end = text.find(u'\t', start);
  return text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

HWND OpenWriter(Core& core, bool forward, const std::u16string& caption, const std::u16string& to,
                const std::u16string& copy, const std::u16string& subject, const std::u16string& text);

HWND OpenReader(Core& core, const std::u16string& from, const std::u16string& subject, const std::u16string& text) {
  std::vector<ChildSpec> children{ChildSpec(u"_AOL_Static", u"From: " + from),
                                  ChildSpec(u"_AOL_Static", u"Subject: " + subject), ChildSpec(u"RICHCNTL", text)};
  static const char16_t* names[] = {u"Prev", u"Next", u"Keep As New", u"Delete", u"Reply", u"Reply All",
                                    u"Forward", u"Print"};
  for (const auto* n : names) children.emplace_back(u"_AOL_Icon", n);
  HWND w = core.CreateChild(subject, children, 420, 260);
  core.On(w).onClick = [&core, subject](HWND icon) {
    if (Core::IndexOf(icon) != 7) return;
    auto open = [&core, subject] {
      OpenWriter(core, true, mailState.forwardPrefix + subject, {}, {}, mailState.forwardPrefix + subject, {});
    };
    core.React("mail", open, mailState.writeDelayMs);
  };
  core.Event("mail.read", {{"from", U8(from)}, {"subject", U8(subject)}});
  return w;
}

void OpenSelected(Core& core, HWND list) {
  Busy busy;
  const int sel = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  if (sel < 0) return;
  const std::u16string t = MailItemText(list, sel);
  OpenReader(core, Field(t, 2), Field(t, 3), u"(mail " + U16(std::to_string(sel)) + u")");
}

std::vector<std::u16string> Names(const std::u16string& field) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = field.find(u',', start);
    std::u16string n = Trim(field.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    if (!n.empty()) out.push_back(n);
    if (comma == std::u16string::npos) return out;
    start = comma + 1;
  }
}

json Json(const std::vector<std::u16string>& v) {
  json a = json::array();
  for (const auto& s : v) a.push_back(U8(s));
  return a;
}

void SendFrom(Core& core, HWND w) {
  Writer& wr = mailState.writers[w];
  if (mailState.ignoreSend) {
    core.Event("mail.ignored");
    return;
  }
  ++wr.clicks;
  if (wr.clicks < mailState.sendOnClick) {
    core.Event("mail.click", {{"press", wr.clicks}});
    return;
  }
  const auto to = Names(TextOf(Core::NthChild(w, u"_AOL_Edit", 1)));
  const auto copy = Names(TextOf(Core::NthChild(w, u"_AOL_Edit", 2)));
  std::vector<std::u16string> unknown;
  for (const auto* list : {&to, &copy})
    for (const auto& n : *list)
      if (n == u"*" || !mailState.known.count(Canon(n))) unknown.push_back(n);
  if (!unknown.empty()) {
    std::vector<std::u16string> lines;
    for (const auto& n : unknown) lines.push_back(ErrorEntry(mailState.listCanonical ? Canon(n) : n, mailState.reason));
    core.Event("mail.failed", {{"unknown", Json(unknown)}});
    OpenErrorWindow(core, lines);
    if (!mailState.userFails.empty()) {
      std::vector<std::u16string> theirs;
      for (const auto& n : mailState.userFails) theirs.push_back(ErrorEntry(n, mailState.reason));
      OpenErrorWindow(core, theirs);
    }
    return;
  }
  wr.sent = true;
  core.Event("mail.sent", {{"to", Json(to)},
                           {"copy", Json(copy)},
                           {"subject", U8(TextOf(Core::NthChild(w, u"_AOL_Edit", 3)))},
                           {"text", U8(TextOf(Core::NthChild(w, u"RICHCNTL", 1)))},
                           {"forward", wr.forward}});
  core.Close(w);
}

bool HoldsMail(HWND w) {
  for (int k = 1; k <= 3; ++k)
    if (!TextOf(Core::NthChild(w, u"_AOL_Edit", k)).empty()) return true;
  return !TextOf(Core::NthChild(w, u"RICHCNTL", 1)).empty();
}

HWND OpenWriter(Core& core, bool forward, const std::u16string& caption, const std::u16string& to,
                const std::u16string& copy, const std::u16string& subject, const std::u16string& text) {
  std::vector<ChildSpec> children{ChildSpec(u"_AOL_Edit", to), ChildSpec(u"_AOL_Edit", copy),
                                  ChildSpec(u"_AOL_Edit", subject), ChildSpec(u"_AOL_Combobox"),
                                  ChildSpec(u"_AOL_FontCombo"), ChildSpec(u"RICHCNTL", text)};
  const int icons = !forward && mailState.incomplete ? 13 : 14;
  for (int i = 1; i <= icons; ++i)
    children.emplace_back(u"_AOL_Icon", i == 14 ? u"Send Now" : i == 12 ? u"Send" : u"");
  children.emplace_back(u"_AOL_Static", u"Send Now");
  HWND w = core.CreateChild(caption, children, 460, 320);
  mailState.writers[w] = Writer{forward};
  core.On(w).onClick = [&core, w, forward](HWND icon) {
    if (Core::IndexOf(icon) == (forward ? 12 : 14))
      core.React("mail", [&core, w] {
        if (IsWindow(w) && mailState.writers.count(w)) SendFrom(core, w);
      });
  };
  core.On(w).onClose = [&core, w](HWND) {
    Writer& wr = mailState.writers[w];
    if (wr.sent || !HoldsMail(w)) return true;
    if (wr.asking) return false;
    wr.asking = true;
    BoxSpec box;
    box.text = u"This mail has not been sent. Do you want to keep it?";
    box.yesNo = true;
    box.onAnswer = [&core, w](const std::u16string& answer) {
      if (!IsWindow(w)) return;
      core.Event(answer == u"Yes" ? "mail.kept" : "mail.discarded");
      core.Close(w);
    };
    core.ShowBox(box);
    return false;
  };
  core.On(w).onDestroy = [w](HWND) { mailState.writers.erase(w); };
  core.Event("mail.write", {{"forward", forward}});
  return w;
}

void OpenWriteMail(Core& core) {
  if (mailState.noWrite) return;
  auto open = [&core] { OpenWriter(core, false, u"Write Mail", {}, {}, {}, {}); };
  core.React("mail", open, mailState.writeDelayMs);
}

HWND ListByName(const json& r) {
  auto it = mailState.lists.find(r.value("list", "page1"));
  if (it == mailState.lists.end() || !IsWindow(it->second)) throw std::runtime_error("no such mail list");
  return it->second;
}

json Items(HWND list) {
  json a = json::array();
  if (!list || !IsWindow(list)) return a;
  int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) a.push_back(U8(MailItemText(list, i)));
  return a;
}

void Mailbox(Core& core, const json& e) {
  std::vector<ChildSpec> children;
  static const char16_t* names[] = {u"Read", u"Write", u"Reply", u"Forward", u"Keep As New", u"Status",
                                    u"Delete", u"Help"};
  for (const auto* n : names) children.emplace_back(u"_AOL_Icon", n);
  HWND box = core.CreateChild(U16(e.value("caption", json("Online Mailbox"))), children, 520, 360);
  ChildSpec tabs(u"_AOL_TabControl");
  tabs.w = 480, tabs.h = 240;
  HWND control = core.AddChild(box, tabs);
  const json pages = e.value("pages", json::array());
  static const char16_t* titles[] = {u"New Mail", u"Old Mail", u"Sent Mail"};
  for (int k = 0; k < 3; ++k) {
    ChildSpec page(u"_AOL_TabPage", titles[k]);
    page.w = 150, page.h = 220;
    HWND p = core.AddChild(control, page);
    ChildSpec tree(u"_AOL_Tree");
    tree.w = 140, tree.h = 200;
    HWND list = core.AddChild(p, tree);
    WatchList(core, list, "page" + std::to_string(k + 1));
    if (k < static_cast<int>(pages.size())) AddItems(list, pages[k]);
    core.On(list).onEnter = [&core, list](HWND) { OpenSelected(core, list); };
  }
  core.On(box).onClick = [&core](HWND icon) {
    if (Core::IndexOf(icon) == 7) RemoveSelected(core, mailState.lists["page1"]);
  };
  for (int k = 1; k <= 8; ++k)
    core.On(Core::NthChild(box, u"_AOL_Icon", k)).onMessage = [k](HWND, UINT m, WPARAM w, LPARAM) {
      CountReceived(m, w);
      if (k == 7) HoldButton(mailState.lists["page1"], m);
      return std::optional<LRESULT>();
    };
}

void SavedMail(Core& core, const json& e) {
  std::vector<ChildSpec> children;
  ChildSpec tree(u"_AOL_Tree");
  tree.w = 380, tree.h = 180;
  children.push_back(tree);
  static const char16_t* names[] = {u"Read", u"Forward", u"Reply", u"Delete", u"Help"};
  for (const auto* n : names) children.emplace_back(u"_AOL_Icon", n);
  HWND w = core.CreateChild(u"Incoming/Saved Mail", children, 420, 300);
  HWND list = Core::NthChild(w, u"_AOL_Tree", 1);
  WatchList(core, list, "saved");
  AddItems(list, e.value("items", json::array()));
  core.On(list).onEnter = [&core, list](HWND) { OpenSelected(core, list); };
  core.On(w).onClick = [&core, list](HWND icon) {
    if (Core::IndexOf(icon) == 4) RemoveSelected(core, list);
  };
  core.On(Core::NthChild(w, u"_AOL_Icon", 4)).onMessage = [list](HWND, UINT m, WPARAM, LPARAM) {
    HoldButton(list, m);
    return std::optional<LRESULT>();
  };
}

const KindRegistrar regMailbox{[] {
  Kind k;
  k.name = "mailbox";
  k.window = Mailbox;
  return k;
}()};

const KindRegistrar regSaved{[] {
  Kind k;
  k.name = "savedmail";
  k.window = SavedMail;
  return k;
}()};

const KindRegistrar regRead{[] {
  Kind k;
  k.name = "mailread";
  k.window = [](Core& core, const json& e) {
    OpenReader(core, U16(e.value("from", json("Buddy"))), U16(e.value("subject", json("Hello"))),
               U16(e.value("text", json())));
  };
  return k;
}()};

const KindRegistrar regWrite{[] {
  Kind k;
  k.name = "mailwrite";
  k.window = [](Core& core, const json& e) {
    OpenWriter(core, false, u"Write Mail", U16(e.value("to", json())), U16(e.value("copy", json())),
               U16(e.value("subject", json())), U16(e.value("text", json())));
  };
  return k;
}()};

const KindRegistrar regMail{[] {
  Kind k;
  k.name = "mail";
  k.reset = [](Core&) { mailState = MailState{}; };
  k.setup = [](Core& core, const json& e) {
    for (const auto& n : e.value("known", json::array())) mailState.known.insert(Canon(U16(n)));
    if (e.contains("reason")) mailState.reason = U16(e["reason"]);
    mailState.ignoreSend = e.value("ignoreSend", false);
    mailState.sendOnClick = e.value("sendOnClick", 1);
    mailState.noWrite = e.value("noWrite", false);
    mailState.incomplete = e.value("incomplete", false);
    mailState.writeDelayMs = e.value("writeDelayMs", 0);
    if (e.contains("forwardPrefix")) mailState.forwardPrefix = U16(e["forwardPrefix"]);
    mailState.listCanonical = e.value("listCanonical", false);
    for (const auto& n : e.value("userFails", json::array())) mailState.userFails.push_back(U16(n));
    mailState.removeDelayMs = e.value("removeDelayMs", 0);
    mailState.holdMs = e.value("holdMs", 0);
    if (e.contains("userSelects")) {
      const json& u = e["userSelects"];
      mailState.userSelect.text = U16(u.value("text", json()));
      mailState.userSelect.atUp = u.value("at", std::string("down")) == "up";
      mailState.userSelect.times = u.value("times", 1);
    }
    for (const auto& a : e.value("arrive", json::array())) {
      MailState::Arrival arrival{a.value("list", "page1"), a.value("at", 0), a.value("afterReads", -1),
                                 U16(a.value("text", json())), a.value("beforeRequest", -1LL)};
      if (a.contains("afterMs")) {
        const std::string list = arrival.list;
        arrival.afterReads = -2;  // by the timer only
        core.After(a.value("afterMs", 0), [list] { Arrive(list, -2); });
      }
      mailState.arrivals.push_back(arrival);
    }
  };
  // {"reset": true} starts the count afresh.
  k.commands["counts"] = [](Core&, const json& r) {
    json out = {{"received", mailState.received}, {"messages", mailState.messages}};
    if (r.value("reset", false)) mailState.received = 0, mailState.messages = 0, mailState.lastMsg = 0;
    return out;
  };
  k.commands["lists"] = [](Core&, const json&) {
    Busy busy;
    json pages = json::array();
    for (const char* p : {"page1", "page2", "page3"}) pages.push_back(Items(mailState.lists.count(p) ? mailState.lists[p] : nullptr));
    return json{{"pages", pages}, {"saved", Items(mailState.lists.count("saved") ? mailState.lists["saved"] : nullptr)}};
  };
  k.commands["insert"] = [](Core&, const json& r) {
    Busy busy;
    Insert(ListByName(r), r.value("at", -1), U16(r.value("text", json())));
    return json::object();
  };
  // A list's items replaced (without counting as requests), and mail that
  // will arrive, counted from now.
  k.commands["set"] = [](Core&, const json& r) {
    Busy busy;
    HWND list = ListByName(r);
    for (int i = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i) {
      mailState.items.erase(static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, i, 0)));
      SendMessageW(list, LB_DELETESTRING, i, 0);
    }
    AddItems(list, r.value("items", json::array()));
    mailState.arrivals.clear();
    return json::object();
  };
  k.commands["arrive"] = [](Core&, const json& r) {
    const std::string list = r.value("list", "page1");
    MailState::Arrival a{list, r.value("at", 0), -1, U16(r.value("text", json()))};
    if (r.contains("afterReads")) a.afterReads = mailState.reads[list] + r.value("afterReads", 1);
    if (r.contains("beforeRequest")) a.beforeRequest = mailState.requests + r.value("beforeRequest", 1LL);
    mailState.arrivals.push_back(a);
    return json::object();
  };
  k.commands["remove"] = [](Core&, const json& r) {
    Busy busy;
    HWND list = ListByName(r);
    int at = r.value("at", 0);
    mailState.items.erase(static_cast<LPARAM>(SendMessageW(list, LB_GETITEMDATA, at, 0)));
    SendMessageW(list, LB_DELETESTRING, at, 0);
    return json::object();
  };
  k.icons.push_back({2, [](Core& core) { OpenWriteMail(core); }});
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
