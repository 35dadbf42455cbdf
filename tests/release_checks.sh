#!/usr/bin/env bash
# The release checks of scripts/test, run in its Wine environment (WINEPREFIX
# and DISPLAY set, both Windows builds made):
#  - README's library commands, as written, in a fresh clone of the last
#    commit (in the background while the rest runs): what they install is
#    what the 64-bit dev archive holds, byte for byte; and for 32 bits in
#    this tree's build;
#  - scripts/package makes the four archives, twice, with the same bytes;
#  - each archive, unpacked into an empty folder, holds what it should; its
#    programs' icons, versions and manifests are read back; its Corvix Idle
#    runs the demo tour against its own simulated client (the 32-bit one at
#    144 DPI);
#  - each archive's corvix.dll has its version resource and imports only
#    system DLLs;
#  - each dev archive, unpacked, holds its README.txt and builds
#    examples/post-faded with README's commands, which then posts its faded
#    line, with non-ASCII characters from its command line, into the
#    simulated client's room, as does examples/dll/post_faded.c built
#    against corvix.dll's MinGW import library; a program built by clang for
#    MSVC and linked by lld-link against corvix.lib calls corvix.dll; the package is refused, naming its toolchain
#    file, by a project configured without it; a C++17 user of the package
#    is refused by CMake with its message; a user of the six gradients (the
#    headers' older form, "local/gradient.h") builds against the 64-bit one
#    and runs; a user with a platform/platform.h of its own builds with
#    <corvix/...> and the older form beside it, and its ctest runs its test
#    under Wine with the archive alone, or says what to set.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
work="$root/build/release-checks"
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "release: FAILED: $*" >&2; failed=1; }
ok() { echo "release: $*"; }
# Builds here (the fresh clone's too) take the processors scripts/test gives.
export CMAKE_BUILD_PARALLEL_LEVEL="${CORVIX_JOBS:-$(nproc)}"
version="$(sed -n 's/^project(Corvix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

# README's library commands (the indented lines of its library section that
# start with "cmake"), run as written with DIR a folder of ours: in a fresh
# clone as they stand (64-bit, in the background), and for mingw32, as
# README says, in this tree's 32-bit build, which is reused (a fresh 32-bit
# build would cost the checks another two minutes on two cores).
readme_library_commands() {
  python3 - "$root/README.md" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text.split("## Using the library from another program", 1)[1].split("\n## ", 1)[0]
for line in section.splitlines():
    if line.startswith("    cmake "):
        print(line.strip())
PY
}
mapfile -t library_commands < <(readme_library_commands)
run_library_commands() {  # PRESET, in the current folder
  local command
  for command in "${library_commands[@]}"; do
    case "$command" in *" -S . "*) continue ;; esac  # a user's project: run on the dev archives below
    command="$(printf '%s' "$command" | sed -e "s|\bmingw\b|$1|g" -e "s|DIR|$work/installed-$1|g")"
    echo "+ $command"
    bash -c "$command" || return 1
  done
}
fresh_clone() {
  git clone -q "$root" "$work/clone" && cd "$work/clone" && run_library_commands mingw
}
[ "${#library_commands[@]}" -ge 3 ] || fail "README's library section has no commands to run (found ${#library_commands[@]})"
fresh_clone >"$work/clone.log" 2>&1 &
clone_pid=$!

# The four archives, twice.
archives=(dist/corvix-"$version"-{win64,win32}{,-dev}.zip)
if scripts/package >"$work/package1.log" 2>&1; then
  sha1="$(sha256sum "${archives[@]}")"
  if scripts/package >"$work/package2.log" 2>&1; then
    sha2="$(sha256sum "${archives[@]}")"
    [ "$sha1" = "$sha2" ] && ok "the four archives made twice, the same bytes" || fail "two package runs differ"
  else
    fail "second package run (log $work/package2.log)"
  fi
else
  cat "$work/package1.log" >&2
  fail "scripts/package"
fi

# Each archive on its own, from an empty folder.
tour="$root/build/mingw/bin/CorvixTour.exe"
# Unpacks dist/corvix-VERSION-NAME.zip into an empty folder of its own:
# sets zip, dir (that folder) and top (the archive's own folder in it).
unpack() {
  zip="dist/corvix-$version-$1.zip"
  [ -f "$zip" ] || { fail "$zip missing"; return 1; }
  dir="$work/$1"
  mkdir -p "$dir"
  (cd "$dir" && unzip -q "$root/$zip") || { fail "$zip does not unpack"; return 1; }
  top="$dir/corvix-$version-$1"
}

