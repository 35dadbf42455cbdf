// The chat room's people list as the client keeps it in memory: each entry's
// item data is the address A of a record; at A + 24 a 32-bit address B; at
// B + 6 the screen name, 16 bytes in the code page, zero-ended unless it
// fills them. The records live at fixed addresses below 4 GiB, so they are
// really 32-bit addresses, as in a 32-bit client.
//
// Scenario entry "people": {"entries": [E, ...]} replaces the room's people
// with these, in order. E: {"name": "Bob"} (also the list text),
// {"self": true} (the signed-on user), "shown": list text when it differs,
// "unreadable": "record" (item data names an address that is never mapped)
// or "name" (B is 0), "edge": true (the 16 name bytes end exactly at 4 GiB,
// so a read of more than 16 bytes fails), "highBits": true (the item data's
// upper 32 bits are ones, as a 32-bit list's sign-extended result reads).
// Without the entry (the default room, a room's "people", a "room" command)
// each entry gets a record with its list text as name; so do the entries of
// later room changes.
// Commands: "people.layout" -> {"entries": [{text, data, name}]} (addresses
// as numbers; name 0 when unreadable); "people.deny" {"deny": true/false}:
// the sim's process refuses (or again allows) being opened by others.
#include <aclapi.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "sim/kind.h"

namespace corvix::sim {
namespace {

constexpr std::size_t kRecordBytes = 64, kBlockBytes = 32, kNameBytes = 16;
constexpr std::size_t kRegionBytes = 0x100000, kBlocksAt = kRegionBytes / 2;
constexpr std::size_t kMaxRecords = kBlocksAt / kRecordBytes;
constexpr std::uint64_t kFourGiB = 0x100000000ull, kEdgeRegion = kFourGiB - 0x10000;
constexpr std::uint32_t kNeverMapped = 0x100;  // the first 64 KiB are never mapped

struct EntryRecord {
  std::u16string name;
  std::string unreadable;  // "", "record", "name"
  bool edge = false, highBits = false;
};

struct PeopleState {
  std::map<std::u16string, EntryRecord> byText;  // list text -> record
  bool denied = false;
  PSECURITY_DESCRIPTOR savedSd = nullptr;
  PACL savedDacl = nullptr;
};
PeopleState peopleState;

unsigned char* Region() {
  static unsigned char* base = [] {
    for (std::uintptr_t at = 0x10000000; at < 0x80000000; at += 0x01000000) {
      void* p = VirtualAlloc(reinterpret_cast<void*>(at), kRegionBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      if (p) return static_cast<unsigned char*>(p);
    }
    return static_cast<unsigned char*>(nullptr);
  }();
  if (!base) throw std::runtime_error("people: no memory below 2 GiB for the records");
  return base;
}

unsigned char* EdgeRegion() {
  static unsigned char* base = static_cast<unsigned char*>(VirtualAlloc(
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(kEdgeRegion)), 0x10000, MEM_RESERVE | MEM_COMMIT,
      PAGE_READWRITE));
  return base;
}

std::uint32_t Addr(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void WriteName(unsigned char* at, const std::u16string& name) {
  std::memset(at, 0, kNameBytes);
  char bytes[256] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, W(name), static_cast<int>(name.size()), bytes, sizeof bytes, nullptr, nullptr);
  std::memcpy(at, bytes, std::min<std::size_t>(n > 0 ? n : 0, kNameBytes));
}

// Writes entry i's record and block; gives the item data.
LPARAM WriteEntry(std::size_t i, const EntryRecord& s) {
  if (i >= kMaxRecords) throw std::runtime_error("people: too many entries");
  if (s.unreadable == "record") return kNeverMapped;
  unsigned char* record = Region() + i * kRecordBytes;
  unsigned char* block = Region() + kBlocksAt + i * kBlockBytes;
  std::memset(record, 0, kRecordBytes);
  std::memset(block, 0, kBlockBytes);
  std::uint32_t link = Addr(block);
  if (s.unreadable == "name") {
    link = 0;
  } else if (s.edge) {
    unsigned char* edge = EdgeRegion();
    if (!edge) throw std::runtime_error("people: the last 64 KiB below 4 GiB are taken");
    unsigned char* name = edge + 0x10000 - kNameBytes;  // ends at 4 GiB
    WriteName(name, s.name);
    link = Addr(name) - 6;
  } else {
    WriteName(block + 6, s.name);
  }
  std::memcpy(record + 24, &link, 4);  // little-endian, as the platform is
  std::uint64_t data = Addr(record);
  if (s.highBits) data |= 0xFFFFFFFF00000000ull;
  return static_cast<LPARAM>(data);
}

std::u16string PeopleItemText(HWND list, int i) {
  int len = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, i, 0));
  if (len <= 0) return {};
  std::u16string t(static_cast<std::size_t>(len) + 1, u'\0');
  len = static_cast<int>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t.data())));
  t.resize(len > 0 ? static_cast<std::size_t>(len) : 0);
  return t;
}

