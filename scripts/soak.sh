#!/usr/bin/env bash
# Runs the manager on a virtual display against the bridge simulator while flipping the simulator's faults,
# and reports the manager's resident memory at the start and the end. After each run of broken chunked
# answers the faults are cleared and the manager must show the bridge online again within one probe period
# (4 s, plus a second for the probe itself); it reads that from the manager's support log, whose online and
# offline lines come from the same probe results the status pill shows.
#   scripts/soak.sh [minutes, default 30]
# Environment: SOAK_FLIP_SECONDS (default 20) between fault changes, SOAK_WARMUP_SECONDS (default 60) before
# the start figure is taken, SOAK_MAX_GROWTH_PERCENT (default 5) above which the run fails, SOAK_MANAGER_DIR
# (default build/dev/out) the folder of the talvex_manager to soak, for an installed or earlier build.
# The manager probes the fixed ports 17890 and 3100, so the simulator takes those; they must be free.
# Exit status: 0 memory flat and every recovery in time, 1 the manager died, memory grew past the limit or
# the bridge stayed offline after a fault cleared, 2 could not start.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
minutes="${1:-30}"
flip="${SOAK_FLIP_SECONDS:-20}"
warmup="${SOAK_WARMUP_SECONDS:-60}"
limit="${SOAK_MAX_GROWTH_PERCENT:-5}"
out="$PWD/build/dev/out"
manager_dir="${SOAK_MANAGER_DIR:-$out}"
probe_period=4     # the manager's refresh timer
recovery_limit=5   # one period and a second for the probe that follows the clear

cmake --preset dev >/dev/null
cmake --build --preset dev -j "${TALVEX_JOBS:-$(nproc)}" --target talvex_manager app talvex_bridge_sim >/dev/null

for port in 17890 3100; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "soak: port $port is in use; stop whatever listens there first" >&2
    exit 2
  fi
done