for arch in win64 win32; do
  unpack "$arch" || continue
  preset=mingw; [ "$arch" = win32 ] && preset=mingw32
  want="$( (sed 's/$/.exe/' "build/$preset/packaged-programs.txt"; printf '%s\n' corvix.dll corvix.h README.txt LICENSE CHANGELOG.md) |
          LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  have="$(ls "$top" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  for p in CorvixIdle.exe CorvixSim.exe CorvixSimCtl.exe corvix-text.exe; do
    [ -f "$top/$p" ] || fail "$arch: $p is missing"
  done
  [ "$have" = "$want" ] && ok "$arch: the archive holds $want" || fail "$arch: the archive holds $have"
  if grep -q $'[^\r]$' "$top/README.txt" || ! grep -q "^Version $version"$'\r$' "$top/README.txt"; then
    fail "$arch: README.txt is not CRLF text naming version $version"
  fi
  # The version where a user sees it (the version resources and --version),
  # the icons and the manifests of every program, read from the files.
  windres=x86_64-w64-mingw32-windres; [ "$arch" = win32 ] && windres=i686-w64-mingw32-windres
  if python3 tests/resources_check.py "$windres" "$top" "$version"; then
    ok "$arch: every program has its icon, a version resource saying $version and its manifest"
  else
    fail "$arch: the programs' resources"
  fi
  # corvix.dll: its version, and only system DLLs.
  objdump=x86_64-w64-mingw32-objdump; [ "$arch" = win32 ] && objdump=i686-w64-mingw32-objdump
  imports="$("$objdump" -p "$top/corvix.dll" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' |
             grep -vxE 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|WINMM.DLL|MSVCRT.DLL|ADVAPI32.DLL' | tr '\n' ' ')"
  dllrc="$("$windres" -i "$top/corvix.dll" -O rc 2>/dev/null)"
  if [ -z "$imports" ] && grep -q "FILEVERSION ${version//./, }, 0" <<<"$dllrc" &&
     grep -q 'VALUE "OriginalFilename", "corvix.dll"' <<<"$dllrc" && grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$dllrc"; then
    ok "$arch: corvix.dll says $version in its version resource and imports only system DLLs"
  else
    fail "$arch: corvix.dll imports $imports or lacks its version resource"
  fi
  said="$(wine "$top/corvix-text.exe" --version </dev/null 2>&1 | tr -d '\r')"
  case "$said" in *" $version") ok "$arch: corvix-text --version says $version" ;;
                  *) fail "$arch: corvix-text --version says \"$said\"" ;; esac
  # The 32-bit tour runs at 144 DPI (150 %): the tour checks that both
  # windows are whole on the screen; the screenshot is kept to look at.
  dpi=96; [ "$arch" = win32 ] && dpi=144
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 </dev/null
  if CORVIX_SIM_EXE="$(winepath -w "$top/CorvixSim.exe")" wine "$tour" --idle "$(winepath -w "$top/CorvixIdle.exe")" \
       --scenario "$(winepath -w "$root/sim/scenarios/demo.json")" --transcript "$(winepath -w "$dir/transcript.tsv")" \
       --screenshot "$(winepath -w "$dir/screenshot.bmp")" >"$dir/tour.log" 2>&1 </dev/null &&
     [ "$(wc -l <"$dir/transcript.tsv")" -eq 12 ]; then
    ok "$arch: Corvix Idle from the archive ran the tour against the archive's simulated client at $dpi DPI"
  else
    cat "$dir/tour.log" >&2
    fail "$arch: Corvix Idle from the archive at $dpi DPI"
  fi
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1 </dev/null
  convert "$dir/screenshot.bmp" "$dir/screenshot-${dpi}dpi.png" 2>/dev/null && rm -f "$dir/screenshot.bmp"
done

