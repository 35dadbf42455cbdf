#include "aol/check.h"

#include <cstdio>

#include "aol/core.h"
#include "aol/model.h"
#include "aol/people.h"
#include "platform/platform.h"
#include "text/strings.h"

namespace corvix::aol {

using namespace platform;

namespace {

// The simulated client's control window: a top-level window of this class in
// the main window's process tells the simulated client from the AOL client.
constexpr std::u16string_view kSimulatedClientClass = u"CorvixSimControl";

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string Quoted(std::u16string_view s) { return u"\"" + std::u16string(s) + u"\""; }

std::u16string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", s);
  return Ascii(buf);
}

bool IsSimulated(Window frame) {
  const std::uint32_t pid = WindowProcessId(frame);
  for (Window w = 0; (w = FindTopAfter(w, kSimulatedClientClass)) != 0;)
    if (WindowProcessId(w) == pid) return true;
  return false;
}

// How many entries of the people list, the user's own included, gave a name
// as the people list operations read them.
int NamesRead() {
  int read = 0;
  for (const auto& name : RoomNames(true)) read += name.empty() ? 0 : 1;
  return read;
}

class Checker {
 public:
  ClientCheck Run() {
    const HangWatch watch;
    Look();
    if (watch.hit()) {
      c_.verdict = Verdict::NotAnswering;
      c_.reason = Client() + u" is not answering: a message got no answer within " + Seconds(Bounds().send);
      c_.toDo = u"wait until the client answers again, or restart it";
      c_.notes.clear();
    }
    return std::move(c_);
  }

 private:
  std::u16string Client() const { return c_.simulated ? u"the simulated client" : u"the AOL client"; }
  void Add(std::u16string what, bool found, bool fine, std::u16string finding) {
    c_.lookups.push_back({std::move(what), found, fine, std::move(finding)});
  }
  void CannotPost(Verdict v, std::u16string reason, std::u16string toDo) {
    c_.verdict = v;
    c_.reason = std::move(reason);
    c_.toDo = std::move(toDo);
  }

  void Look() {
    const Window frame = FindFrame();
    if (frame == 0) {
      Add(u"client", false, false,
          u"not running: no window of class " + std::u16string(cls::Frame) +
              u" is open (neither America Online nor CorvixSim, the simulated client, which counts as a client)");
      CannotPost(Verdict::NoClient, u"no AOL client is running (the simulated client, CorvixSim, counts as one)",
                 u"start the client or CorvixSim");
      return;
    }
    c_.simulated = IsSimulated(frame);
    Add(u"client", true, true,
        (c_.simulated ? u"the simulated client CorvixSim (it counts as a client), main window "
                      : u"the AOL client, main window ") +
            Quoted(ReadText(frame)) + u" (" + std::u16string(cls::Frame) + u")");
    if (FindMdiClient() == 0) {
      Add(u"client's windows", false, false,
          u"none: the main window holds no " + std::u16string(cls::MdiClient) +
              u", the area the client's windows (chat room, IMs, mail) open in");
      CannotPost(Verdict::NoClientArea,
                 Client() + u"'s main window holds no area for its windows (" + std::u16string(cls::MdiClient) +
                     u"), so Corvix finds no chat room",
                 u"restart the client");
      return;
    }
    const std::u16string user = GetUser();
    const Window room = FindChatRoom();
    const std::u16string roomName = room ? ReadText(room) : std::u16string();
    const Window transcript = FirstChild(room, cls::RichCntl);
    const bool input = transcript != 0 && FindChild(room, transcript, cls::RichCntl) != 0;

    if (room == 0)
      Add(u"chat room", false, false,
          u"none open: no window of the client has the chat room's transcript, people list, icon and label (" +
              std::u16string(cls::RichCntl) + u", " + std::u16string(cls::Listbox) + u", " +
              std::u16string(cls::Icon) + u", " + std::u16string(cls::Static) + u")");
    else
      Add(u"chat room", true, true, Quoted(roomName));
    if (room != 0)
      Add(u"input line", input, input,
          input ? u"the room's second " + std::u16string(cls::RichCntl) + u", where chat lines are typed"
                : u"none: the room has one " + std::u16string(cls::RichCntl) +
                      u" (its transcript); chat lines are typed into the second");

    if (!user.empty())
      Add(u"signed-on name", true, true, Quoted(user) + u", from the welcome window");
    else
      Add(u"signed-on name", false, false,
          u"none: no window of the client is captioned \"Welcome, NAME!\" (the welcome window is open while you "
          u"are signed on)");
    if (user.empty() && room != 0)
      c_.notes.push_back(u"Nobody seems signed on (the welcome window is not open), so Corvix Idle's closing line "
                         u"names nobody.");

    const bool keywordBox = FindKeywordBox() != 0;
    Add(u"keyword box", keywordBox, keywordBox,
        keywordBox ? u"found (\"Ims Off\" and \"Ims On\" run through it)"
                   : u"none: the toolbar has no keyword box, so \"Ims Off\" and \"Ims On\" send nothing");
    if (!keywordBox)
      c_.notes.push_back(u"The client's keyword box is missing, so \"Ims Off\" and \"Ims On\" send nothing.");

    if (room != 0) People();

    if (room == 0 && user.empty())
      CannotPost(Verdict::SignedOff,
                 u"nobody is signed on to " + Client() + u" (its welcome window is not open) and no chat room is open",
                 u"sign on, then open a chat room");
    else if (room == 0)
      CannotPost(Verdict::NoRoom, u"no chat room is open in " + Client(), u"open a chat room");
    else if (!input)
      CannotPost(Verdict::NoInputLine,
                 u"the chat room " + Quoted(roomName) +
                     u" has no input line, the box chat lines are typed into (Corvix types into the room's second " +
                     std::u16string(cls::RichCntl) + u")",
                 u"close the chat room and open it again");
    else {
      c_.verdict = Verdict::CanPost;
      c_.reason = u"into the chat room " + Quoted(roomName) + u" of " + Client() +
                  (c_.simulated ? u" (CorvixSim counts as a client)" : u"");
    }
  }

  void People() {
    const int count = ChatRoomCount();
    if (count <= 0) return;  // nobody's name to read
    const int read = NamesRead();
    const std::u16string of = text::Decimal(read) + u" of " + text::Decimal(count);
    if (read >= count) {
      Add(u"people's names", true, true, of + u" read");
      return;
    }
    Add(u"people's names", false, false,
        u"cannot be read: " + of + u" read out of the client's memory (the people list's " +
            std::u16string(cls::Listbox) + u" item data)");
    c_.notes.push_back(u"The names of the people in the room cannot be read (" + of +
                       u"), so the people list operations give empty names; Corvix Idle does not need them.");
  }

  ClientCheck c_;
};

}  // namespace

ClientCheck CheckClient() { return Checker().Run(); }

std::u16string Headline(const ClientCheck& check) {
  if (check.CanPost()) return u"Corvix Idle can post here: " + check.reason + u".";
  std::u16string toDo = check.toDo;
  if (!toDo.empty() && toDo[0] >= u'a' && toDo[0] <= u'z') toDo[0] = static_cast<char16_t>(toDo[0] - u'a' + u'A');
  return u"Corvix Idle cannot post here: " + check.reason + u". " + toDo + u".";
}

std::u16string CheckText(const ClientCheck& check) {
  std::u16string out = Headline(check) + u"\r\n";
  for (const auto& n : check.notes) out += n + u"\r\n";
  out += u"\r\n";
  for (const auto& l : check.lookups) out += l.what + u": " + l.finding + u"\r\n";
  return out;
}

}  // namespace corvix::aol
