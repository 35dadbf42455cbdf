/* corvix.h: the plain C interface of corvix.dll.
 *
 * Colour fades, decorations, styles and string helpers for chat text, INI
 * settings, and automation of a running AOL client through its windows,
 * for C, C++ and any language that calls a DLL (Python ctypes, AutoHotkey
 * DllCall, VBA Declare, C# P/Invoke, Delphi). Compiles as C89, C99 and C++.
 * docs/c-interface.md tells the whole story; in short:
 *
 * - Texts are UTF-16, zero-terminated (const wchar_t*).
 * - A text result goes into the caller's buffer `out` of `size` characters
 *   (the terminating zero included). The function returns the result's full
 *   length in characters, without the zero, whatever `size` is. The result
 *   is written, zero-terminated, only when it fits (length < size); when it
 *   does not fit the buffer holds the empty text (out[0] = 0, when size > 0)
 *   and nothing else is written. So: ask with out = NULL, size = 0, then
 *   call again with length + 1. out may be NULL only when size is 0.
 * - Every function returns a negative CORVIX_E_ value on failure; the
 *   values 0 and above are results (a length, a count, 1 or 0 for yes or
 *   no, 0 for done).
 * - The first thread that calls the DLL is the only one it serves; calls
 *   from any other thread return CORVIX_E_THREAD.
 * - No memory changes hands: the DLL allocates nothing the caller frees.
 * - 32-bit: every function is __stdcall, exported under its plain name.
 */
#ifndef CORVIX_H
#define CORVIX_H

#include <stddef.h> /* wchar_t */

#if defined(_WIN32) && !defined(_WIN64)
#define CORVIX_CALL __stdcall
#else
#define CORVIX_CALL
#endif

#if defined(CORVIX_BUILDING_DLL)
#define CORVIX_API __declspec(dllexport)
#else
#define CORVIX_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Failures, each a negative return value. */
#define CORVIX_E_ARGUMENT (-1)  /* a NULL pointer, a negative size, a number out of range */
#define CORVIX_E_NAME (-2)      /* no fade, decoration, style or gradient of that name */
#define CORVIX_E_THREAD (-3)    /* called from another thread than the first caller's */
#define CORVIX_E_INTERNAL (-4)  /* the library failed inside (out of memory) */
#define CORVIX_E_NOT_FOUND (-5) /* the client's window for it is not there (no chat room, no IM) */
#define CORVIX_E_REFUSED (-6)   /* the client did not take it (gone, hung) or the file was not written */
#define CORVIX_E_TOO_LONG (-7)  /* the result is longer than an int counts */

/* ---- The library. */

/* The library's version, "MAJOR.MINOR.PATCH" (the buffer rule). */
CORVIX_API int CORVIX_CALL corvix_version(wchar_t* out, int size);

/* ---- Names of the fades, decorations, styles and gradients. */

#define CORVIX_LIST_FADES 0
#define CORVIX_LIST_DECORATIONS 1
#define CORVIX_LIST_STYLES 2
#define CORVIX_LIST_GRADIENTS 3
/* How many names the list holds. */
CORVIX_API int CORVIX_CALL corvix_name_count(int list);
/* Name `index` (from 0) of the list (the buffer rule); CORVIX_E_ARGUMENT for
 * an index outside it. Names are looked up in any letter case. */
CORVIX_API int CORVIX_CALL corvix_name(int list, int index, wchar_t* out, int size);

/* ---- Text. Each gives its result by the buffer rule. */

/* The text faded by the preset of that name ("FadeBlackGreenBlack"): each
 * character behind a font tag of its own. */
CORVIX_API int CORVIX_CALL corvix_fade(const wchar_t* name, const wchar_t* text, wchar_t* out, int size);

/* A fade of the caller's own: shape CORVIX_FADE_ONE_WAY with a span of 1 to
 * 255 (the level rises from span/n to span), or CORVIX_FADE_UP_AND_DOWN with
 * a span of 1 to 510 (it rises to 255 and folds back); each channel takes
 * one of the CORVIX_SOURCE_ values. */
