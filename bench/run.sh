#!/usr/bin/env bash
# Builds the manager, the simulator and the bench programs (dev preset), then measures and prints the table.
#   bench/run.sh [--quick] [--runs N] [--only startup,warmcold,cpu,probe,stall] [--json FILE]   (bench/bench.py --help)
#   bench/run.sh --compare BEFORE AFTER [--runs N] [--only startup,cpu,probe]   two builds side by side (compare.py)
# Takes about 15 minutes with the defaults; needs ports 17890 and 3100 free for the CPU figures.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs="${TALVEX_JOBS:-$(nproc)}"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target talvex_manager app talvex_bridge_sim \
  bench_bare_window bench_client bench_frame_watch >/dev/null
if [ "${1:-}" = --compare ]; then
  shift
  exec python3 bench/compare.py "$@"
fi
exec python3 bench/bench.py "$@"
