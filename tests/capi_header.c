/* corvix.h as a C89 program includes it. */
#include "capi/corvix.h"

int (CORVIX_CALL *const capi_header_c_fade)(const wchar_t*, const wchar_t*, wchar_t*, int) = corvix_fade;
