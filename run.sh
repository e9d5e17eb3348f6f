#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it with the files
# named (they join the play list). Without a display it starts the player on
# a virtual X display.
set -euo pipefail
# The files as the caller named them, before the folder changes.
files=()
for f in "$@"; do
  case "$f" in
    /*) files+=("$f") ;;
    *) files+=("$PWD/$f") ;;
  esac
done
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default
# Only the program and what it loads; ./test.sh builds the tests.
cmake --build --preset default --target player
program=build/bin/zarn-vantor
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the player on a virtual X display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$program" "${files[@]}"
fi
exec "$program" "${files[@]}"
