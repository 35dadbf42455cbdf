// corvix.h as a C++ program includes it: the functions are extern "C".
#include "capi/corvix.h"

extern "C" int (CORVIX_CALL* const capi_header_cpp_fade)(const wchar_t*, const wchar_t*, wchar_t*, int) = corvix_fade;
