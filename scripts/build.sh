#!/usr/bin/env bash
# Configures and builds the Linux tree (and, when present, the Windows host with mingw-w64).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset="${1:-dev}"
jobs="${TALVEX_JOBS:-$(nproc)}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
if [ -f host/CMakeLists.txt ] && [ "$preset" = dev ]; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$jobs"
fi