work="$(mktemp -d)"
xvfb_pid="" sim_pid="" manager_pid=""
cleanup() {
  for pid in "$manager_pid" "$sim_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "soak: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" no_proxy='*' NO_PROXY='*'
# The support log is written only where the settings folder exists.
export ProgramData="$work/pd"
mkdir -p "$ProgramData/TALVEX Terminal Bridge"
support_log="$ProgramData/TALVEX Terminal Bridge/logs/talvex.log"
bridge_online_lines() {
  local n
  n=$(grep -c 'state: print bridge online' "$support_log" 2>/dev/null || true)
  echo "${n:-0}"
}

bridge=http://127.0.0.1:17890
start_sim() {
  "$out/talvex_bridge_sim" --pair-after 0 --qr-refresh 5 --quiet >>"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do curl -sf --noproxy '*' "$bridge/admin/state" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "soak: the simulator did not start" >&2
  exit 2
}
stop_sim() { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true; sim_pid=""; }
admin() { curl -sf --noproxy '*' -m 5 -X POST "$bridge$1" ${2:+-d "$2"} >/dev/null || true; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$manager_pid/status"; }
hwm_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$manager_pid/status"; }

# Each step is one state of the outside world, held for $flip seconds. A "recover" step clears the faults and
# waits for the bridge to show online again.
steps=(
  "all well, paired|pair"
  "chunk sizes that are not hexadecimal|fault|{\"target\":\"any\",\"body\":\"badchunk\"}"
  "all well again after broken chunks|recover"
  "bridge stalls every request|fault|{\"target\":\"bridge\",\"stall\":true}"
  "daemon stalls, bridge answers 503|fault|[{\"target\":\"daemon\",\"stall\":true},{\"target\":\"bridge\",\"status\":503}]"
  "malformed bodies everywhere|fault|{\"target\":\"any\",\"body\":\"malformed\"}"
  "chunks shorter than their size|fault|{\"target\":\"any\",\"body\":\"badchunk-short\"}"
  "all well again after short chunks|recover"
  "unpaired, QR renewing|logout"
  "answers are JSON lists|fault|{\"target\":\"any\",\"body\":\"non-object\"}"
  "wrong charset, slow answers|fault|{\"target\":\"any\",\"charset\":\"utf-16\",\"latencyMs\":900}"
  "connections dropped|fault|{\"target\":\"any\",\"drop\":true}"
  "bodies cut in half|fault|{\"target\":\"any\",\"truncate\":true}"
  "both services gone|down"
)

start_sim
(cd "$manager_dir" && exec ./talvex_manager) >"$work/manager.log" 2>&1 &
manager_pid=$!
echo "soak: manager pid $manager_pid ($manager_dir) on $DISPLAY for $minutes min, faults flip every ${flip}s"

deadline=$(( $(date +%s) + minutes * 60 ))
start_at=$(( $(date +%s) + warmup ))
start_rss=""
recoveries=0
step=0
next_report=0
while [ "$(date +%s)" -lt "$deadline" ]; do
  IFS='|' read -r label action payload <<<"${steps[$((step % ${#steps[@]}))]}"
  [ -z "$sim_pid" ] && start_sim
  admin /admin/fault/clear
  case "$action" in
    pair) admin /admin/pair ;;
    logout) curl -sf --noproxy '*' -m 5 -X POST http://127.0.0.1:3100/api/logout >/dev/null || true ;;
    fault) admin /admin/fault "$payload" ;;
    recover) ;;  # the clear above is the whole step
    down) stop_sim ;;
  esac
  awaiting=""
  if [ "$action" = recover ]; then
    cleared_at=$(date +%s.%N)
    online_before=$(bridge_online_lines)
    awaiting=yes
  fi
  step=$((step + 1))
  end_step=$(( $(date +%s) + flip ))
  while [ "$(date +%s)" -lt "$end_step" ] && [ "$(date +%s)" -lt "$deadline" ]; do
    if ! kill -0 "$manager_pid" 2>/dev/null; then
      echo "soak: the manager died during \"$label\"; its last output:" >&2
      tail -n 30 "$work/manager.log" >&2
      exit 1
    fi
    if [ -n "$awaiting" ]; then
      waited=$(awk -v a="$cleared_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
      if [ "$(bridge_online_lines)" -gt "$online_before" ]; then
        echo "soak: \"$label\": bridge online ${waited}s after the faults cleared (probe period ${probe_period}s)"
        recoveries=$((recoveries + 1))
        awaiting=""
      elif awk -v w="$waited" -v l="$recovery_limit" 'BEGIN { exit !(w > l) }'; then
        echo "soak: \"$label\": the bridge still shows offline ${waited}s after the faults cleared; support log:" >&2
        tail -n 5 "$support_log" >&2 || true
        exit 1
      fi
      sleep 0.2
      continue
    fi
    now=$(date +%s)
    if [ -z "$start_rss" ] && [ "$now" -ge "$start_at" ]; then
      start_rss=$(rss_kb)
      echo "soak: start RSS $((start_rss / 1024)) MiB (after ${warmup}s)"
    fi
    if [ "$now" -ge "$next_report" ]; then
      echo "soak: $(( (now - deadline + minutes * 60) / 60 )) min, RSS $(( $(rss_kb) / 1024 )) MiB, now: $label"
      next_report=$((now + 300))
    fi
    sleep 1
  done
done

end_rss=$(rss_kb)
peak=$(hwm_kb)
[ -n "$start_rss" ] || start_rss=$end_rss
growth=$(awk -v a="$start_rss" -v b="$end_rss" 'BEGIN { printf "%.1f", (b - a) * 100 / a }')
echo "soak: $minutes min, $step fault changes, $recoveries recoveries in time; RSS start $(awk -v k="$start_rss" 'BEGIN{printf "%.1f", k/1024}') MiB," \
  "end $(awk -v k="$end_rss" 'BEGIN{printf "%.1f", k/1024}') MiB ($growth %), peak $(awk -v k="$peak" 'BEGIN{printf "%.1f", k/1024}') MiB"
if awk -v g="$growth" -v l="$limit" 'BEGIN { exit !(g > l) }'; then
  echo "soak: memory grew more than $limit %" >&2
  exit 1
fi
