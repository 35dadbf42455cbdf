#include "spy/report.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "aol/commands.h"
#include "aol/core.h"
#include "aol/im.h"
#include "aol/mailbox.h"
#include "aol/mailsend.h"
#include "aol/model.h"
#include "aol/people.h"
#include "aol/rooms.h"
#include "platform/messages.h"
#include "spy/tree.h"

namespace corvix::spy {

namespace {

using namespace platform;
namespace cls = aol::cls;

// Where the mail lists sit, as the mail operations look for them.
constexpr int kMailboxPages = 3;
// The same number goes to NthChild and into the printed "#7", so the report names exactly the icon
// it tested.
constexpr int kMailboxRemoveIcon = 7;
constexpr std::u16string_view kSavedMailCaption = u"Incoming/Saved Mail";
constexpr int kSavedMailRemoveIcon = 4;

constexpr std::u16string_view kWelcome = u"Welcome, ";
constexpr std::u16string_view kInstantMessage = u"Instant Message";

// The four kinds of child a chat room has.
constexpr std::array<std::u16string_view, 4> kRoomClasses{cls::RichCntl, cls::Listbox, cls::Icon, cls::Static};

// Used only to mark icons in the toolbar line: an icon whose menu is not listed here appears
// without the pop-up note.
constexpr aol::ToolbarMenu kToolbarMenus[] = {
    aol::ToolbarMenu::Menu3Down5,    aol::ToolbarMenu::Menu3Down4,    aol::ToolbarMenu::Menu3UpRight,
    aol::ToolbarMenu::Menu3Down2,    aol::ToolbarMenu::MemberProfile, aol::ToolbarMenu::MailPreferences,
};

// Bound of the walks over a class's children, the tree's: only a child list
// that keeps growing while it is walked reaches it, and a walk that does
// says so (Beyond).
constexpr std::size_t kMaxWalk = kMaxWindows;

std::string S(std::u16string_view t) { return U8(t); }
std::string N(long long v) { return std::to_string(v); }

// An AOL Child of the client area, as read once for the report.
struct Candidate {
  Window w;
  int index;
  // Text as it was when the snapshot was taken. The passed-over explanations judge this copy, not
  // the window's present caption.
  std::u16string caption;
};

// Every AOL Child of the client area, in child order; `more` tells whether
// the walk stopped at its bound with more to come.
std::vector<Candidate> Candidates(Window mdi, bool& more) {
  std::vector<Candidate> out;
  Window w = 0;
  // `more` is assigned only once another child has been found, so a list of exactly kMaxWalk
  // children ends with it false. With no children at all it is never assigned, which is why the
  // caller must start it at false. The index is the size before the push plus one, so the first
  // child is #1.
  while ((w = FindChild(mdi, w, cls::Child)) != 0 && !(more = out.size() >= kMaxWalk))
    out.push_back({w, static_cast<int>(out.size()) + 1, ReadText(w)});
  return out;
}

// What a walk that stopped at its bound adds to its line.
std::string Beyond(bool more) {
  return more ? ", and more not read (the walk stops at " + N(static_cast<long long>(kMaxWalk)) + ")" : "";
}

std::string Named(const Candidate& c) { return S(cls::Child) + " #" + N(c.index) + " " + Quote(c.caption); }

// Takes the number from the snapshot so that a window has the same # in every line. A window
// missing from it gets its class and current caption but no number.
std::string Named(const std::vector<Candidate>& all, Window w) {
  for (const auto& c : all)
    if (c.w == w) return Named(c);
  return S(cls::Child) + " " + Quote(ReadText(w));  // came after the walk
}

int CountOf(Window list) {
  const LResult n = Send(list, LB_GETCOUNT, 0, 0);
  // A list box answers LB_ERR, which is -1, on failure; that and an empty list both count as 0.
  return n > 0 ? static_cast<int>(n) : 0;
}

std::string Entries(int n, const char* one, const char* many) { return N(n) + " " + (n == 1 ? one : many); }

// Case-blind search for the ASCII `what` in `text`.
std::size_t FindCaseBlind(std::u16string_view text, std::u16string_view what) {
  // The bound is written as a sum because text.size() - what.size() would wrap around for a text
  // shorter than `what`. Searching 9 characters in a text of 5 tests 0 + 9 <= 5 and gives npos at
  // once. The result is zero-based; callers add 1 before printing it.
  for (std::size_t i = 0; i + what.size() <= text.size(); ++i)
    if (SameClass(text.substr(i, what.size()), what)) return i;
  return std::u16string_view::npos;
}

class Reporter {
 public:
  Report Run() {
    r_.check = aol::CheckClient();
    frame_ = aol::FindFrame();
    if (frame_ == 0) {
      Line("client", Seen::None,
           "not found: no top-level window of class " + S(cls::Frame) +
               " is open; start America Online or CorvixSim, the simulated client (Corvix finds it by this class "
               "alone)");
      return std::move(r_);
    }
    Line("client", Seen::Found,
         S(cls::Frame) + " " + Quote(ReadText(frame_)) + (IsVisible(frame_) ? "" : " (hidden)") + ", process " +
             N(WindowProcessId(frame_)) + (r_.check.simulated ? " (the simulated client, CorvixSim)" : ""));
    mdi_ = aol::FindMdiClient();
    if (mdi_ == 0) {
      Line("MDI client", Seen::None,
           "none: the frame has no " + S(cls::MdiClient) +
               " child, so no client window (chat room, IMs, mail) can be found");
    } else {
      bool more = false;
      all_ = Candidates(mdi_, more);
      Line("MDI client", Seen::Found,
           S(cls::MdiClient) + ", " +
               Entries(static_cast<int>(all_.size()), "AOL Child window", "AOL Child windows") + Beyond(more));
    }
    ChatRoom();
    KeywordBox();
    SignedOnName();
    Ims();
    Mailbox();
    SavedMail();
    OtherWindows();
    AolBox();
    Toolbar();
    return std::move(r_);
  }

