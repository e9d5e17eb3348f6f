#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
program=build/bin/zarn-vantor
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "Built into build/bin:"
(cd build/bin && find . -type f \( -perm -u+x -o -name '*.ppi' -o -name '*.so' \) | sort | sed 's|^\./|  |')
echo "The player program itself is not built yet."