#define CORVIX_FADE_ONE_WAY 0
#define CORVIX_FADE_UP_AND_DOWN 1
#define CORVIX_SOURCE_ZERO 0    /* 0 */
#define CORVIX_SOURCE_FULL 1    /* 255 */
#define CORVIX_SOURCE_LEVEL 2   /* the level */
#define CORVIX_SOURCE_INVERSE 3 /* 255 minus the level */
CORVIX_API int CORVIX_CALL corvix_fade_custom(int shape, int span, int red, int green, int blue,
                                              const wchar_t* text, wchar_t* out, int size);

/* The colour number 0x00BBGGRR of character i (from 1) of n in the fade of
 * that name; CORVIX_E_ARGUMENT unless 1 <= i <= n. */
CORVIX_API int CORVIX_CALL corvix_fade_colour(const wchar_t* name, int i, int n);
/* A colour number (its 32 bits unsigned) as the fades write it: six
 * hexadecimal digits, or more for a number above 0xFFFFFF. */
CORVIX_API int CORVIX_CALL corvix_hex_colour(int colour, wchar_t* out, int size);

/* The colour number 0x00BBGGRR of strip 0 (top) to 255 of the gradient of
 * that name ("Red", "Green", "Blue", "Magenta", "Yellow", "Grey"). */
CORVIX_API int CORVIX_CALL corvix_gradient_colour(const wchar_t* name, int strip);

/* The decoration of that name run on the text ("OverlineStars", ...). */
CORVIX_API int CORVIX_CALL corvix_decorate(const wchar_t* name, const wchar_t* text, wchar_t* out, int size);
/* The style of that name applied to the text ("MirrorText", "FlipText", ...). */
CORVIX_API int CORVIX_CALL corvix_style(const wchar_t* name, const wchar_t* text, wchar_t* out, int size);

/* Every `search`, in any letter case, replaced by `replacement`. */
CORVIX_API int CORVIX_CALL corvix_replace_text(const wchar_t* text, const wchar_t* search,
                                               const wchar_t* replacement, wchar_t* out, int size);
/* Every x becomes y and every y x, in one pass (letter case counts). */
CORVIX_API int CORVIX_CALL corvix_swap_text(const wchar_t* text, const wchar_t* x, const wchar_t* y,
                                            wchar_t* out, int size);
/* 0 for the empty text, else the number of carriage returns plus 1. */
CORVIX_API int CORVIX_CALL corvix_count_lines(const wchar_t* text);
/* Line k (from 1) without its line break; empty outside the text. */
CORVIX_API int CORVIX_CALL corvix_get_line(const wchar_t* text, int k, wchar_t* out, int size);
/* Character n (from 1); empty outside the text. */
CORVIX_API int CORVIX_CALL corvix_char_at(const wchar_t* text, int n, wchar_t* out, int size);
CORVIX_API int CORVIX_CALL corvix_reverse_text(const wchar_t* text, wchar_t* out, int size);
/* Before the first ":"; after it and the character behind it; after the
 * first tab. Empty when there is none. */
CORVIX_API int CORVIX_CALL corvix_text_before_colon(const wchar_t* text, wchar_t* out, int size);
CORVIX_API int CORVIX_CALL corvix_text_after_colon(const wchar_t* text, wchar_t* out, int size);
CORVIX_API int CORVIX_CALL corvix_text_after_tab(const wchar_t* text, wchar_t* out, int size);
CORVIX_API int CORVIX_CALL corvix_lower_text(const wchar_t* text, wchar_t* out, int size);
CORVIX_API int CORVIX_CALL corvix_upper_text(const wchar_t* text, wchar_t* out, int size);
/* "(" item "), " for each line of `lines` (CR LF between items), without the
 * last ", "; empty when the first item is empty. */
CORVIX_API int CORVIX_CALL corvix_list_to_text(const wchar_t* lines, wchar_t* out, int size);

/* ---- INI files. */

/* Stores the value; 0 when the file holds it and all it held before,
 * CORVIX_E_REFUSED when nothing was written (a name or value the file
 * would not read back as written, a file that is not text, a full drive). */
