#!/usr/bin/env bash
# Interface size and first-view time against a bare web view, in one run.
#   bench/ui/run.sh            (BUILD_DIR=build and ROUNDS=5 by default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/bare_window" "$here/bare_window.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)

run=(node "$here/first_view.mjs" "$work/bare_window" "$build/src/ui" "${ROUNDS:-5}")
if [ -z "${DISPLAY:-}" ]; then
  ZANDORI_LAUNCHER="$build/src/zandori" xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}"
else
  ZANDORI_LAUNCHER="$build/src/zandori" "${run[@]}"
fi