# Each dev archive: what it holds, then README's commands for a user's
# project on its example, which runs against the archive's simulated client.
ctl_of() { echo "$work/$1/corvix-$version-$1/CorvixSimCtl.exe"; }
for arch in win64 win32; do
  unpack "$arch-dev" || continue
  missing=""
  for f in include/corvix/aol/core.h include/corvix/text/fade.h include/corvix/local/ini.h \
           include/corvix/local/gradient.h include/corvix/platform/draw.h \
           include/corvix/platform/platform.h lib/libcorvix_text.a lib/libcorvix_platform.a lib/libcorvix_local.a \
           lib/libcorvix_aol.a lib/cmake/Corvix/CorvixConfig.cmake share/corvix/toolchains/mingw-w64.cmake \
           share/corvix/toolchains/mingw-w64-i686.cmake share/corvix/toolchains/wine-run \
           examples/post-faded/CMakeLists.txt library.md README.txt LICENSE \
           bin/corvix.dll include/corvix.h lib/libcorvix.dll.a lib/corvix.lib examples/dll/post_faded.c \
           examples/dll/post_faded.py examples/dll/post_faded.ahk examples/dll/PostFaded.bas c-interface.md; do
    [ -f "$top/$f" ] || missing+=" $f"
  done
  internal="$(cd "$top/include/corvix" && ls text/casemap.h text/inplace.h text/names.h local/ini_text.h platform/handles.h 2>/dev/null | tr '\n' ' ')"
  [ -z "$missing" ] && [ -z "$internal" ] && ok "$arch-dev: the library, its package, the toolchain files, the example and the guide; no internal headers" ||
    fail "$arch-dev: lacks$missing; holds internal headers: $internal"
  toolchain=mingw-w64.cmake; [ "$arch" = win32 ] && toolchain=mingw-w64-i686.cmake
  if [ -f "$top/README.txt" ] && { grep -q $'[^\r]$' "$top/README.txt" || ! grep -q "^Version $version"$'\r$' "$top/README.txt" ||
                                   ! grep -q "toolchains/$toolchain"$'\r$' "$top/README.txt"; }; then
    fail "$arch-dev: README.txt is not CRLF text naming version $version and $toolchain"
  fi
  # Configured without the toolchain file (natively, on this Linux machine),
  # the package is refused, naming the toolchain file to give.
  native="$dir/native"
  if cmake -S "$top/examples/post-faded" -B "$native" -DCMAKE_PREFIX_PATH="$top" >"$dir/native.log" 2>&1; then
    fail "$arch-dev: configured without the toolchain file, the package was accepted"
  elif tr -d '\n ' <"$dir/native.log" | grep -qF -- "-DCMAKE_TOOLCHAIN_FILE=$top/share/corvix/toolchains/$toolchain"; then
    ok "$arch-dev: configured without the toolchain file, the package is refused, naming it"
  else
    cat "$dir/native.log" >&2
    fail "$arch-dev: configured without the toolchain file, refused without naming it"
  fi
  example="$top/examples/post-faded"
  built=1
  for command in "${library_commands[@]}"; do
    case "$command" in *" -S . "*) ;; *) continue ;; esac
    command="$(printf '%s' "$command" | sed -e "s|mingw-w64.cmake|$toolchain|" -e "s|DIR|$top|g")"
    (cd "$example" && bash -c "$command" && cmake --build build) >"$dir/example.log" 2>&1 || built=""
  done
  if [ -z "$built" ] || [ ! -f "$example/build/post-faded.exe" ]; then
    cat "$dir/example.log" >&2
    fail "$arch-dev: the example does not build with README's commands"
    continue
  fi
  ok "$arch-dev: the example builds with README's commands"
  sim="$work/$arch/corvix-$version-$arch/CorvixSim.exe" ctl="$(ctl_of "$arch")"
  wine "$sim" </dev/null >"$dir/sim.log" 2>&1 &
  sim_pid=$!
  # Characters outside ASCII that the client's code page has: they reach the
  # room only when the program reads its wide command line.
  if wine "$ctl" ping --wait 20 >/dev/null 2>&1 </dev/null &&
     wine "$example/build/post-faded.exe" Héllo wörld </dev/null; then
    want="$(build/native/bin/corvix-text fade FadeBlackGreenBlack Héllo wörld)"
    got="$(wine "$ctl" transcript --compact </dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["lines"][-1]["html"])')"
    [ "$got" = "$want" ] && ok "$arch-dev: the example posted its faded line, \"Héllo wörld\"" ||
      fail "$arch-dev: the example posted \"$got\", not \"$want\""
  else
    fail "$arch-dev: the example did not run against the simulated client"
  fi
  # corvix.dll from C: the example built with MinGW's import library, and a
  # program of MSVC's conventions (clang, lld-link, corvix.lib), whose exit
  # status is the length corvix_fade gives (42).
  triple=x86_64; [ "$arch" = win32 ] && triple=i686
  dllc="$dir/dll-c"
  mkdir -p "$dllc"
  cp "$top/bin/corvix.dll" "$dllc/"
  printf '#include "corvix.h"\nint __stdcall entry(void) { return corvix_fade(L"FadeBlackRed", L"ab", 0, 0); }\n' >"$dllc/msvc.c"
  if "$triple-w64-mingw32-gcc" -std=c99 -Wall -Wextra -Werror "$top/examples/dll/post_faded.c" -I"$top/include" \
       -L"$top/lib" -lcorvix -o "$dllc/post_faded.exe" >"$dllc/build.log" 2>&1 &&
     wine "$ctl" say '{"user": "Bob", "html": "-"}' >/dev/null 2>&1 </dev/null &&
     (cd "$dllc" && wine ./post_faded.exe </dev/null >>"$dllc/build.log" 2>&1); then
    want="$(build/native/bin/corvix-text fade FadeBlackGreenBlack Hello from Corvix)"
    got="$(wine "$ctl" transcript --compact </dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["lines"][-1]["html"])')"
    [ "$got" = "$want" ] && ok "$arch-dev: examples/dll/post_faded.c, built against corvix.dll, posted its faded line" ||
      fail "$arch-dev: examples/dll/post_faded.c posted \"$got\", not \"$want\""
  else
    cat "$dllc/build.log" >&2
    fail "$arch-dev: examples/dll/post_faded.c does not build or run against corvix.dll"
  fi
  if clang --target="$triple-pc-windows-msvc" -ffreestanding -I"$top/include" -c "$dllc/msvc.c" -o "$dllc/msvc.obj" &&
     lld-link /nologo /entry:entry /subsystem:console /nodefaultlib "$dllc/msvc.obj" "$top/lib/corvix.lib" \
       /out:"$dllc/msvc.exe" >"$dllc/msvc.log" 2>&1; then
    (cd "$dllc" && wine ./msvc.exe </dev/null >/dev/null 2>&1)
    status=$?
    [ "$status" -eq 42 ] && ok "$arch-dev: a program linked by MSVC's rules against corvix.lib calls corvix.dll" ||
      fail "$arch-dev: the program linked against corvix.lib ended with $status, not 42"
  else
    cat "$dllc/msvc.log" >&2
    fail "$arch-dev: clang and lld-link do not link against corvix.lib"
  fi
  wine "$ctl" quit >/dev/null 2>&1 </dev/null
  wait "$sim_pid" 2>/dev/null
