#!/usr/bin/env bash
# Builds the editor screenshot program and writes docs/editor.png: the editor window prefilled as a host
# would fill it (recipients, subject, two attachments, a formatted body with a misspelt word underlined), drawn
# under Xvfb.
# Usage: scripts/screenshot/editor-screenshot.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${1:-build/default}
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake --preset default
  build_dir=build/default
fi
cmake --build "$build_dir" -j 8 --target skribol_editor_screenshot

mkdir -p docs
# The xcb platform under a virtual X server, not offscreen: the picture shows what a desktop shows.
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build_dir/tests/skribol/window/skribol_editor_screenshot" docs/editor.png
echo "wrote docs/editor.png"
