# 32-bit Windows (i686), for the machines that still run the 32-bit clients.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CORVIX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Floating point in SSE2 registers, as on x86-64: the x87 unit's wider
# intermediates round fades' colour steps differently. Needs a Pentium 4 or
# later.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
