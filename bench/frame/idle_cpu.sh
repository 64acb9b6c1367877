#!/usr/bin/env bash
# Idle cost of the real window: starts the dashboard on a virtual display (Xvfb and openbox, the
# station simulator as its servers), lets the first refresh land, then reads the process's CPU
# time (user + system, /proc/<pid>/stat) over a quiet stretch shorter than the 30 s refresh period.
# With nothing changing no frame is drawn, so the figure should stay near zero.
#
# Also prints how long the window takes to appear after launch.
#
# Usage: idle_cpu.sh <directory of the programs> [seconds to measure, default 20]
set -euo pipefail
bin=$1
seconds=${2:-20}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
"$bin/korvane-station" --state-dir "$work/station" >"$work/station.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "state directory" "$work/station.log" && break; sleep 0.1; done
grep -q "state directory" "$work/station.log" && export SSL_CERT_FILE="$work/station/ca.pem"

launched=$(date +%s%N)
HOME="$work" XDG_CONFIG_HOME="$work/config" "$bin/korvane" >/dev/null 2>&1 &
app=$!
pids+=("$app")
# Start-up: the pictures are decoded and the appearance loaded before the window exists.
until xdotool search --onlyvisible --name '^瞭望舱 · BTC 量化站$' >/dev/null 2>&1; do sleep 0.02; done
awk -v ns=$(($(date +%s%N) - launched)) 'BEGIN { printf "start-up: window visible after %.2f s\n", ns / 1e9 }' 
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)

sleep 3  # the first frames and the first refresh
start=$(ticks)
sleep "$seconds"
end=$(ticks)
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle: %.2f s CPU over %d s (%.2f%% of one core)\n", t / hz, s, 100 * t / hz / s }'
