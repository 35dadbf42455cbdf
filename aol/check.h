// The check of the client that answers a user's question "why does Corvix
// do nothing?": whether Corvix Idle can post into a chat room here and, if
// not, the one thing to do, with what each lookup it rests on found. It only
// reads the client's windows (and the people list's names, as the people
// list operations read them); it changes nothing and shows nothing.
#pragma once

#include <string>
#include <vector>

namespace corvix::aol {

enum class Verdict {
  CanPost,       // a chat room with its input line is open
  NotAnswering,  // the client did not answer a message in time
  NoClient,      // neither the AOL client nor the simulated one is running
  NoClientArea,  // the client's main window holds no MDIClient
  SignedOff,     // nobody is signed on and no chat room is open
  NoRoom,        // no chat room is open
  NoInputLine,   // the chat room has no input line
};

// One lookup the verdict rests on.
struct CheckedLookup {
  std::u16string what;     // "chat room"
  bool found = false;
  bool fine = true;        // false: something of Corvix does not work for this
  std::u16string finding;  // in plain words, the window classes as detail
};

struct ClientCheck {
  Verdict verdict = Verdict::NoClient;
  bool simulated = false;             // the client is the simulated one, CorvixSim
  std::u16string reason;              // why it can or cannot post: a sentence without its full stop
  std::u16string toDo;                // the one thing to do ("open a chat room"); empty when it can post
  std::vector<std::u16string> notes;  // what else does not work although it can post, as sentences
  std::vector<CheckedLookup> lookups;
  bool CanPost() const { return verdict == Verdict::CanPost; }
};

// Looks the client's windows up afresh. Every message is one bounded send; a
// client that does not answer gives NotAnswering.
ClientCheck CheckClient();

// The verdict as one line: "Corvix Idle can post here: ..." or "Corvix Idle
// cannot post here: <reason>. <To do>."
std::u16string Headline(const ClientCheck& check);

// The headline, the notes and the lookups ("what: finding"), one a line,
// lines ended by CR LF: the text of a message box.
std::u16string CheckText(const ClientCheck& check);

}  // namespace corvix::aol
