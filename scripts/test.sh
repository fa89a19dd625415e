#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test; ends with CTest's summary.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
bash scripts/build.sh dev
ctest --preset dev -j "${TALVEX_JOBS:-$(nproc)}"