 private:
  void Line(std::string what, Seen seen, std::string finding) {
    r_.lookups.push_back({std::move(what), seen, std::move(finding)});
  }
  bool NoMdi(const char* what) {
    if (mdi_ != 0) return false;
    Line(what, Seen::None, "none: no MDI client");
    return true;
  }
  void NoRoom() {
    Line("input line", Seen::None, "none: no chat room");
    Line("people list", Seen::None, "none: no chat room");
  }
  // What the check found of the people's names, for the people list's line.
  std::string Names() const {
    for (const auto& l : r_.check.lookups)
      if (l.what == u"people's names") return "; names: " + S(l.finding);
    return "";
  }
  bool NamesReadable() const {
    for (const auto& l : r_.check.lookups)
      if (l.what == u"people's names") return l.fine;
    return true;
  }

  void ChatRoom() {
    if (NoMdi("chat room")) {
      NoRoom();
      return;
    }
    const Window room = aol::FindChatRoom();
    for (const auto& c : all_) {
      if (c.w == room) break;
      std::string lacks;
      for (auto k : kRoomClasses)
        if (FirstChild(c.w, k) == 0) lacks += (lacks.empty() ? "" : ", ") + S(k);
      if (!lacks.empty()) Line("chat room", Seen::PassedOver, "passed over " + Named(c) + ": it has no " + lacks);
      else
        Line("chat room", Seen::PassedOver,
             "passed over " + Named(c) + ": it has all four classes now (it changed meanwhile)");
    }
    if (room == 0) {
      Line("chat room", Seen::None,
           "none: no AOL Child has a RICHCNTL, an _AOL_Listbox, an _AOL_Icon and an _AOL_Static child");
      NoRoom();
      return;
    }
    const std::u16string name = ReadText(room);
    Line("chat room", Seen::Found, Named(all_, room));
    const Window transcript = FirstChild(room, cls::RichCntl);
    const Window input = transcript ? FindChild(room, transcript, cls::RichCntl) : 0;
    if (input) Line("input line", Seen::Found, "RICHCNTL #2 of " + Quote(name) + " (chat lines are typed into it)");
    else Line("input line", Seen::None, "none: " + Quote(name) + " has one RICHCNTL; chat lines go into the second");
    Line("people list", NamesReadable() ? Seen::Found : Seen::Faulty,
         S(cls::Listbox) + " #1 of " + Quote(name) + ", " + Entries(aol::ChatRoomCount(), "entry", "entries") +
             Names());
  }

