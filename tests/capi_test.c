/* corvix.dll as a C program of another compiler sees it: loaded by name,
 * every function of corvix.h found by GetProcAddress and called through
 * pointers of the header's types. Checks the export table against the
 * header, the text functions against the C++ library's results
 * (capi_reference.txt, written by capi_reference.exe), the buffer rule,
 * refused arguments and threads, on 32-bit the calling convention, and the
 * automation against the simulated client (CorvixSim.exe beside it).
 * Exit status 0 when every check passed. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "capi/corvix.h"

static const char* const kDeclared[] = {
#include "corvix_names.h"
};
#define DECLARED_COUNT ((int)(sizeof kDeclared / sizeof kDeclared[0]))

static HMODULE dll;
static int failures;

static void Check(int ok, const char* format, ...) {
  va_list args;
  if (ok) return;
  ++failures;
  printf("FAILED: ");
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  printf("\n");
  fflush(stdout);
}

/* UTF-8 of a wide text, for messages (a few buffers in turn). */
static const char* U8(const wchar_t* text) {
  static char buffers[4][4096];
  static int next;
  char* b = buffers[next++ % 4];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, b, (int)sizeof buffers[0], NULL, NULL) == 0) strcpy(b, "(long)");
  return b;
}

static FARPROC Proc(const char* name) {
  FARPROC p = GetProcAddress(dll, name);
  if (p == NULL) {
    printf("FAILED: corvix.dll has no %s\n", name);
    exit(1);
  }
  return p;
}
/* The function of corvix.h by its name, as a pointer of its own type. */
#define CALL(f) ((__typeof__(&f))(void (*)(void))Proc(#f))

/* ---- The export table: the header's functions, no more, no fewer. */

static void CheckExports(void) {
  const BYTE* base = (const BYTE*)dll;
  const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY* exports = (const IMAGE_EXPORT_DIRECTORY*)(base + dir->VirtualAddress);
  const DWORD* names = (const DWORD*)(base + exports->AddressOfNames);
  DWORD i;
  int k;
  Check(exports->NumberOfNames == (DWORD)DECLARED_COUNT && exports->NumberOfFunctions == (DWORD)DECLARED_COUNT,
        "exports: %lu names, %lu functions; the header declares %d", (unsigned long)exports->NumberOfNames,
        (unsigned long)exports->NumberOfFunctions, DECLARED_COUNT);
  for (i = 0; i < exports->NumberOfNames; ++i) {
    const char* name = (const char*)(base + names[i]);
    int declared = 0;
    for (k = 0; k < DECLARED_COUNT; ++k) declared |= strcmp(name, kDeclared[k]) == 0;
    Check(declared, "exports: %s is not declared in corvix.h", name);
  }
  for (k = 0; k < DECLARED_COUNT; ++k) Check(GetProcAddress(dll, kDeclared[k]) != NULL, "exports: no %s", kDeclared[k]);
}

/* ---- The text functions against the C++ library. */

static wchar_t* ReadReference(size_t* units) {
  FILE* f = fopen("capi_reference.txt", "rb");
  long bytes;
  wchar_t* data;
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  bytes = ftell(f);
  fseek(f, 0, SEEK_SET);
  data = (wchar_t*)malloc((size_t)bytes + sizeof(wchar_t));
  *units = fread(data, sizeof(wchar_t), (size_t)bytes / sizeof(wchar_t), f);
  fclose(f);
  return data;
}

static wchar_t result[1 << 16];

/* The DLL's result for one record, into `result`; its return value. */
static int Run(const wchar_t* kind, const wchar_t* name, const wchar_t* text) {
  const int size = (int)(sizeof result / sizeof result[0]);
  if (wcscmp(kind, L"fade") == 0) return CALL(corvix_fade)(name, text, result, size);
  if (wcscmp(kind, L"decoration") == 0) return CALL(corvix_decorate)(name, text, result, size);
  if (wcscmp(kind, L"style") == 0) return CALL(corvix_style)(name, text, result, size);
  if (wcscmp(kind, L"custom") == 0) {
    int shape, span, red, green, blue;
    if (swscanf(name, L"%d,%d,%d,%d,%d", &shape, &span, &red, &green, &blue) != 5) return -100;
    return CALL(corvix_fade_custom)(shape, span, red, green, blue, text, result, size);
  }
  return -100;
}

