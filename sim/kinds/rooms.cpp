// Room links: "aol://2719:2-2-", "aol://2719:21-2-" and "aol://2719:61-2-"
// followed by a room name make the chat room that room (its caption and an
// empty transcript), opening the room window when none is open.
#include "sim/kind.h"

namespace corvix::sim {
namespace {

void Enter(Core& core, const std::u16string& prefix, const std::u16string& name) {
  core.Event("room.link", {{"prefix", U8(prefix)}, {"name", U8(name)}});
  if (name.empty()) return;
  if (core.ChatRoom().window) core.SwitchRoom(name);
  else core.OpenRoom(name, core.SignedOn() ? std::vector<std::u16string>{core.User()} : std::vector<std::u16string>{});
}

const KindRegistrar roomsRegistrar{[] {
  Kind k;
  k.name = "rooms";
  for (const char16_t* prefix : {u"aol://2719:2-2-", u"aol://2719:21-2-", u"aol://2719:61-2-"}) {
    std::u16string p(prefix);
    k.keywords.push_back({p, [p](Core& core, const std::u16string& rest) { Enter(core, p, rest); }});
  }
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