done

# A user's project that asks for C++17 gets CMake's message, not a compile
# error inside a header.
cxx17="$work/cxx17"
mkdir -p "$cxx17"
cp examples/post-faded/main.cpp "$cxx17/"
cat >"$cxx17/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Cxx17User LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(Corvix 1 REQUIRED)
add_executable(cxx17-user main.cpp)
target_link_libraries(cxx17-user PRIVATE Corvix::aol Corvix::text)
CMAKE
dev64="$work/win64-dev/corvix-$version-win64-dev"
if cmake -S "$cxx17" -B "$cxx17/build" -DCMAKE_PREFIX_PATH="$dev64" \
     -DCMAKE_TOOLCHAIN_FILE="$dev64/share/corvix/toolchains/mingw-w64.cmake" >"$cxx17/configure.log" 2>&1; then
  fail "a C++17 user of the package was not refused"
elif grep -q "Corvix needs C++20, but target cxx17-user" "$cxx17/configure.log"; then
  ok "a C++17 user of the package is refused by CMake, naming its target"
else
  cat "$cxx17/configure.log" >&2
  fail "a C++17 user of the package failed without the package's message"
fi

# The six gradients, drawn on a window and on a device context, from the
# installed library: a user's program that calls each of them builds and runs.
gradients="$work/gradients"
mkdir -p "$gradients"
cat >"$gradients/main.cpp" <<'CPP'
#include "local/gradient.h"

int main() {
  using namespace corvix;
  for (auto draw : {&local::FormGradientRed, &local::FormGradientGreen, &local::FormGradientBlue,
                    &local::FormGradientMagenta, &local::FormGradientYellow, &local::FormGradientGrey})
    draw(0);
  local::FormGradient(text::Gradient::Grey, 0);
  local::DrawGradient(text::Gradient::Grey, 0, 10, 10);
  return 0;
}
CPP
cat >"$gradients/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(GradientsUser LANGUAGES CXX)
find_package(Corvix 1 REQUIRED)
add_executable(gradients-user main.cpp)
target_link_libraries(gradients-user PRIVATE Corvix::local)
CMAKE
if cmake -S "$gradients" -B "$gradients/build" -DCMAKE_PREFIX_PATH="$dev64" \
     -DCMAKE_TOOLCHAIN_FILE="$dev64/share/corvix/toolchains/mingw-w64.cmake" >"$gradients/build.log" 2>&1 &&
   cmake --build "$gradients/build" >>"$gradients/build.log" 2>&1 &&
   wine "$gradients/build/gradients-user.exe" </dev/null >>"$gradients/build.log" 2>&1; then
  ok "win64-dev: the six gradients build and run from the installed library"