/* The list a kind's names are in, or -1. */
static int ListOf(const wchar_t* kind) {
  if (wcscmp(kind, L"fade") == 0) return CORVIX_LIST_FADES;
  if (wcscmp(kind, L"decoration") == 0) return CORVIX_LIST_DECORATIONS;
  if (wcscmp(kind, L"style") == 0) return CORVIX_LIST_STYLES;
  return -1;
}

static void CheckTexts(void) {
  size_t units = 0, at = 0;
  wchar_t* data = ReadReference(&units);
  int seen[3] = {0, 0, 0}, records = 0, list;
  wchar_t last[3][64] = {L"", L"", L""};
  Check(data != NULL, "no capi_reference.txt (capi_reference.exe writes it)");
  if (data == NULL) return;
  data[units] = 0;
  while (at < units) {
    const wchar_t* field[4];
    int f, got;
    for (f = 0; f < 4; ++f) {
      field[f] = data + at;
      at += wcslen(data + at) + 1;
    }
    ++records;
    got = Run(field[0], field[1], field[2]);
    Check(got == (int)wcslen(field[3]) && wcscmp(result, field[3]) == 0, "%s %s of \"%s\": %d \"%s\", not \"%s\"",
          U8(field[0]), U8(field[1]), U8(field[2]), got, U8(result), U8(field[3]));
    /* The names, in the tables' order, are the lists' names. */
    list = ListOf(field[0]);
    if (list >= 0 && wcscmp(last[list], field[1]) != 0) {
      wchar_t name[64];
      got = CALL(corvix_name)(list, seen[list], name, 64);
      Check(got >= 0 && wcscmp(name, field[1]) == 0, "list %d name %d: \"%s\", not \"%s\"", list, seen[list],
            U8(name), U8(field[1]));
      wcsncpy(last[list], field[1], 63);
      ++seen[list];
    }
  }
  for (list = 0; list < 3; ++list)
    Check(CALL(corvix_name_count)(list) == seen[list], "list %d: %d names, the library has %d", list,
          CALL(corvix_name_count)(list), seen[list]);
  Check(records > 400, "only %d reference records", records);
  free(data);
}

/* ---- The buffer rule, the same for every text result. */

static int Faded(wchar_t* out, int size) { return CALL(corvix_fade)(L"FadeBlackRed", L"ab\u00e9", out, size); }
static int Styled(wchar_t* out, int size) { return CALL(corvix_style)(L"MirrorText", L"(one)\r\ntwo", out, size); }
static int Replaced(wchar_t* out, int size) { return CALL(corvix_replace_text)(L"a-A-a", L"a", L"xy", out, size); }
static int Version(wchar_t* out, int size) { return CALL(corvix_version)(out, size); }
static int Named(wchar_t* out, int size) { return CALL(corvix_name)(CORVIX_LIST_GRADIENTS, 5, out, size); }
static int Empty(wchar_t* out, int size) { return CALL(corvix_get_line)(L"one", 2, out, size); }

static void CheckBufferRule(void) {
  static const struct {
    const char* what;
    int (*call)(wchar_t*, int);
  } kCalls[] = {{"fade", Faded}, {"style", Styled}, {"replace", Replaced}, {"version", Version},
                {"name", Named}, {"empty line", Empty}};
  size_t c;
  for (c = 0; c < sizeof kCalls / sizeof kCalls[0]; ++c) {
    wchar_t whole[512], buffer[512];
    const int length = kCalls[c].call(NULL, 0);
    const int sizes[] = {1, length, length + 1};
    size_t s;
    Check(length >= 0 && kCalls[c].call(whole, 512) == length && (int)wcslen(whole) == length,
          "%s: asked %d, the whole text is %d long", kCalls[c].what, length, (int)wcslen(whole));
    Check(kCalls[c].call(buffer, 0) == length, "%s: size 0 with a buffer", kCalls[c].what);
    for (s = 0; s < 3; ++s) {
      const int size = sizes[s];
      int i, untouched = 1;
      if (size < 1) continue;
      wmemset(buffer, L'#', 512);
      Check(kCalls[c].call(buffer, size) == length, "%s: size %d does not give the length %d", kCalls[c].what, size,
            length);
      if (size > length) {
        Check(wcscmp(buffer, whole) == 0 && buffer[size] == L'#', "%s: size %d: \"%s\"", kCalls[c].what, size,
              U8(buffer));
      } else {
        /* Too small: the empty text, nothing else written. */
        for (i = 1; i < 512; ++i) untouched &= buffer[i] == L'#';
        Check(buffer[0] == 0 && untouched, "%s: size %d (short) wrote part of the result", kCalls[c].what, size);
      }
    }
  }
}

