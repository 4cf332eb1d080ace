#!/usr/bin/env bash
# Renders assets/icons/app/mercavo.svg into assets/icons/app/mercavo-<size>.png
# (16 to 256 pixels) and mercavo.ico. Run from the repository root after
# changing the drawing, with a configured build folder; commit what it writes.
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target mercavo-appicons
QT_QPA_PLATFORM=offscreen "$build/tools/appicons/mercavo-appicons" assets/icons/app/mercavo.svg assets/icons/app
ls -l assets/icons/app
