/* post_faded.c: posts a faded line into the AOL client's open chat room
 * through corvix.dll. Build it against the dev archive (DIR):
 *   x86_64-w64-mingw32-gcc -std=c99 post_faded.c -IDIR/include -LDIR/lib -lcorvix -o post_faded.exe
 *   cl post_faded.c /IDIR\include DIR\lib\corvix.lib
 * and run it with corvix.dll beside it: post_faded.exe
 * Exit status 0 when the line went to a room, 1 when no room is open, 2
 * for any other failure. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "corvix.h"

int main(void) {
  const wchar_t* line = L"Hello from Corvix";
  wchar_t version[32];
  wchar_t* faded;
  int length, status;

  if (corvix_version(version, 32) < 0) return 2;
  /* Ask for the length first, then fade into a buffer of that size. */
  length = corvix_fade(L"FadeBlackGreenBlack", line, NULL, 0);
  if (length < 0) return 2;
  faded = (wchar_t*)malloc(((size_t)length + 1) * sizeof(wchar_t));
  if (faded == NULL || corvix_fade(L"FadeBlackGreenBlack", line, faded, length + 1) != length) return 2;

  status = corvix_chat_send(faded);
  free(faded);
  if (status == CORVIX_E_NOT_FOUND) {
    printf("no chat room is open\n");
    return 1;
  }
  printf("corvix %ls: %s\n", version, status == 0 ? "posted" : "the client did not take the line");
  return status == 0 ? 0 : 2;
}