/* ---- Refused arguments: each its own failure value, nothing done. */

static void CheckRefused(void) {
  wchar_t out[64];
  const struct {
    const char* what;
    int got, want;
  } kCases[] = {
      {"fade: NULL name", CALL(corvix_fade)(NULL, L"x", out, 64), CORVIX_E_ARGUMENT},
      {"fade: NULL text", CALL(corvix_fade)(L"FadeBlackRed", NULL, out, 64), CORVIX_E_ARGUMENT},
      {"fade: negative size", CALL(corvix_fade)(L"FadeBlackRed", L"x", out, -1), CORVIX_E_ARGUMENT},
      {"fade: NULL buffer of size 5", CALL(corvix_fade)(L"FadeBlackRed", L"x", NULL, 5), CORVIX_E_ARGUMENT},
      {"fade: unknown name", CALL(corvix_fade)(L"FadeNoSuch", L"x", out, 64), CORVIX_E_NAME},
      {"fade: any letter case", CALL(corvix_fade)(L"fadeblackred", L"", out, 64), 0},
      {"decorate: unknown name", CALL(corvix_decorate)(L"", L"x", out, 64), CORVIX_E_NAME},
      {"style: unknown name", CALL(corvix_style)(L"FadeBlackRed", L"x", out, 64), CORVIX_E_NAME},
      {"style: NULL buffer", CALL(corvix_style)(L"MirrorText", L"x", NULL, 2), CORVIX_E_ARGUMENT},
      {"custom: span 0", CALL(corvix_fade_custom)(0, 0, 0, 1, 2, L"x", out, 64), CORVIX_E_ARGUMENT},
      {"custom: one way over 255", CALL(corvix_fade_custom)(0, 256, 0, 1, 2, L"x", out, 64), CORVIX_E_ARGUMENT},
      {"custom: up and down over 510", CALL(corvix_fade_custom)(1, 511, 0, 1, 2, L"x", out, 64), CORVIX_E_ARGUMENT},
      {"custom: shape 2", CALL(corvix_fade_custom)(2, 100, 0, 1, 2, L"x", out, 64), CORVIX_E_ARGUMENT},
      {"custom: source 4", CALL(corvix_fade_custom)(0, 100, 0, 4, 2, L"x", out, 64), CORVIX_E_ARGUMENT},
      {"fade colour: i 0", CALL(corvix_fade_colour)(L"FadeBlackRed", 0, 3), CORVIX_E_ARGUMENT},
      {"fade colour: i over n", CALL(corvix_fade_colour)(L"FadeBlackRed", 4, 3), CORVIX_E_ARGUMENT},
      {"fade colour: last of FadeBlackRed", CALL(corvix_fade_colour)(L"FadeBlackRed", 3, 3), 0xFF0000},
      {"gradient: unknown", CALL(corvix_gradient_colour)(L"Purple", 0), CORVIX_E_NAME},
      {"gradient: strip 256", CALL(corvix_gradient_colour)(L"Grey", 256), CORVIX_E_ARGUMENT},
      {"gradient: grey at 0", CALL(corvix_gradient_colour)(L"grey", 0), 0xFFFFFF},
      {"name: list 4", CALL(corvix_name)(4, 0, out, 64), CORVIX_E_ARGUMENT},
      {"name: index -1", CALL(corvix_name)(CORVIX_LIST_FADES, -1, out, 64), CORVIX_E_ARGUMENT},
      {"name: index past the list", CALL(corvix_name)(CORVIX_LIST_GRADIENTS, 6, out, 64), CORVIX_E_ARGUMENT},
      {"name count: list -1", CALL(corvix_name_count)(-1), CORVIX_E_ARGUMENT},
      {"replace: NULL search", CALL(corvix_replace_text)(L"a", NULL, L"b", out, 64), CORVIX_E_ARGUMENT},
      {"count lines: NULL", CALL(corvix_count_lines)(NULL), CORVIX_E_ARGUMENT},
      {"count lines: three", CALL(corvix_count_lines)(L"a\r\nb\r\n"), 3},
      {"ini write: NULL file", CALL(corvix_ini_write)(L"s", L"k", L"v", NULL), CORVIX_E_ARGUMENT},
      {"ini write: key with =", CALL(corvix_ini_write)(L"s", L"k=", L"v", L"capi_test.ini"), CORVIX_E_REFUSED},
      {"ini read: NULL key", CALL(corvix_ini_read)(L"s", NULL, L"capi_test.ini", out, 64), CORVIX_E_ARGUMENT},
      {"chat send: NULL", CALL(corvix_chat_send)(NULL), CORVIX_E_ARGUMENT},
      {"user: negative size", CALL(corvix_user)(out, -5), CORVIX_E_ARGUMENT},
      {"im switch: 6", CALL(corvix_im_switch)(6, L""), CORVIX_E_ARGUMENT},
      {"im switch: a name for all", CALL(corvix_im_switch)(CORVIX_IMS_OFF, L"Bob"), CORVIX_E_ARGUMENT},
      {"im switch: NULL name", CALL(corvix_im_switch)(CORVIX_IMS_OFF_FOR, NULL), CORVIX_E_ARGUMENT},
      {"room: kind 3", CALL(corvix_room_enter)(3, L"x"), CORVIX_E_ARGUMENT},
      {"mail count: list 0", CALL(corvix_mail_count)(0), CORVIX_E_ARGUMENT},
      {"mail count: list 5", CALL(corvix_mail_count)(5), CORVIX_E_ARGUMENT},
      {"mail column: list 2", CALL(corvix_mail_column)(2, 0, 2, out, 64), CORVIX_E_ARGUMENT},
      {"mail column: column 1", CALL(corvix_mail_column)(1, 0, 1, out, 64), CORVIX_E_ARGUMENT},
      {"mail remove: list 3", CALL(corvix_mail_remove)(3, 0), CORVIX_E_ARGUMENT},
      {"mail forward: drop 2", CALL(corvix_mail_forward)(L"a", L"b", 2), CORVIX_E_ARGUMENT},
      {"people names: include 2", CALL(corvix_people_names)(2, out, 64), CORVIX_E_ARGUMENT},
      {"toolbar menu: 6", CALL(corvix_toolbar_menu)(6), CORVIX_E_ARGUMENT},
      {"bound: 10", CALL(corvix_bound)(10), CORVIX_E_ARGUMENT},
      {"bound: frame forward", CALL(corvix_bound)(CORVIX_BOUND_FRAME_FORWARD), 500},
      {"set bound: negative", CALL(corvix_set_bound)(CORVIX_BOUND_SEND, -1), CORVIX_E_ARGUMENT},
      {"set bound: over a day", CALL(corvix_set_bound)(CORVIX_BOUND_SEND, 86400001), CORVIX_E_ARGUMENT},
      {"bound: send", CALL(corvix_bound)(CORVIX_BOUND_SEND), 5000},
      {"bound: list items", CALL(corvix_bound)(CORVIX_BOUND_LIST_ITEMS), 100000},
  };
  size_t c;
  for (c = 0; c < sizeof kCases / sizeof kCases[0]; ++c)
    Check(kCases[c].got == kCases[c].want, "%s: %d, not %d", kCases[c].what, kCases[c].got, kCases[c].want);
  Check(CALL(corvix_version)(out, 64) > 0 && wcscmp(out, CORVIX_TEST_VERSION) == 0, "version \"%s\"", U8(out));
}