  void KeywordBox() {
    // Frame > AOL Toolbar > _AOL_Toolbar > _AOL_Combobox > Edit, each the first of its class.
    const std::u16string_view chain[] = {cls::ToolbarOuter, cls::Toolbar, cls::Combobox, cls::Edit};
    Window w = frame_;
    std::string path = S(cls::Frame);
    for (auto c : chain) {
      Window next = FirstChild(w, c);
      if (next == 0) {
        Line("keyword box", Seen::None, "none: " + path + " has no " + S(c) + " child (keywords and IMs cannot run)");
        return;
      }
      path += " > " + S(c);
      w = next;
    }
    Line("keyword box", Seen::Found, path + (aol::FindKeywordBox() == w ? "" : " (the client changed meanwhile)"));
  }

  void SignedOnName() {
    if (NoMdi("signed-on name")) return;
    Window found = 0;
    for (const auto& c : all_) {
      if (c.caption.compare(0, kWelcome.size(), kWelcome) == 0) {
        found = c.w;
        const bool bang = c.caption.find(u'!') != std::u16string::npos;
        const std::u16string name = aol::GetUser();
        Line("signed-on name", Seen::Found,
             Quote(name) + " from " + Named(c) + (bang ? "" : " (no \"!\" in the caption: the rest of it is taken)"));
        break;
      }
      const std::size_t at = FindCaseBlind(c.caption, kWelcome);
      if (at == 0)
        Line("signed-on name", Seen::PassedOver,
             "passed over " + Named(c) + ": it begins with " + Quote(c.caption.substr(0, kWelcome.size())) +
                 ", not \"Welcome, \" (letter case counts)");
      else if (at != std::u16string::npos)
        Line("signed-on name", Seen::PassedOver,
             "passed over " + Named(c) + ": \"Welcome, \" stands at character " + N(at + 1) + ", not at the start");
    }
    if (found == 0)
      Line("signed-on name", Seen::None,
           "none: no AOL Child caption begins with \"Welcome, \" (the welcome window is open while signed on)");
  }

  void Ims() {
    if (mdi_ == 0) {
      NoMdi("send IM window");
      NoMdi("received IM");
      return;
    }
    const Window send = aol::FindChildWindow(aol::kSendImCaption);
    if (send == 0) {
      Line("send IM window", Seen::NotOpen, "not open (it opens for the link " + S(aol::kImLink) + " + a screen name)");
    } else {
      const bool message = FirstChild(send, cls::RichCntl) != 0;
      const bool icon = NthChild(send, cls::Icon, aol::kSendImSendIcon) != 0;
      Line("send IM window", message && icon ? Seen::Found : Seen::Faulty,
           Named(all_, send) + ": message box " + (message ? "found" : "missing (no RICHCNTL)") + ", send icon (_AOL_Icon #" +
               N(aol::kSendImSendIcon) + ") " + (icon ? "found" : "missing"));
    }
    const Window im = aol::FindIM();
    for (const auto& c : all_) {
      if (c.w == im) break;
      const std::size_t exact = c.caption.find(kInstantMessage);
      const std::size_t any = FindCaseBlind(c.caption, kInstantMessage);
      if (exact != std::u16string::npos)
        Line("received IM", Seen::PassedOver,
             "passed over " + Named(c) + ": \"Instant Message\" stands at character " + N(exact + 1) +
                 ", not at 1, 2 or 3");
      else if (any != std::u16string::npos)
        Line("received IM", Seen::PassedOver,
             "passed over " + Named(c) + ": it holds " + Quote(c.caption.substr(any, kInstantMessage.size())) +
                 ", not \"Instant Message\" (letter case counts)");
    }
    if (im == 0) {
      Line("received IM", Seen::NotOpen, "not open (an AOL Child whose caption has \"Instant Message\" at character 1, 2 or 3)");
    } else {
      const bool conversation = FirstChild(im, cls::RichCntl) != 0;
      Line("received IM", conversation ? Seen::Found : Seen::Faulty,
           Named(all_, im) + ", conversation " + (conversation ? "found" : "missing (no RICHCNTL)"));
    }
  }

