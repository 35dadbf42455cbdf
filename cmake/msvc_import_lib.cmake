# corvix.lib, the import library MSVC's linker takes, for the exports the
# .def names (DEF): on 32-bit each with the @ and argument bytes MSVC's
# callers look for, read from the DLL's symbols; -k imports the plain name
# the DLL exports.
# cmake -DDLLTOOL=... -DNM=... -DMACHINE=i386|i386:x86-64 -DDLL=... -DDEF=... -DOUT=... -P msvc_import_lib.cmake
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
set(msvc_def ${DEF}-msvc.def)
file(WRITE ${msvc_def} "${def}")
set(kill "")
if(MACHINE STREQUAL "i386")
  set(kill -k)
endif()
execute_process(COMMAND ${DLLTOOL} -m ${MACHINE} -D corvix.dll -d ${msvc_def} -l ${OUT} ${kill}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "llvm-dlltool could not make ${OUT}")
endif()