/* ---- The string and INI helpers: each wrapper hands its arguments on in
 * their order. */

static int Swapped(wchar_t* out, int size) { return CALL(corvix_swap_text)(L"abcab", L"a", L"bc", out, size); }
static int Line(wchar_t* out, int size) { return CALL(corvix_get_line)(L"one\r\ntwo\r\nthree", 2, out, size); }
static int Char(wchar_t* out, int size) { return CALL(corvix_char_at)(L"h\u00e9llo", 2, out, size); }
static int Reversed(wchar_t* out, int size) { return CALL(corvix_reverse_text)(L"abc", out, size); }
static int Before(wchar_t* out, int size) { return CALL(corvix_text_before_colon)(L"Bob: hi", out, size); }
static int After(wchar_t* out, int size) { return CALL(corvix_text_after_colon)(L"Bob: hi", out, size); }
static int Tab(wchar_t* out, int size) { return CALL(corvix_text_after_tab)(L"Bob:\thi", out, size); }
static int Lower(wchar_t* out, int size) { return CALL(corvix_lower_text)(L"AB\u00c9", out, size); }
static int Upper(wchar_t* out, int size) { return CALL(corvix_upper_text)(L"ab\u00e9", out, size); }
static int Listed(wchar_t* out, int size) { return CALL(corvix_list_to_text)(L"a\r\nb c", out, size); }
static int Hex(wchar_t* out, int size) { return CALL(corvix_hex_colour)(0xABC, out, size); }
static int Replace(wchar_t* out, int size) { return CALL(corvix_replace_text)(L"Hello hello", L"HELLO", L"bye", out, size); }