  void Mailbox() {
    if (NoMdi("mailbox")) return;
    const Window box = aol::FindMailbox();
    for (const auto& c : all_) {
      if (c.w == box) break;
      if (FirstChild(c.w, cls::TabControl) != 0)
        Line("mailbox", Seen::PassedOver, "passed over " + Named(c) + ": its first _AOL_TabControl has no _AOL_TabPage");
    }
    if (box == 0) {
      Line("mailbox", Seen::NotOpen, "not open (an AOL Child with an _AOL_TabControl holding an _AOL_TabPage)");
      return;
    }
    const Window tabs = FirstChild(box, cls::TabControl);
    std::string pages;
    for (int k = 1; k <= kMailboxPages; ++k) {
      const Window page = NthChild(tabs, cls::TabPage, k);
      const Window list = FirstChild(page, cls::Tree);
      pages += ", page " + N(k) + ": ";
      if (page == 0) pages += "none (no _AOL_TabPage #" + N(k) + ")";
      else if (list == 0) pages += "no _AOL_Tree";
      else pages += Entries(CountOf(list), "item", "items");
    }
    Line("mailbox", Seen::Found,
         Named(all_, box) + pages + ", removal icon (_AOL_Icon #" + N(kMailboxRemoveIcon) + ") " +
             (NthChild(box, cls::Icon, kMailboxRemoveIcon) ? "found" : "missing"));
  }

  void SavedMail() {
    if (NoMdi("saved mail")) return;
    const Window w = aol::FindChildWindow(kSavedMailCaption);
    if (w == 0) {
      Line("saved mail", Seen::NotOpen, "not open (an AOL Child captioned " + Quote(kSavedMailCaption) + ")");
      return;
    }
    const Window list = FirstChild(w, cls::Tree);
    Line("saved mail", Seen::Found,
         Named(all_, w) + ", " + (list ? Entries(CountOf(list), "item", "items") : "no _AOL_Tree") +
             ", removal icon (_AOL_Icon #" + N(kSavedMailRemoveIcon) + ") " +
             (NthChild(w, cls::Icon, kSavedMailRemoveIcon) ? "found" : "missing"));
  }

  // The windows the mail, error list and member operations look for.
  void OtherWindows() {
    if (NoMdi("mail, error and member windows")) return;
    Found("mail being written", aol::FindMailWrite(), "an AOL Child with an _AOL_Static \"Send Now\"");
    Found("mail being read", aol::FindMailRead(),
          "an AOL Child with exactly one RICHCNTL and no _AOL_Combobox or _AOL_FontCombo");
    const Window error = aol::FindErrorWindow();
    Found("error list", error, "an AOL Child captioned \"Error\"",
          error ? ", " + Entries(aol::ErrorCount(), "name", "names") : "");
    Found("member window", aol::FindMemberWindow(),
          "an AOL Child with an _AOL_Checkbox, an _AOL_Static, an _AOL_Glyph and two _AOL_Icon");
  }

  // A window open only while the user uses it: found, or not open.
  void Found(const std::string& what, Window w, const std::string& rule, const std::string& detail = {}) {
    if (w) Line(what, Seen::Found, Named(all_, w) + detail);
    else Line(what, Seen::NotOpen, "not open (" + rule + ")");
  }

