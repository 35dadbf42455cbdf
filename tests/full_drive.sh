#!/bin/sh
# A full drive for the local tests: "setup DIR" mounts a tmpfs of 64 KB on
# DIR and links it as drive Q: into the Wine prefix of every desktop (or of
# WINEPREFIX), with the file corvix-full-drive at its root so the test finds
# it; "cleanup DIR" takes it all down again. Mounting needs root; where it
# is refused, setup says so and the test skips its full-drive case.
set -u
action="$1"
dir="$2"

prefixes() {
  if [ -n "${CORVIX_DESKTOP_DIR:-}" ] && ls "$CORVIX_DESKTOP_DIR"/*.env >/dev/null 2>&1; then
    sed -n 's/^WINEPREFIX=//p' "$CORVIX_DESKTOP_DIR"/*.env
  elif [ -n "${WINEPREFIX:-}" ]; then
    echo "$WINEPREFIX"
  fi
}

case "$action" in
  setup)
    mkdir -p "$dir"
    if ! mountpoint -q "$dir" && ! mount -t tmpfs -o size=64k tmpfs "$dir" 2>/dev/null; then
      echo "full drive: no tmpfs could be mounted here (it needs root); the full-drive test is skipped"
      exit 0
    fi
    touch "$dir/corvix-full-drive"
    for prefix in $(prefixes); do
      ln -sfn "$dir" "$prefix/dosdevices/q:"
    done
    echo "full drive: a tmpfs of 64 KB at $dir is drive Q:"
    ;;
  cleanup)
    for prefix in $(prefixes); do
      [ -L "$prefix/dosdevices/q:" ] && rm -f "$prefix/dosdevices/q:"
    done
    if mountpoint -q "$dir"; then
      umount "$dir" 2>/dev/null || umount -l "$dir"
    fi
    rmdir "$dir" 2>/dev/null
    exit 0
    ;;
esac