static void CheckHelpers(void) {
  static const struct {
    const char* what;
    int (*call)(wchar_t*, int);
    const wchar_t* want;
  } kCases[] = {{"swap", Swapped, L"bcabcb"}, {"get line", Line, L"two"},
                {"char at", Char, L"\u00e9"},   {"reverse", Reversed, L"cba"},
                {"before colon", Before, L"Bob"}, {"after colon", After, L"hi"},
                {"after tab", Tab, L"hi"},       {"lower", Lower, L"ab\u00e9"},
                {"upper", Upper, L"AB\u00c9"},   {"list to text", Listed, L"(a), (b c)"},
                {"hex colour", Hex, L"000ABC"},  {"replace", Replace, L"bye bye"}};
  wchar_t out[256], file[MAX_PATH + 32];
  size_t c;
  int got;
  for (c = 0; c < sizeof kCases / sizeof kCases[0]; ++c) {
    got = kCases[c].call(out, 256);
    Check(got == (int)wcslen(kCases[c].want) && wcscmp(out, kCases[c].want) == 0, "%s: %d \"%s\", not \"%s\"",
          kCases[c].what, got, U8(out), U8(kCases[c].want));
  }
  /* An INI value written and read back (the key in any letter case). */
  GetTempPathW(MAX_PATH, file);
  wcscat(file, L"corvix-capi-test.ini");
  DeleteFileW(file);
  Check(CALL(corvix_ini_write)(L"Idle", L"Reason", L"away \u00e9t\u00e9", file) == 0, "ini write");
  got = CALL(corvix_ini_read)(L"Idle", L"REASON", file, out, 256);
  Check(got == 8 && wcscmp(out, L"away \u00e9t\u00e9") == 0, "ini read %d \"%s\"", got, U8(out));
  Check(CALL(corvix_ini_read)(L"Idle", L"other", file, out, 256) == 0 && out[0] == 0, "ini read of a missing key");
  DeleteFileW(file);
}

static DWORD WINAPI OtherThread(LPVOID status) {
  *(int*)status = CALL(corvix_count_lines)(L"a");
  return 0;
}

static void CheckThreads(void) {
  int status = 0;
  HANDLE thread = CreateThread(NULL, 0, OtherThread, &status, 0, NULL);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  Check(status == CORVIX_E_THREAD, "a second thread got %d, not CORVIX_E_THREAD", status);
  Check(CALL(corvix_count_lines)(L"a") == 1, "the first thread is refused after the second's call");
}

#if defined(_WIN32) && !defined(_WIN64)
/* Calls `fn` with `n` arguments pushed on the stack, and says whether the
 * stack pointer is where it was afterwards (the callee took its arguments
 * off, as __stdcall does). */
static int KeepsStack(void (*fn)(void), int n, const void* const* args, int* status) {
  unsigned long before, after;
  int r;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "1: testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%%edx,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2: call *%%eax\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(r), "=S"(before), "=D"(after), "+c"(n), "+d"(args)
      : "a"(fn)
      : "memory", "cc");
  *status = r;
  return before == after;
}