void Attach(Core& core) {
  HWND list = core.ChatRoom().people;
  if (!list || !IsWindow(list)) return;
  int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::u16string text = PeopleItemText(list, i);
    auto it = peopleState.byText.find(text);
    EntryRecord s;
    if (it != peopleState.byText.end()) s = it->second;
    else s.name = text;
    SendMessageW(list, LB_SETITEMDATA, i, WriteEntry(static_cast<std::size_t>(i), s));
  }
  core.Event("people.attached", {{"count", count}});
}

void Deny(bool deny) {
  HANDLE self = GetCurrentProcess();
  if (deny && !peopleState.denied) {
    if (GetSecurityInfo(self, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &peopleState.savedDacl, nullptr,
                        &peopleState.savedSd) != ERROR_SUCCESS)
      throw std::runtime_error("people: cannot read the process's security");
    ACL empty;
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    if (SetSecurityInfo(self, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, &empty, nullptr) != ERROR_SUCCESS)
      throw std::runtime_error("people: cannot deny access to the process");
    peopleState.denied = true;
  } else if (!deny && peopleState.denied) {
    SetSecurityInfo(self, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, peopleState.savedDacl, nullptr);
    LocalFree(peopleState.savedSd);
    peopleState.savedSd = nullptr;
    peopleState.savedDacl = nullptr;
    peopleState.denied = false;
  }
}

const KindRegistrar peopleRegistrar{[] {
  Kind k;
  k.name = "people";
  // Every room's entries have records, in every scenario: whoever the room's
  // "people" (or a room change) puts in the list has a name the client's
  // memory holds.
  k.reset = [](Core& core) {
    Deny(false);
    peopleState.byText.clear();
    core.OnRoomChanged([&core] { Attach(core); });
  };
  k.setup = [](Core& core, const json& e) {
    std::vector<std::u16string> shown;
    for (const auto& entry : e.value("entries", json::array())) {
      EntryRecord s;
      s.name = entry.value("self", false) ? core.User() : U16(entry.value("name", json()));
      s.unreadable = entry.value("unreadable", std::string());
      s.edge = entry.value("edge", false);
      s.highBits = entry.value("highBits", false);
      std::u16string text = entry.contains("shown") ? U16(entry["shown"]) : s.name;
      if (text.empty() && !s.unreadable.empty()) text = U16("(" + s.unreadable + ")");
      peopleState.byText[text] = s;
      shown.push_back(text);
    }
    HWND list = core.ChatRoom().people;
    if (list && e.contains("entries")) {
      SendMessageW(list, LB_RESETCONTENT, 0, 0);
      for (const auto& t : shown) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(t)));
    }
    Attach(core);
  };
  k.commands["layout"] = [](Core& core, const json&) -> json {
    json out = json::array();
    HWND list = core.ChatRoom().people;
    int count = list ? static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < count; ++i) {
      auto data = static_cast<std::uint64_t>(SendMessageW(list, LB_GETITEMDATA, i, 0));
      std::uint64_t name = 0;
      auto record = static_cast<std::uint32_t>(data);
      if (record >= Addr(Region()) && record < Addr(Region()) + kBlocksAt) {
        std::uint32_t link;
        std::memcpy(&link, Region() + (record - Addr(Region())) + 24, 4);
        if (link) name = std::uint64_t{link} + 6;
      }
      out.push_back({{"text", U8(PeopleItemText(list, i))}, {"data", data}, {"name", name}});
    }
    return {{"entries", out}};
  };
  k.commands["deny"] = [](Core&, const json& req) -> json {
    Deny(req.value("deny", true));
    return json::object();
  };
  return k;
}()};

}  // namespace
}  // namespace corvix::sim