else
  cat "$gradients/build.log" >&2
  fail "win64-dev: the gradients from the installed library"
fi

# A user's project with folders of its own, among them platform/platform.h:
# one source includes the headers as <corvix/...> beside its own header, one
# in the older form ("aol/core.h"). Its test runs through the toolchain's
# runner with the archive alone: in Wine's own prefix (~/.wine; here a link
# to this prefix), without Corvix's scripts; without Wine it says what to set.
own="$work/own-folders"
mkdir -p "$own/platform"
cat >"$own/platform/platform.h" <<'CPP'
#pragma once
namespace mine { inline int Answer() { return 42; } }
CPP
cat >"$own/main.cpp" <<'CPP'
#include <corvix/aol/core.h>
#include <corvix/text/fade.h>

#include "platform/platform.h"

bool OlderForm();

int main() {
  return mine::Answer() == 42 && !corvix::text::FadeBlackGreenBlack(u"x").empty() && OlderForm() ? 0 : 1;
}
CPP
cat >"$own/older.cpp" <<'CPP'
#include "aol/core.h"
#include "text/fade.h"

bool OlderForm() { return !corvix::text::FadeBlackGreenBlack(u"y").empty(); }
CPP
cat >"$own/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(OwnFolders LANGUAGES CXX)
find_package(Corvix 1 REQUIRED)
add_executable(own-folders main.cpp older.cpp)
target_include_directories(own-folders PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(own-folders PRIVATE Corvix::aol Corvix::text)
enable_testing()
add_test(NAME own-folders COMMAND own-folders)
CMAKE
if cmake -S "$own" -B "$own/build" -DCMAKE_PREFIX_PATH="$dev64" \
     -DCMAKE_TOOLCHAIN_FILE="$dev64/share/corvix/toolchains/mingw-w64.cmake" >"$own/build.log" 2>&1 &&
   cmake --build "$own/build" >>"$own/build.log" 2>&1; then
  ok "win64-dev: a user's program with its own platform/platform.h builds with <corvix/...> and the older form"
  mkdir -p "$own/home"
  ln -sfn "$WINEPREFIX" "$own/home/.wine"
  if (cd "$own/build" && env -u WINEPREFIX -u CORVIX_DESKTOP_DIR HOME="$own/home" ctest --output-on-failure) \
       >"$own/ctest.log" 2>&1; then
    ok "win64-dev: the user's ctest runs its test under Wine with the archive alone"
  else
    cat "$own/ctest.log" >&2
    fail "win64-dev: the user's ctest with the archive alone"
  fi
  if (cd "$own/build" && WINE="$own/no-wine" ctest --output-on-failure) >"$own/no-wine.log" 2>&1; then
    fail "win64-dev: the user's ctest passed without Wine"
  elif grep -q "Wine (\"$own/no-wine\") is not found.*set WINE" "$own/no-wine.log"; then
    ok "win64-dev: without Wine, the user's ctest says what to set"
  else
    cat "$own/no-wine.log" >&2
    fail "win64-dev: without Wine, the user's ctest does not say what to set"
  fi
else
  cat "$own/build.log" >&2
  fail "win64-dev: a user's program with its own platform/platform.h"
fi

# The fresh clone's install is the 64-bit dev archive's library, byte for
# byte; the 32-bit commands install from this tree's build.
sums() { (cd "$1" && find include lib share -type f | LC_ALL=C sort | xargs sha256sum); }
if wait "$clone_pid"; then
  ok "README's library commands ran as written in a fresh clone"
  if [ "$(sums "$work/installed-mingw")" = "$(sums "$dev64")" ]; then
    ok "the fresh clone installed what the win64 dev archive holds"
  else
    diff <(sums "$work/installed-mingw") <(sums "$dev64") | head -n 20 >&2
    fail "the fresh clone's install differs from the win64 dev archive"
  fi
else
  tail -n 40 "$work/clone.log" >&2
  fail "README's library commands in a fresh clone (log $work/clone.log)"
fi
if run_library_commands mingw32 >"$work/install32.log" 2>&1 &&
   [ -f "$work/installed-mingw32/lib/libcorvix_aol.a" ] && [ -f "$work/installed-mingw32/lib/cmake/Corvix/CorvixConfig.cmake" ]; then
  ok "README's library commands for mingw32 install the 32-bit library"
else
  tail -n 40 "$work/install32.log" >&2
  fail "README's library commands for mingw32 (log $work/install32.log)"
fi

exit "$failed"
