#!/usr/bin/env bash
# Configures and builds the Linux tree (and, when present, the Windows host with mingw-w64, then its MSI and zip).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset="${1:-dev}"
jobs="${TALVEX_JOBS:-$(nproc)}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
if [ -f host/CMakeLists.txt ] && [ "$preset" = dev ]; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$jobs"
  # The MSI and the zip, when the Windows build has the Qt engine (scripts/package.sh).
  if [ -f build/mingw/out/talvex_engine.dll ] && command -v wixl >/dev/null; then
    bash scripts/package.sh
  elif [ -f build/mingw/out/talvex_engine.dll ]; then
    echo "build: no wixl (msitools), so no MSI; scripts/setup.sh installs it"
  fi
fi