CORVIX_API int CORVIX_CALL corvix_ini_write(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                            const wchar_t* file);
/* The value (at most 749 characters); empty when there is none. */
CORVIX_API int CORVIX_CALL corvix_ini_read(const wchar_t* section, const wchar_t* key, const wchar_t* file,
                                           wchar_t* out, int size);

/* ---- The AOL client. Every call finds the client's windows afresh; every
 * wait is bounded (corvix_bound). The calls that read from the client run
 * again when called again, so give them a buffer big enough at once. */

/* The open chat room's name; CORVIX_E_NOT_FOUND without one. */
CORVIX_API int CORVIX_CALL corvix_chat_room(wchar_t* out, int size);
/* Posts a line; 0, CORVIX_E_NOT_FOUND without a room, CORVIX_E_REFUSED when
 * the client did not take it. */
CORVIX_API int CORVIX_CALL corvix_chat_send(const wchar_t* text);
/* Posts each line longer than 3 characters, a second apart; 0, or
 * CORVIX_E_NOT_FOUND without a room. */
CORVIX_API int CORVIX_CALL corvix_chat_send_lines(const wchar_t* text);
/* Runs a keyword; 0, CORVIX_E_REFUSED when the keyword box did not take it. */
CORVIX_API int CORVIX_CALL corvix_keyword(const wchar_t* text);
/* The signed-on screen name; the empty text when nobody is signed on. */
CORVIX_API int CORVIX_CALL corvix_user(wchar_t* out, int size);

/* Sends an instant message; 0. */
CORVIX_API int CORVIX_CALL corvix_im_send(const wchar_t* recipient, const wchar_t* message);
/* The client's instant message switches; `name` is for the _FOR forms and
 * must be "" for the others. 0. */
#define CORVIX_IMS_OFF 0
#define CORVIX_IMS_ON 1
#define CORVIX_IMS_OFF_FOR 2
#define CORVIX_IMS_ON_FOR 3
#define CORVIX_IMS_OFF_TAGGED 4
#define CORVIX_IMS_ON_TAGGED 5
CORVIX_API int CORVIX_CALL corvix_im_switch(int which, const wchar_t* name);
/* 1 when the name can receive instant messages, 0 when not or no answer. */
CORVIX_API int CORVIX_CALL corvix_im_available(const wchar_t* name);
/* 1 when a received instant message window is open, else 0. */
CORVIX_API int CORVIX_CALL corvix_im_open(void);
/* Its conversation; its last message. CORVIX_E_NOT_FOUND without one. */
CORVIX_API int CORVIX_CALL corvix_im_read(wchar_t* out, int size);
CORVIX_API int CORVIX_CALL corvix_im_last_line(wchar_t* out, int size);
/* Types the reply into it and sends it; 0, or CORVIX_E_NOT_FOUND. */
CORVIX_API int CORVIX_CALL corvix_im_respond(const wchar_t* reply);

/* Enters a room by its link; 0. */
#define CORVIX_ROOM_PRIVATE 0
#define CORVIX_ROOM_21 1
#define CORVIX_ROOM_61 2
CORVIX_API int CORVIX_CALL corvix_room_enter(int kind, const wchar_t* room);

/* Mail lists: pages 1 to 3 of the mailbox, CORVIX_MAIL_SAVED the
 * "Incoming/Saved Mail" window. Items count from 0. */
#define CORVIX_MAIL_SAVED 4
/* Items of the list; 0 without it. */
CORVIX_API int CORVIX_CALL corvix_mail_count(int list);
/* Column 2 (sender) or 3 (subject) of item n of page 1 or the saved mail. */
CORVIX_API int CORVIX_CALL corvix_mail_column(int list, int n, int column, wchar_t* out, int size);
/* Writes and sends a mail (recipients separated by ", "); 0. */
CORVIX_API int CORVIX_CALL corvix_mail_send(const wchar_t* recipients, const wchar_t* subject,
                                            const wchar_t* message);