  void AolBox() {
    const Window box = aol::FindAolBox();
    if (box == 0) {
      Line("message box", Seen::NotOpen, "not open (" + S(cls::Dialog) + " " + Quote(aol::kAolBoxCaption) + ")");
      return;
    }
    const Window text = NthChild(box, cls::DialogStatic, 2);
    Line("message box", Seen::Found,
         S(cls::Dialog) + " " + Quote(aol::kAolBoxCaption) + " says " + Quote(ReadText(text), 120) +
             (FindChildCaption(box, 0, cls::Button, u"OK") ? ", OK button found" : ", no OK button"));
  }

  void Toolbar() {
    const Window bar = aol::FindToolbar();
    if (bar == 0) {
      Line("toolbar icons", Seen::None, "none: no " + S(cls::ToolbarOuter) + " > " + S(cls::Toolbar));
      return;
    }
    std::string icons;
    int k = 0;
    bool more = false;
    for (Window w = 0; (w = FindChild(bar, w, cls::Icon)) != 0 && !(more = static_cast<std::size_t>(k) >= kMaxWalk);) {
      ++k;
      icons += (k == 1 ? ": " : ", ") + N(k) + " " + Quote(ReadText(w), 24);
      for (auto m : kToolbarMenus)
        if (aol::ToolbarMenuInstance(m).icon == k) {
          icons += " (pop-up menu)";
          break;
        }
    }
    Line("toolbar icons", Seen::Found, Entries(k, "icon", "icons") + icons + Beyond(more));
  }

  Report r_;
  Window frame_ = 0, mdi_ = 0;
  std::vector<Candidate> all_;
};

}  // namespace

// Each call uses a fresh Reporter, so nothing carries over from an earlier report.
Report LookupReport() { return Reporter().Run(); }

std::vector<std::string> Report::Lines() const {
  std::vector<std::string> out{U8(aol::Headline(check))};
  for (const auto& n : check.notes) out.push_back(U8(n));
  out.emplace_back();
  for (const auto& l : lookups) out.push_back(l.Line());
  return out;
}

namespace {

constexpr std::pair<aol::Verdict, const char*> kVerdictNames[] = {
    {aol::Verdict::CanPost, "can post"},           {aol::Verdict::NotAnswering, "not answering"},
    {aol::Verdict::NoClient, "no client"},         {aol::Verdict::NoClientArea, "no client area"},
    {aol::Verdict::SignedOff, "signed off"},       {aol::Verdict::NoRoom, "no chat room"},
    {aol::Verdict::NoInputLine, "no input line"},
};
constexpr std::pair<Seen, const char*> kSeenNames[] = {
    {Seen::Found, "found"}, {Seen::NotOpen, "not open"}, {Seen::None, "none"},
    {Seen::Faulty, "faulty"}, {Seen::PassedOver, "passed over"},
};

template <typename T, std::size_t n>
const char* NameOf(const std::pair<T, const char*> (&table)[n], T value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return "";
}

}  // namespace

json Report::ToJson() const {
  json checked = json::array();
  for (const auto& l : check.lookups)
    checked.push_back({{"what", U8(l.what)}, {"found", l.found}, {"fine", l.fine}, {"finding", U8(l.finding)}});
  json notes = json::array();
  for (const auto& n : check.notes) notes.push_back(U8(n));
  json verdict = {{"canPost", check.CanPost()},
                  {"verdict", NameOf(kVerdictNames, check.verdict)},
                  {"headline", U8(aol::Headline(check))},
                  {"toDo", U8(check.toDo)},
                  {"simulated", check.simulated},
                  {"notes", notes},
                  {"checked", checked}};
  json all = json::array();
  for (const auto& l : lookups) all.push_back({{"what", l.what}, {"seen", NameOf(kSeenNames, l.seen)}, {"finding", l.finding}});
  return {{"verdict", verdict}, {"lookups", all}};
}

}  // namespace corvix::spy
