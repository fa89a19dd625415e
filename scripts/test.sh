#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test; ends with CTest's summary.
# The whole suite runs twice: first built with AddressSanitizer + UndefinedBehaviorSanitizer (preset asan,
# options in CMakePresets.json), then the normal build. TALVEX_SKIP_ASAN=1 skips the sanitizer pass.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs="${TALVEX_JOBS:-$(nproc)}"
bash scripts/setup.sh
bash scripts/build.sh dev
if [ "${TALVEX_SKIP_ASAN:-0}" != 1 ]; then
  bash scripts/build.sh asan
  # Host tests run the mingw-built .exe under wine: nothing in them is sanitized, the dev pass covers them.
  ctest --preset asan -j "$jobs" --label-exclude wine
fi
ctest --preset dev -j "$jobs"
