# The layers of the system, held apart by the build.
#
# Each library's headers are reached only through an include root of its
# own, <build>/layers/<folder>, which holds nothing but two links to the
# folder: <folder> and corvix/<folder>, so its headers are found both as
# "aol/core.h" and as <corvix/aol/core.h> (the form the headers use among
# themselves, as the installed package has them). A library's files see its
# own headers and those of the libraries it links, no others, so a lower
# layer that includes a higher layer's header fails to build, in either form. The layers, lowest first; each includes only those
# below it:
#   platform, text   the bottom (neither includes the other; text is
#                    portable C++)
#   local
#   aol
#   app, and beside it capi (corvix.dll's C interface over the libraries)
# and beside them sim, the simulated client, which includes text only and
# which none of the system's libraries includes; and cli, the programs'
# command lines, which includes no other layer. The programs, tests,
# benchmarks and fuzz targets stand above every layer and include from the
# source root. The ctest "layers" checks these rules (corvix_layer_checks).

set(CORVIX_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
# Where a link cannot be made (Windows without the right to make one), the
# libraries fall back to the source root, with headers that forward
# <corvix/...> to it, and the rules are not enforced. A global property, so
# that every folder's libraries and the checks see it.
set_property(GLOBAL PROPERTY CORVIX_LAYERS_ENFORCED ON)

# Gives `target` the include root of the layer in `folder`, PUBLIC (a
# library) or PRIVATE (a program).
function(corvix_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "PRIVATE" "" "")
  set(scope PUBLIC)
  if(arg_PRIVATE)
    set(scope PRIVATE)
  endif()
  set(root ${CORVIX_LAYER_ROOTS}/${folder})
  set(failed "")
  foreach(link ${folder} corvix/${folder})
    if(NOT IS_SYMLINK ${root}/${link})
      get_filename_component(parent ${root}/${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${link} SYMBOLIC RESULT failed)
      if(failed)
        message(STATUS "Layers not enforced: no link ${root}/${link} (${failed})")
        set_property(GLOBAL PROPERTY CORVIX_LAYERS_ENFORCED OFF)
        break()
      endif()
    endif()
  endforeach()
  if(failed)
    set(root ${PROJECT_SOURCE_DIR})
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${CORVIX_LAYER_ROOTS}/forward>)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header ${headers})
      file(CONFIGURE OUTPUT ${CORVIX_LAYER_ROOTS}/forward/corvix/${header}
           CONTENT "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
    endforeach()
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()

# The rules: each layer, then the layers it must not include.
set(CORVIX_LAYER_RULES
    "platform: text local aol app sim capi"
    "text: platform local aol app sim capi"
    "local: aol app sim capi"
    "aol: app sim capi"
    "app: sim capi"
    "capi: app sim"
    "sim: platform local aol app capi"
    "cli: platform text local aol app sim capi")
set(CORVIX_LAYER_TARGET_platform corvix_platform)
set(CORVIX_LAYER_TARGET_text corvix_text)
set(CORVIX_LAYER_TARGET_local corvix_local)
set(CORVIX_LAYER_TARGET_aol corvix_aol)
set(CORVIX_LAYER_TARGET_app corvix_app)
set(CORVIX_LAYER_TARGET_capi corvix)
set(CORVIX_LAYER_TARGET_sim corvix_sim_core)
set(CORVIX_LAYER_TARGET_cli corvix_cli)

# One file of the ctest "layers": `content` compiled with the flags of
# `target`, which must come out as `expect` (compiles, or refused because
# `header` is not found). Appends the entry to `checks` in the caller.
function(corvix_layer_check name expect header target content)
  set(dir ${CMAKE_BINARY_DIR}/layer-checks)
  file(CONFIGURE OUTPUT ${dir}/${name}.cpp CONTENT "${content}")
  add_library(corvix_layer_check_${name} OBJECT EXCLUDE_FROM_ALL ${dir}/${name}.cpp)
  target_link_libraries(corvix_layer_check_${name} PRIVATE ${target})
  add_dependencies(corvix_layer_checks corvix_layer_check_${name})
  set(checks ${checks} "${expect}|${name}|${header}|$<TARGET_OBJECTS:corvix_layer_check_${name}>" PARENT_SCOPE)
endfunction()

# The ctest "layers": for every layer this build has, two files compiled
# with the layer's flags for each layer it must not include, which include a
# header of that layer ("aol/core.h" and <corvix/aol/core.h>) and must be
# refused because the header is not found; and one that includes the
# layer's own header and must compile. The headers of platform, text, local
# and aol (those installed and the internal ones alike) include Corvix's as
# <corvix/...> only, so that a user's own folders (a "platform/platform.h"
# of theirs) never stand in for them; the test reads them for any
# #include "...". Every
# public header of the installed libraries compiles on its own: the build
# compiles a header so where a source of its library includes it first (as
# each source does with its own header; not in a library compiled as one
# file), and the test compiles each of the others alone (the platform's,
# whose sources include windows.h first, and those without a source); the
# sources are read when CMake configures. The platform's message values
# must compile before windows.h too. The files
# are built by the test (they are not part of the build), all in one build
# command, so the test never runs two builds of the folder at once.
function(corvix_layer_checks)
  get_property(enforced GLOBAL PROPERTY CORVIX_LAYERS_ENFORCED)
  if(NOT enforced)
    return()
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/layer-checks)
  add_custom_target(corvix_layer_checks)
  set(checks "")
  foreach(rule ${CORVIX_LAYER_RULES})
    string(REGEX MATCH "^([a-z]+): (.*)$" _ "${rule}")
    set(layer ${CMAKE_MATCH_1})
    string(REPLACE " " ";" higher "${CMAKE_MATCH_2}")
    set(target ${CORVIX_LAYER_TARGET_${layer}})
    if(NOT TARGET ${target})
      continue()
    endif()
    foreach(other ${layer} ${higher})
      file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${other}/*.h)
      list(SORT headers)
      list(GET headers 0 header)
      if(other STREQUAL layer)
        corvix_layer_check(${layer}_includes_its_own compiles corvix/${header} ${target} "#include <corvix/${header}>\n")
      else()
        corvix_layer_check(${layer}_includes_${other} refused ${header} ${target} "#include \"${header}\"\n")
        corvix_layer_check(${layer}_includes_${other}_corvix refused corvix/${header} ${target}
                           "#include <corvix/${header}>\n")
      endif()
    endforeach()
  endforeach()
  set(library_headers "")
  foreach(layer platform text local aol)
    set(target ${CORVIX_LAYER_TARGET_${layer}})
    if(NOT TARGET ${target})
      continue()
    endif()
    file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${layer}/*.h)
    list(APPEND library_headers ${headers})
    list(REMOVE_ITEM headers ${CORVIX_INTERNAL_HEADERS})
    file(GLOB sources ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
    # A library compiled as one file (UNITY_BUILD) compiles its sources one
    # after another, so none of its headers is compiled alone by the build.
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      set(sources "")
    endif()
    set(first "")
    foreach(source ${sources})
      file(STRINGS ${source} includes REGEX "^#include ")
      list(POP_FRONT includes line)
      if(line MATCHES "^#include [\"<](corvix/)?([^\">]+)[\">]")
        list(APPEND first ${CMAKE_MATCH_2})
      endif()
    endforeach()
    foreach(header ${headers})
      if(NOT header IN_LIST first)
        string(MAKE_C_IDENTIFIER ${header} id)
        corvix_layer_check(alone_${id} compiles corvix/${header} ${target} "#include <corvix/${header}>\n")
      endif()
    endforeach()
  endforeach()
  if(TARGET corvix_platform)
    corvix_layer_check(platform_messages_before_windows compiles corvix/platform/messages.h corvix_platform
                       "#include <corvix/platform/messages.h>\n#include <windows.h>\nstatic_assert(WM_SETTEXT == 0x000C);\n")
  endif()
  string(JOIN "," checks ${checks})
  string(JOIN "," library_headers ${library_headers})
  add_test(NAME layers
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCHECKS=${checks}
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DHEADERS=${library_headers}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
endfunction()
