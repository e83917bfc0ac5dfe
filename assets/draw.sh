#!/usr/bin/env bash
# Redraws every icon, glyph and picture under assets/ from scratch.
# Usage: assets/draw.sh   (needs qt6-base-dev, cmake, ninja and fonts-dejavu-core)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${TMPDIR:-/tmp}/morvando-draw-assets"
cmake -S "$here/draw" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2
QT_QPA_PLATFORM=offscreen "$build/draw_assets" "$here"