static void CheckCallingConvention(void) {
  static wchar_t out[256];
  const void* none[1] = {NULL};
  const void* lines[1] = {L"a\r\nb"};
  const void* fade[4] = {L"FadeBlackRed", L"ab", out, (const void*)256};
  const void* custom[8] = {(const void*)0, (const void*)255, (const void*)2, (const void*)0, (const void*)3,
                           L"ab", out, (const void*)256};
  const void* read[5] = {L"s", L"k", L"capi_test.ini", out, (const void*)256};
  const struct {
    const char* name;
    int n;
    const void* const* args;
    int want;
  } kCalls[] = {{"corvix_people_count", 0, none, -1000},  {"corvix_count_lines", 1, lines, 2},
                {"corvix_fade", 4, fade, 42},            {"corvix_fade_custom", 8, custom, 42},
                {"corvix_ini_read", 5, read, -1000}};
  size_t c;
  int status = 0;
  /* The check tells the conventions apart: a __cdecl function leaves its
   * argument on the stack. */
  Check(!KeepsStack((void (*)(void))GetProcAddress(LoadLibraryW(L"msvcrt.dll"), "wcslen"), 1, lines, &status),
        "the stack check takes msvcrt's __cdecl wcslen for __stdcall");
  for (c = 0; c < sizeof kCalls / sizeof kCalls[0]; ++c) {
    const int kept = KeepsStack((void (*)(void))Proc(kCalls[c].name), kCalls[c].n, kCalls[c].args, &status);
    Check(kept, "%s: the stack is not as it was after the call (not __stdcall)", kCalls[c].name);
    Check(kCalls[c].want == -1000 || status == kCalls[c].want, "%s through the stack: %d", kCalls[c].name, status);
  }
}
#endif

/* ---- The automation against the simulated client. */

static HWND replies;
static char* reply;

static LRESULT CALLBACK ReplyProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lp;
    if (data->dwData == 0xC0517) {
      free(reply);
      reply = (char*)malloc(data->cbData + 1);
      memcpy(reply, data->lpData, data->cbData);
      reply[data->cbData] = 0;
      return TRUE;
    }
  }
  return DefWindowProcW(w, msg, wp, lp);
}

/* The sim's JSON reply to a request (empty when it did not answer). */
static const char* Command(const char* request) {
  HWND control = FindWindowW(L"CorvixSimControl", NULL);
  COPYDATASTRUCT data;
  DWORD_PTR answered = 0;
  free(reply);
  reply = NULL;
  data.dwData = 0xC0517;
  data.cbData = (DWORD)strlen(request);
  data.lpData = (void*)request;
  SendMessageTimeoutW(control, WM_COPYDATA, (WPARAM)replies, (LPARAM)&data, SMTO_NORMAL, 20000, &answered);
  return reply != NULL ? reply : "";
}

static int Contains(const char* text, const char* part) { return strstr(text, part) != NULL; }

