#!/usr/bin/env bash
# The release checks of scripts/test, run in its Wine environment (WINEPREFIX
# and DISPLAY set, both Windows builds made):
#  - scripts/package makes both archives, twice, with the same bytes;
#  - each archive, unpacked into an empty folder, holds what it should, and
#    its Corvix Idle runs the demo tour against its own simulated client;
#  - the library, installed into an empty prefix, builds examples/post-faded,
#    which then posts its faded line into the simulated client's room.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
work="$root/build/release-checks"
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "release: FAILED: $*" >&2; failed=1; }
ok() { echo "release: $*"; }
version="$(sed -n 's/^project(Corvix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

# Both archives, twice.
if scripts/package >"$work/package1.log" 2>&1; then
  sha1="$(sha256sum dist/corvix-"$version"-win64.zip dist/corvix-"$version"-win32.zip)"
  if scripts/package >"$work/package2.log" 2>&1; then
    sha2="$(sha256sum dist/corvix-"$version"-win64.zip dist/corvix-"$version"-win32.zip)"
    [ "$sha1" = "$sha2" ] && ok "both archives made twice, the same bytes" || fail "two package runs differ"
  else
    fail "second package run (log $work/package2.log)"
  fi
else
  cat "$work/package1.log" >&2
  fail "scripts/package"
fi

# Each archive on its own, from an empty folder.
tour="$root/build/mingw/bin/CorvixTour.exe"
for arch in win64 win32; do
  zip="dist/corvix-$version-$arch.zip"
  [ -f "$zip" ] || { fail "$zip missing"; continue; }
  dir="$work/$arch"
  mkdir -p "$dir"
  (cd "$dir" && unzip -q "$root/$zip") || { fail "$zip does not unpack"; continue; }
  top="$dir/corvix-$version-$arch"
  preset=mingw; [ "$arch" = win32 ] && preset=mingw32
  want="$( (sed 's/$/.exe/' "build/$preset/packaged-programs.txt"; printf '%s\n' README.md LICENSE CHANGELOG.md) |
          LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  have="$(ls "$top" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  for p in CorvixIdle.exe CorvixSim.exe CorvixSimCtl.exe corvix-text.exe; do
    [ -f "$top/$p" ] || fail "$arch: $p is missing"
  done
  [ "$have" = "$want" ] && ok "$arch: the archive holds $want" || fail "$arch: the archive holds $have"
  # The version where a user sees it (the version resources and --version),
  # the icons and the manifests of every program, read from the files.
  windres=x86_64-w64-mingw32-windres; [ "$arch" = win32 ] && windres=i686-w64-mingw32-windres
  if python3 tests/resources_check.py "$windres" "$top" "$version"; then
    ok "$arch: every program has its icon, a version resource saying $version and its manifest"
  else
    fail "$arch: the programs' resources"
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

# The installed library and a program built against it.
prefix="$root/build/install-test"
rm -rf "$prefix"
example="$work/example"
if cmake --install build/mingw --prefix "$prefix" >"$work/install.log" 2>&1 &&
   cmake -S examples/post-faded -B "$example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
         >"$work/example.log" 2>&1 &&
   cmake --build "$example" >>"$work/example.log" 2>&1; then
  ok "the example builds against the installed library"
  sim="$root/build/mingw/bin/CorvixSim.exe" ctl="$root/build/mingw/bin/CorvixSimCtl.exe"
  wine "$sim" </dev/null >"$work/sim.log" 2>&1 &
  sim_pid=$!
  if wine "$ctl" ping --wait 20 >/dev/null 2>&1 </dev/null &&
     wine "$example/post-faded.exe" Hello from Corvix </dev/null; then
    want="$(build/native/bin/corvix-text fade FadeBlackGreenBlack Hello from Corvix)"
    got="$(wine "$ctl" transcript --compact </dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["lines"][-1]["html"])')"
    [ "$got" = "$want" ] && ok "the example posted its faded line" || fail "the example posted \"$got\", not \"$want\""
  else
    fail "the example did not run against the simulated client"
  fi
  wine "$ctl" quit >/dev/null 2>&1 </dev/null
  wait "$sim_pid" 2>/dev/null
else
  cat "$work/install.log" "$work/example.log" >&2
  fail "installing the library or building the example"
fi

exit "$failed"
