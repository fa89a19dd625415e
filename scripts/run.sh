#!/usr/bin/env bash
# Sets up the machine, builds the manager and starts it from the build tree.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
bash scripts/build.sh dev
out=build/dev/out
if [ ! -x "$out/talvex_manager" ]; then
  echo "run: the manager is not built yet" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the manager on a virtual display (Xvfb)"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$out/talvex_manager" "$@"
fi
exec "$out/talvex_manager" "$@"