static PROCESS_INFORMATION StartSim(void) {
  wchar_t exe[MAX_PATH], command[2 * MAX_PATH];
  wchar_t* slash;
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  int turn;
  memset(&si, 0, sizeof si);
  memset(&pi, 0, sizeof pi);
  si.cb = sizeof si;
  GetModuleFileNameW(NULL, exe, MAX_PATH);
  slash = wcsrchr(exe, L'\\');
  wcscpy(slash != NULL ? slash + 1 : exe, L"CorvixSim.exe");
  swprintf(command, 2 * MAX_PATH, L"\"%ls\" --parent %lu", exe, (unsigned long)GetCurrentProcessId());
  if (!CreateProcessW(exe, command, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return pi;
  for (turn = 0; turn < 400 && !Contains(Command("{\"cmd\": \"ping\"}"), "\"ok\":true"); ++turn) Sleep(50);
  return pi;
}

static void CheckAutomation(void) {
  WNDCLASSW wc;
  PROCESS_INFORMATION sim;
  wchar_t text[512], faded[512];
  double started, seconds;
  LARGE_INTEGER frequency, t0, t1;
  int status;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = ReplyProc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.lpszClassName = L"CorvixCapiTestReplies";
  RegisterClassW(&wc);
  replies = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
  sim = StartSim();
  Check(sim.hProcess != NULL, "CorvixSim.exe did not start");
  if (sim.hProcess == NULL) return;
  Check(Contains(Command("{\"cmd\": \"setup\", \"scenario\": {\"people\": {\"entries\": "
                             "[{\"name\": \"Bob\"}, {\"self\": true}, {\"name\": \"Kim\"}]}}}"), "\"ok\":true"), "the sim's setup");

  /* The signed-on user, the room, the people list. */
  Check(CALL(corvix_user)(text, 512) == 5 && wcscmp(text, L"Zarmo") == 0, "user \"%s\"", U8(text));
  Check(CALL(corvix_chat_room)(text, 512) == 5 && wcscmp(text, L"Lobby") == 0, "room \"%s\"", U8(text));
  Check(CALL(corvix_people_count)() == 3, "people count %d", CALL(corvix_people_count)());
  status = CALL(corvix_people_names)(1, text, 512);
  Check(status > 0 && wcscmp(text, L"Bob\r\nZarmo\r\nKim") == 0, "people names (%d) \"%s\"",
        status, U8(text));
  status = CALL(corvix_people_names)(0, text, 512);
  Check(status > 0 && wcscmp(text, L"Bob\r\nKim") == 0, "people names without the user \"%s\"",
        U8(text));

  /* A faded line posted: it is the room's last line. */
  CALL(corvix_fade)(L"FadeBlackGreenBlack", L"Hi there", faded, 512);
  Check(CALL(corvix_chat_send)(faded) == 0, "chat send");
  {
    char want[1024];
    WideCharToMultiByte(CP_UTF8, 0, faded, -1, want, (int)sizeof want, NULL, NULL);
    Check(Contains(Command("{\"cmd\": \"transcript\"}"), want), "the faded line is not in the transcript: %s", reply);
  }

  /* The IM switches went to the client. */
  Command("{\"cmd\": \"clear\"}");
  Check(CALL(corvix_im_switch)(CORVIX_IMS_OFF, L"") == 0, "IMs off");
  Check(CALL(corvix_im_switch)(CORVIX_IMS_ON_FOR, L"Kim") == 0, "IMs on for");
  Command("{\"cmd\": \"log\", \"filter\": {\"event\": \"im.switch\"}}");
  Check(Contains(reply, "\"name\":\"\",\"on\":false") && Contains(reply, "\"name\":\"Kim\",\"on\":true"),
        "the IM switches: %s", reply);

  /* An IM and a keyword reach the client with their texts in their places. */
  Command("{\"cmd\": \"clear\"}");
  Check(CALL(corvix_im_send)(L"Kim", L"hello Kim") == 0, "IM send");
  Check(CALL(corvix_keyword)(L"Corvix keyword") == 0, "keyword");
  Command("{\"cmd\": \"log\", \"filter\": {\"type\": \"event\"}}");
  Check(Contains(reply, "\"text\":\"hello Kim\",\"to\":\"Kim\""), "the IM: %s", reply);
  Check(Contains(reply, "\"text\":\"Corvix keyword\""), "the keyword: %s", reply);

  /* A hung client costs one send bound (and a second at most). */
  CALL(corvix_set_bound)(CORVIX_BOUND_SEND, 500);
  Command("{\"cmd\": \"faults.hang\", \"ms\": 4000}");
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&t0);
  status = CALL(corvix_chat_send)(L"into a hung client");
  QueryPerformanceCounter(&t1);
  started = (double)t0.QuadPart, seconds = ((double)t1.QuadPart - started) / (double)frequency.QuadPart;
  Check(status == CORVIX_E_REFUSED, "chat send to a hung client: %d, not CORVIX_E_REFUSED", status);
  Check(seconds < 1.5, "chat send to a hung client took %.2f s", seconds);
  Command("{\"cmd\": \"faults.unhang\"}");
  CALL(corvix_set_bound)(CORVIX_BOUND_SEND, 5000);

  /* Without a room: told apart from the client's refusal. */
  Command("{\"cmd\": \"room\", \"open\": false}");
  Check(CALL(corvix_chat_send)(L"x") == CORVIX_E_NOT_FOUND, "chat send without a room");
  Check(CALL(corvix_chat_room)(text, 512) == CORVIX_E_NOT_FOUND, "chat room without a room");
  Check(CALL(corvix_people_names)(1, text, 512) == CORVIX_E_NOT_FOUND, "people names without a room");
  Check(CALL(corvix_people_count)() == 0, "people count without a room");

  Command("{\"cmd\": \"quit\"}");
  WaitForSingleObject(sim.hProcess, 10000);
  CloseHandle(sim.hProcess);
  CloseHandle(sim.hThread);
}

int main(void) {
  dll = LoadLibraryW(L"corvix.dll");
  if (dll == NULL) {
    printf("FAILED: corvix.dll does not load (error %lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  CheckExports();
  CheckTexts();
  CheckBufferRule();
  CheckRefused();
  CheckHelpers();
  CheckThreads();
#if defined(_WIN32) && !defined(_WIN64)
  CheckCallingConvention();
#endif
  CheckAutomation();
  printf("%s\n", failures == 0 ? "capi_test: all passed" : "capi_test: FAILED");
  return failures == 0 ? 0 : 1;
}
