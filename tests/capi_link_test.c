/* corvix.dll through MinGW's import library, as a C program links it
 * (-lcorvix): the functions are found under the names its callers look
 * for (on 32-bit, with the @ and argument bytes of __stdcall). */
#include <stdio.h>
#include <wchar.h>

#include "capi/corvix.h"

int main(void) {
  wchar_t version[16];
  const int faded = corvix_fade(L"FadeBlackRed", L"ab", NULL, 0);
  const int said = corvix_version(version, 16);
  if (faded != 42 || said <= 0 || wcscmp(version, CORVIX_TEST_VERSION) != 0) {
    printf("FAILED: through the import library: fade %d, version %d\n", faded, said);
    return 1;
  }
  printf("capi_link_test: all passed\n");
  return 0;
}
