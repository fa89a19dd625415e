#!/usr/bin/env bash
# Sets up the machine, builds the manager and starts it from the build tree.
# By default the bridge simulator serves the print bridge (17890) and the WhatsApp daemon (3100) beside it,
# so statuses, the pairing QR, test prints and the receipt preview are live; it stops when the manager exits.
#   scripts/run.sh [--real-services] [--no-setup] [manager arguments...]
#     --real-services  do not start the simulator; talk to whatever serves ports 17890 and 3100
#     --no-setup       skip the package check (scripts/setup.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

use_sim=1
do_setup=1
manager_args=()
for arg in "$@"; do
  case "$arg" in
    --real-services) use_sim=0 ;;
    --no-setup) do_setup=0 ;;
    *) manager_args+=("$arg") ;;
  esac
done

if [ "$do_setup" = 1 ]; then bash scripts/setup.sh; fi
bash scripts/build.sh dev
out=build/dev/out

# The manager writes appsettings.terminal.json under ProgramData and the simulator reads it from there;
# off Windows point both at a folder in the build tree, so a demo leaves nothing in the home folder.
if [ -z "${ProgramData+x}" ]; then
  export ProgramData="$PWD/build/dev/programdata"
  mkdir -p "$ProgramData"
fi

sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

if [ "$use_sim" = 1 ]; then
  if [ ! -x "$out/talvex_bridge_sim" ]; then
    echo "run: the bridge simulator is not built; continuing without it" >&2
  else
    sim_log="build/dev/bridge-sim.log"
    sim_ready="$(mktemp)"
    "$out/talvex_bridge_sim" --exit-with-parent >"$sim_ready" 2>"$sim_log" &
    sim_pid=$!
    for _ in $(seq 1 100); do
      if grep -q '^listening ' "$sim_ready" 2>/dev/null || ! kill -0 "$sim_pid" 2>/dev/null; then break; fi
      sleep 0.05
    done
    if grep -q '^listening ' "$sim_ready"; then
      echo "run: bridge simulator $(cat "$sim_ready") (log: $sim_log; settings under $ProgramData)"
    else
      echo "run: the bridge simulator did not start ($(tail -n 1 "$sim_log" 2>/dev/null)); continuing without it" >&2
      sim_pid=""
    fi
    rm -f "$sim_ready"
  fi
fi

if [ ! -x "$out/talvex_manager" ]; then
  echo "run: the manager is not built yet" >&2
  if [ -n "$sim_pid" ]; then
    echo "run: serving the simulator alone; press Ctrl+C to stop it"
    wait "$sim_pid" || true
    exit 0
  fi
  exit 1
fi

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting the manager on a virtual display (Xvfb)"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$out/talvex_manager" "${manager_args[@]}" || status=$?
else
  "$out/talvex_manager" "${manager_args[@]}" || status=$?
fi
exit "$status"
