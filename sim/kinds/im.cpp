// Instant messages: "aol://9293:" + name opens "Send Instant Message"; its
// 9th icon sends (or, to "$IM_OFF"/"$IM_ON", switches the user's instant
// messages), its 10th asks whether the name can receive. Received instant
// message windows come from a scenario or the "im.receive" command.
//
// Scenario entry "im": {"online": [names], "openDelayMs": 0, "answerDelayMs": 0,
//   "ignoreLinks": false (the link opens nothing), "stuck": false (send does
//   nothing at all), "noAnswer": false (the availability query shows no box),
//   "answerText": the query box's text in place of the usual answer,
//   "closeDelayMs": 0 (a "Send Instant Message" window asked to close goes
//   that much later)}.
// Window entry {"kind": "im", "draftTo": name, "text"}: an unsent "Send
//   Instant Message" to that name with this text.
// Window entry {"kind": "im", "from": name, "caption": (default
//   ">Instant Message From: " + from), "lines": [{"user", "text"}], "text": raw}.
// Conversation text: each message is user + ":\t " + text, ended by "\r"
// (paragraphs of a rich edit control end in a carriage return).
#include <algorithm>
#include <map>
#include <set>

#include "sim/kind.h"

namespace corvix::sim {
namespace {

struct ImState {
  std::set<std::u16string> online;  // lower case
  int openDelayMs = 0, answerDelayMs = 0, closeDelayMs = 0;
  bool ignoreLinks = false, stuck = false, noAnswer = false;
  std::u16string answerText;  // the query's answer in place of the usual one
  bool offAll = false;
  std::set<std::u16string> offFor;  // lower case
  std::map<HWND, std::u16string> received;  // received window -> the sender
};
ImState imState;

constexpr int kImIcons = 11;

std::u16string Line(const std::u16string& user, const std::u16string& text) { return user + u":\t " + text + u"\r"; }

void Append(HWND conversation, const std::u16string& user, const std::u16string& text) {
  std::u16string all = TextOf(conversation) + Line(user, text);
  SetWindowTextW(conversation, W(all));
}

void ShowText(Core& core, const std::u16string& text) {
  BoxSpec box;
  box.text = text;
  core.ShowBox(box);
}

bool IsOnline(const std::u16string& name) { return imState.online.count(Lower(name)) > 0; }

// "$IM_OFF" / "$IM_ON", optionally followed by ", " and a name.
bool Switch(Core& core, HWND window, const std::u16string& to) {
  const std::u16string low = Lower(to);
  bool on;
  std::size_t at;
  if (low.rfind(u"$im_off", 0) == 0) on = false, at = 7;
  else if (low.rfind(u"$im_on", 0) == 0) on = true, at = 6;
  else return false;
  std::u16string rest = to.substr(at);
  std::u16string name;
  if (rest.rfind(u", ", 0) == 0) name = rest.substr(2);
  else if (!rest.empty()) return false;
  if (name.empty()) {
    imState.offAll = !on;
    if (on) imState.offFor.clear();
  } else if (on) {
    imState.offFor.erase(Lower(name));
  } else {
    imState.offFor.insert(Lower(name));
  }
  core.Event("im.switch", {{"on", on}, {"name", U8(name)}, {"text", U8(TextOf(Core::NthChild(window, u"RICHCNTL", 1)))}});
  std::u16string box = name.empty()
      ? (on ? u"You are now accepting Instant Messages." : u"You are now ignoring Instant Messages.")
      : (on ? u"You are now accepting Instant Messages from " + name + u"."
            : u"You are now ignoring Instant Messages from " + name + u".");
  ShowText(core, box);
  return true;
}

void Send(Core& core, HWND window) {
  const std::u16string to = TextOf(Core::NthChild(window, u"_AOL_Edit", 1));
  const std::u16string text = TextOf(Core::NthChild(window, u"RICHCNTL", 1));
  if (imState.stuck) return;
  if (Switch(core, window, to)) return;
  if (IsOnline(to)) {
    core.Event("im", {{"to", U8(to)}, {"text", U8(text)}});
    core.Close(window);
    return;
  }
  core.Event("im.offline", {{"to", U8(to)}, {"text", U8(text)}});
  ShowText(core, to + u" is not currently signed on.");
}

void Query(Core& core, HWND window) {
  const std::u16string to = TextOf(Core::NthChild(window, u"_AOL_Edit", 1));
  const bool online = IsOnline(to);
  core.Event("im.query", {{"name", U8(to)}, {"online", online}});
  if (imState.noAnswer) return;
  BoxSpec box;
  box.text = !imState.answerText.empty() ? imState.answerText
             : online ? to + u" is online and able to receive Instant Messages."
                      : to + u" is not currently signed on.";
  box.fillDelayMs = imState.answerDelayMs;
  core.ShowBox(box);
}

HWND OpenSendIm(Core& core, const std::u16string& to) {
  std::vector<ChildSpec> children{ChildSpec(u"_AOL_Edit", to), ChildSpec(u"RICHCNTL")};
  static const char16_t* names[kImIcons] = {u"Bold", u"Italic", u"Underline", u"Colour", u"Background", u"Smaller",
                                          u"Larger", u"Link", u"Send", u"Available?", u"Cancel"};
  for (const auto* n : names) children.emplace_back(u"_AOL_Icon", n);
  HWND w = core.CreateChild(u"Send Instant Message", children, 420, 240);
  core.On(w).onClick = [&core, w](HWND icon) {
    const int k = Core::IndexOf(icon);
    if (k == 9) core.React("im", [&core, w] { if (IsWindow(w)) Send(core, w); });
    else if (k == 10) core.React("im", [&core, w] { if (IsWindow(w)) Query(core, w); });
    else if (k == kImIcons) core.Close(w);
  };
  // A slow client: the window asked to close stays a moment longer.
  core.On(w).onClose = [&core, w](HWND) {
    if (imState.closeDelayMs <= 0) return true;
    core.After(imState.closeDelayMs, [&core, w] { core.Close(w); });
    return false;
  };
  return w;
}

void Link(Core& core, const std::u16string& rest) {
  if (imState.ignoreLinks) return;
  const std::u16string to = rest;
  core.React("im", [&core, to] { OpenSendIm(core, to); }, imState.openDelayMs);
}

HWND Received(Core& core, const std::u16string& from, const std::u16string& caption) {
  std::vector<ChildSpec> children{ChildSpec(u"RICHCNTL"), ChildSpec(u"RICHCNTL")};
  for (int i = 1; i <= kImIcons; ++i) children.emplace_back(u"_AOL_Icon", i == 9 ? u"Send" : u"");
  HWND w = core.CreateChild(caption.empty() ? u">Instant Message From: " + from : caption, children, 420, 260);
  imState.received[w] = from;
  core.On(w).onClick = [&core, w](HWND icon) {
    if (Core::IndexOf(icon) != 9) return;
    HWND reply = Core::NthChild(w, u"RICHCNTL", 2);
    const std::u16string text = TextOf(reply);
    if (text.empty()) return;
    SetWindowTextW(reply, L"");
    Append(Core::NthChild(w, u"RICHCNTL", 1), core.User(), text);
    core.Event("im.reply", {{"to", U8(imState.received[w])}, {"text", U8(text)}});
  };
  core.On(w).onDestroy = [w](HWND) { imState.received.erase(w); };
  return w;
}

const KindRegistrar imRegistrar{[] {
  Kind k;
  k.name = "im";
  k.reset = [](Core&) { imState = ImState{}; };
  k.setup = [](Core&, const json& e) {
    for (const auto& n : e.value("online", json::array())) imState.online.insert(Lower(U16(n)));
    imState.openDelayMs = e.value("openDelayMs", 0);
    imState.closeDelayMs = e.value("closeDelayMs", 0);
    imState.answerDelayMs = e.value("answerDelayMs", 0);
    imState.ignoreLinks = e.value("ignoreLinks", false);
    imState.stuck = e.value("stuck", false);
    imState.noAnswer = e.value("noAnswer", false);
    imState.answerText = U16(e.value("answerText", json()));
  };
  k.window = [](Core& core, const json& e) {
    if (e.contains("draftTo")) {  // a "Send Instant Message" being written
      HWND w = OpenSendIm(core, U16(e["draftTo"]));
      SetWindowTextW(Core::NthChild(w, u"RICHCNTL", 1), W(U16(e.value("text", json()))));
      return;
    }
    const std::u16string from = U16(e.value("from", json("Buddy")));
    HWND w = Received(core, from, U16(e.value("caption", json())));
    HWND conv = Core::NthChild(w, u"RICHCNTL", 1);
    if (e.contains("text")) SetWindowTextW(conv, W(U16(e["text"])));
    for (const auto& l : e.value("lines", json::array()))
      Append(conv, U16(l.value("user", json())), U16(l.value("text", json())));
  };
  // {"from", "text"}: a message arrives (in the sender's open window, else a new one).
  k.commands["receive"] = [](Core& core, const json& r) {
    const std::u16string from = U16(r.value("from", json("Buddy")));
    HWND w = nullptr;
    for (const auto& [h, f] : imState.received)
      if (Lower(f) == Lower(from) && IsWindow(h)) w = h;
    if (!w) w = Received(core, from, U16(r.value("caption", json())));
    Append(Core::NthChild(w, u"RICHCNTL", 1), from, U16(r.value("text", json())));
    return json{{"hwnd", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w))}};
  };
  // Whether the user's instant messages are off, for everyone and by name.
  k.commands["state"] = [](Core&, const json&) {
    json names = json::array();
    for (const auto& n : imState.offFor) names.push_back(U8(n));
    return json{{"off", imState.offAll}, {"offFor", names}};
  };
  k.keywords.push_back({u"aol://9293:", [](Core& core, const std::u16string& rest) { Link(core, rest); }});
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
