#!/usr/bin/env bash
# The dashboard's performance figures from one run on this machine:
#   1. decode throughput of the 8 MiB paper document (korvane_bench_decode, median of 5);
#   2. start-up in a real window under Xvfb against the station simulator, over several launches:
#      process start to the first frame handed to the window, and to the first frame with data
#      (the program reports both when KORVANE_FRAME_TIMES=1);
#   3. resident memory of the last launch two seconds after its first frame with data (and its
#      peak so far);
#   4. CPU time of that process while it sits idle (the 30 s refresh keeps running);
#   5. the cost of one full frame with every card filled, at 1180×760 and at two pixels per dp
#      (korvane_frame_bench: layout plus painting, CPU time).
#
# Usage: bench/perf.sh [directory of the programs, default build/bin] [idle seconds, default 60]
#        [launches, default 5]
# Build first (scripts/test.sh builds everything, benchmarks included). Needs no other station
# running: the station binds the built-in addresses exclusively.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
idle=${2:-60}
launches=${3:-5}
for program in korvane korvane-station korvane_bench_decode korvane_frame_bench; do
  [ -x "$bin/$program" ] || { echo "perf: $bin/$program is missing; build first" >&2; exit 1; }
done

source "$root/tests/e2e/desktop.sh"
fail() { echo "perf: $*" >&2; exit 1; }

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== 1. decode of the 8 MiB paper document"
"$bin/korvane_bench_decode" --benchmark_filter='^BM_DecodePaper$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_(median|stddev) '

needDesktop openbox wmctrl
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI
export QT_QPA_PLATFORM=xcb
startDesktop
startStation || fail "the station did not start (another may hold its addresses): $(cat "$work/station.log")"
mkdir -p "$work/home"

echo "== 2. start-up against the station, $launches launches (ms)"
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) / 1e6 }'; }
firsts=() datas=()
for i in $(seq "$launches"); do
  log="$work/korvane-$i.log"
  launched=$(date +%s%N)
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" KORVANE_FRAME_TIMES=1 "$bin/korvane" 2>"$log" &
  app=$!
  pids+=("$app")
  waitFor 300 grep -q 'first frame with data' "$log" || fail "launch $i showed no data: $(cat "$log")"
  first=$(awk '/first frame [0-9]/ { print $NF }' "$log")
  data=$(awk '/first frame with data/ { print $NF }' "$log")
  firsts+=("$(ms "$launched" "$first")")
  datas+=("$(ms "$launched" "$data")")
  echo "launch $i: first frame ${firsts[-1]} ms, first frame with data ${datas[-1]} ms"
  [ "$i" -lt "$launches" ] && { kill "$app"; wait "$app" 2>/dev/null || true; }
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median: first frame $(median "${firsts[@]}") ms, first frame with data $(median "${datas[@]}") ms"

echo "== 3. memory after start"
sleep 2
awk '/^VmRSS|^VmHWM/ { printf "%s %.1f MiB\n", $1, $2 / 1024 }' "/proc/$app/status"

echo "== 4. idle for $idle s"
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks)
sleep "$idle"
end=$(ticks)
awk -v t=$((end - start)) -v hz="$hz" -v s="$idle" \
  'BEGIN { printf "%.2f s CPU over %d s: %.3f%% of one core\n", t / hz, s, 100 * t / hz / s }'
kill "$app"

echo "== 5. one full frame, 1180×760 at 1 and 2 px per dp"
QT_QPA_PLATFORM=offscreen "$bin/korvane_frame_bench" --benchmark_filter='^BM_Frame' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median '
