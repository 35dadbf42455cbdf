// post-faded: finds the open chat room of the running AOL client and posts
// one line into it, faded from black to green and back.
//   post-faded.exe [TEXT...]     (default: "Hello from Corvix")
// Exit status 0 when the line went to a room, 1 when no room is open.
#include <string>

#include "aol/core.h"
#include "text/fade.h"
#include "text/utf.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  if (line.empty()) line = "Hello from Corvix";

  if (!corvix::aol::FindChatRoom()) return 1;
  corvix::aol::ChatSend(corvix::text::FadeBlackGreenBlack(corvix::text::FromUtf8Lossy(line)));
  return 0;
}
