// post-faded: finds the open chat room of the running AOL client and posts
// one line into it, faded from black to green and back.
//   post-faded.exe [TEXT...]     (default: "Hello from Corvix")
// Exit status 0 when the line went to a room, 1 when no room is open.
// The arguments are read as the wide command line (wmain; MinGW-w64 links
// it with -municode): main's 8-bit argv holds them in the ANSI code page,
// where every character it lacks is already lost as "?".
#include <cwchar>
#include <string>

#include <corvix/aol/core.h>
#include <corvix/text/fade.h>

int wmain(int argc, wchar_t** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += u' ';
    line.append(argv[i], argv[i] + std::wcslen(argv[i]));  // wchar_t is UTF-16 on Windows
  }
  if (line.empty()) line = u"Hello from Corvix";

  if (!corvix::aol::FindChatRoom()) return 1;
  corvix::aol::ChatSend(corvix::text::FadeBlackGreenBlack(line));
  return 0;
}
