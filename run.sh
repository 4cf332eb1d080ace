#!/usr/bin/env bash
# Builds and starts the desktop client on its embedded back end.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target mercavo
exec build/client/shell/mercavo "$@"