/* Forwards the mail being read; drop_prefix 1 takes "Fwd: " off the subject. 0. */
CORVIX_API int CORVIX_CALL corvix_mail_forward(const wchar_t* recipients, const wchar_t* message, int drop_prefix);
/* Removes item n of page 1 or the saved mail; 0. */
CORVIX_API int CORVIX_CALL corvix_mail_remove(int list, int n);
/* Removes the page 1 items whose sender is (keep 0) or is not (keep 1) `sender`; 0. */
CORVIX_API int CORVIX_CALL corvix_mail_remove_sender(const wchar_t* sender, int keep);
/* Removes the items of page 1 or the saved mail that repeat an earlier one; 0. */
CORVIX_API int CORVIX_CALL corvix_mail_remove_duplicates(int list);

/* The chat room's people list: entries; 0 without a room. */
CORVIX_API int CORVIX_CALL corvix_people_count(void);
/* The screen names in list order, CR LF between them; include_self 1 keeps
 * the signed-on user's own. CORVIX_E_NOT_FOUND without a room. */
CORVIX_API int CORVIX_CALL corvix_people_names(int include_self, wchar_t* out, int size);
/* Ticks entry n (from 0) in its member window; 0 (nothing for an n outside). */
CORVIX_API int CORVIX_CALL corvix_people_tick(int n);
/* Ticks the entry of that name (any letter case; never the user's own); 0. */
CORVIX_API int CORVIX_CALL corvix_people_tick_name(const wchar_t* name);

/* A member's profile; "< No Profile >" when there is none, empty when the
 * client did not answer. */
CORVIX_API int CORVIX_CALL corvix_profile(const wchar_t* name, wchar_t* out, int size);
/* Sets the mail preferences as Corvix does; 0. */
CORVIX_API int CORVIX_CALL corvix_mail_preferences(void);
/* 1 when the parental controls can be set by the signed-on name, else 0. */
CORVIX_API int CORVIX_CALL corvix_parental_controls(void);

/* The client's menu bar: item `item` of menu `menu` (from 0), or the first
 * item holding the text; 0. */
CORVIX_API int CORVIX_CALL corvix_menu_run(int menu, int item);
CORVIX_API int CORVIX_CALL corvix_menu_run_text(const wchar_t* text);
/* The toolbar pop-up menu picks; 0, CORVIX_E_REFUSED when no menu came. */
#define CORVIX_TOOLBAR_3_DOWN_5 0
#define CORVIX_TOOLBAR_3_DOWN_4 1
#define CORVIX_TOOLBAR_3_UP_RIGHT 2
#define CORVIX_TOOLBAR_3_DOWN_2 3
#define CORVIX_TOOLBAR_MEMBER_PROFILE 4
#define CORVIX_TOOLBAR_MAIL_PREFERENCES 5
CORVIX_API int CORVIX_CALL corvix_toolbar_menu(int which);

/* The wait bounds, in milliseconds (CORVIX_BOUND_LIST_ITEMS: items). */
#define CORVIX_BOUND_WINDOW 0     /* a client window to appear or go */
#define CORVIX_BOUND_TEXT 1       /* a text to be filled in */
#define CORVIX_BOUND_POPUP_MENU 2 /* the toolbar pop-up menu */
#define CORVIX_BOUND_CLICK_LOOP 3 /* loops that click once a second */
#define CORVIX_BOUND_POLL_STEP 4  /* the longest sleep between two looks */
#define CORVIX_BOUND_LIST_CHANGE 5 /* a list to change after a removal */
#define CORVIX_BOUND_LIST_ITEMS 6 /* items of a client's list read */
#define CORVIX_BOUND_SEND 7       /* one message to be handled: what a hung client costs */
#define CORVIX_BOUND_ALIVE 8      /* a client marked hung to answer */
#define CORVIX_BOUND_FRAME_FORWARD 9 /* the client's frame to come forward once given the focus back */
/* The bound's value. */
CORVIX_API int CORVIX_CALL corvix_bound(int which);
/* Sets it (0 to 86400000 ms; items 0 and up); 0. */
CORVIX_API int CORVIX_CALL corvix_set_bound(int which, int value);

#ifdef __cplusplus
}
#endif

#endif /* CORVIX_H */
