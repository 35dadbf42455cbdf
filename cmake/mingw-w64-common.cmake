# Cross-compile for Windows with MinGW-w64 (posix thread model, so
# std::thread and std::mutex exist). The including file sets
# CORVIX_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR. Programs are linked
# statically so they run under Wine and on Windows without extra DLLs, and
# carry no link time stamp, so two builds of the same sources are the same
# bytes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CORVIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVIX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CORVIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also from CMAKE_PREFIX_PATH as given: another project finds an
# installed Corvix with -DCMAKE_PREFIX_PATH=DIR.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Tests built here run under Wine (wine-run says what it needs), unless the
# project is configured with a runner of its own
# (-DCMAKE_CROSSCOMPILING_EMULATOR=...).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
