# The import libraries of corvix.dll for the exports the .def names (DEF):
# corvix.lib, the one MSVC's linker takes (llvm-dlltool), and on 32-bit
# MinGW's libcorvix.dll.a made again (GNU dlltool). On 32-bit a caller of a
# __stdcall function looks for its name with @ and the bytes of its
# arguments, read here from the DLL's symbols; -k imports the plain name the
# DLL exports. (The linker's own 64-bit import library needs nothing more.)
# cmake -DLLVM_DLLTOOL=... -DGNU_DLLTOOL=... -DNM=... -DMACHINE=i386|i386:x86-64
#       -DDLL=... -DDEF=... -DMSVC_LIB=... -DMINGW_LIB=... -P capi_import_libs.cmake
file(STRINGS ${DEF} lines REGEX "^  corvix_")
execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${DLL}")
endif()
set(def "LIBRARY corvix.dll\nEXPORTS\n")
foreach(line ${lines})
  string(STRIP "${line}" name)
  set(entry ${name})
  if(MACHINE STREQUAL "i386")
    if(NOT symbols MATCHES " T _${name}(@[0-9]+)\n")
      message(FATAL_ERROR "corvix.dll has no __stdcall ${name}")
    endif()
    set(entry ${name}${CMAKE_MATCH_1})
  endif()
  string(APPEND def "  ${entry}\n")
endforeach()
set(decorated ${DEF}-decorated.def)
file(WRITE ${decorated} "${def}")
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
endfunction()
if(MACHINE STREQUAL "i386")
  run(${LLVM_DLLTOOL} -m i386 -D corvix.dll -d ${decorated} -l ${MSVC_LIB} -k)
  run(${GNU_DLLTOOL} -D corvix.dll -d ${decorated} -l ${MINGW_LIB} -k)
else()
  run(${LLVM_DLLTOOL} -m i386:x86-64 -D corvix.dll -d ${decorated} -l ${MSVC_LIB})
endif()
