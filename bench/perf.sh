#!/usr/bin/env bash
# The dashboard's performance figures from one run on this machine:
#   1. decode throughput of the 8 MiB paper document (korvane_bench_decode, median of 5);
#   2. start-up in a real window under Xvfb against the station simulator, over several launches,
#      once with picture A (5120 × 2176 PNG, background 0 星光少女) and once with a JPEG picture
#      (picture B, background 3 晴海泳装): process start to the first frame handed to the window,
#      and to the first frame with data, and when the picture itself was decoded (until then the
#      window shows its preview; the program reports all three when KORVANE_FRAME_TIMES=1), and
#      for the frame with data when `main` was entered, and how long its layout and its paint took
#      (what is left of it is Qt's application object, the window, its exposure, the data and a
#      first frame drawn before the data, if there was one);
#      and for each, the resident memory of the last launch two seconds after it was started;
#      alternating with those launches, a bare Qt window (korvane_bare_window: the same Qt and
#      platform, a fill and one line of text) to its first paint, the floor under the first two;
#   3. CPU time of that process while it sits idle (the 30 s refresh keeps running);
#   4. the cost of one full frame with every card filled, at 1180×760 and at two pixels per dp
#      (korvane_frame_bench: layout plus painting, CPU time);
#   5. one step of an interactive resize with picture A, the whole frame and the background
#      alone (korvane_frame_bench, process CPU time, so the picture worker's share counts);
#   6. korvane-inspect's whole process on the 8 MiB paper document (wall and CPU time).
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
for program in korvane korvane-station korvane-inspect korvane_bench_decode korvane_frame_bench \
               korvane_bare_window; do
  [ -x "$bin/$program" ] || { echo "perf: $bin/$program is missing; build first" >&2; exit 1; }
done

source "$root/tests/e2e/desktop.sh"
fail() { echo "perf: $*" >&2; exit 1; }

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== 1. decode of the 8 MiB paper document"
"$bin/korvane_bench_decode" --benchmark_filter='^BM_DecodePaper$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_(median|stddev) '

needDesktop openbox wmctrl
startWorld

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) / 1e6 }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Launches the dashboard $launches times with background $1 stored in its appearance file; the
# last launch keeps running as $app.
startups() {
  local background=$1 name=$2 picture=$3 i log launched first data decoded
  mkdir -p "$work/config/qorm-korvane"
  printf '{"theme":0,"background":%d}' "$background" >"$work/config/qorm-korvane/appearance.json"
  echo "== 2. start-up with background $background $name against the station, $launches launches (ms)"
  local firsts=() datas=() decodeds=() bares=() mains=() waits=() layouts=() paints=() bare barePid
  for i in $(seq "$launches"); do
    # The bare window first, in the same conditions, so the two alternate.
    log="$work/bare-$background-$i.log"
    launched=$(date +%s%N)
    "$bin/korvane_bare_window" 2>"$log" &
    barePid=$!
    pids+=("$barePid")
    waitFor 300 grep -q 'first paint' "$log" || fail "the bare window did not paint: $(cat "$log")"
    bares+=("$(ms "$launched" "$(awk '/first paint/ { print $NF }' "$log")")")
    kill "$barePid"; wait "$barePid" 2>/dev/null || true
    log="$work/korvane-$background-$i.log"
    launched=$(date +%s%N)
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" KORVANE_FRAME_TIMES=1 "$bin/korvane" 2>"$log" &
    app=$!
    pids+=("$app")
    waitFor 300 grep -q 'data frame layout' "$log" || fail "launch $i showed no data: $(cat "$log")"
    first=$(awk '/first frame [0-9]/ { print $NF }' "$log")
    data=$(awk '/first frame with data/ { print $NF }' "$log")
    mains+=("$(ms "$launched" "$(awk '$2 == "main" { print $NF }' "$log")")")
    layouts+=("$(awk '/data frame layout/ { print $5 }' "$log")")
    paints+=("$(awk '/data frame layout/ { print $8 }' "$log")")
    waitFor 300 grep -q "picture $picture decoded" "$log" || fail "launch $i: picture $picture not decoded"
    decoded=$(awk -v p="$picture" '$2 == "picture" && $3 == p && $4 == "decoded" { print $NF }' "$log")
    firsts+=("$(ms "$launched" "$first")")
    datas+=("$(ms "$launched" "$data")")
    decodeds+=("$(ms "$launched" "$decoded")")
    waits+=("$(awk -v d="${datas[-1]}" -v m="${mains[-1]}" -v l="${layouts[-1]}" -v p="${paints[-1]}" \
      'BEGIN { printf "%.0f", d - m - l - p }')")
    echo "launch $i: bare window first paint ${bares[-1]} ms; first frame ${firsts[-1]} ms," \
      "first frame with data ${datas[-1]} ms, picture $picture decoded (the next frame shows it)" \
      "${decodeds[-1]} ms"
    echo "  the frame with data: main entered ${mains[-1]} ms, its layout began ${waits[-1]} ms" \
      "later, layout ${layouts[-1]} ms, paint ${paints[-1]} ms"
    if [ "$i" -lt "$launches" ]; then kill "$app"; wait "$app" 2>/dev/null || true; fi
  done
  echo "median: bare window first paint $(median "${bares[@]}") ms; first frame $(median "${firsts[@]}") ms," \
    "first frame with data $(median "${datas[@]}") ms, picture $picture decoded $(median "${decodeds[@]}") ms"
  echo "median of the frame with data: main entered $(median "${mains[@]}") ms, its layout began" \
    "$(median "${waits[@]}") ms later (Qt's application object, the window, its first exposure," \
    "the data, a first frame without data if there was one), layout $(median "${layouts[@]}") ms, paint $(median "${paints[@]}") ms"
  awk -v d="$(median "${datas[@]}")" -v b="$(median "${bares[@]}")" \
    'BEGIN { printf "first frame with data / bare window first paint: %.2f\n", d / b }'
  # Two seconds after the last launch started.
  local left=$(( (launched + 2000000000 - $(date +%s%N)) / 1000000 ))
  [ "$left" -gt 0 ] && sleep "$(awk -v m="$left" 'BEGIN { printf "%.3f", m / 1000 }')"
  echo "memory 2 s after start, background $background:" \
    "$(awk '/^VmRSS|^VmHWM/ { printf "%s %.1f MiB  ", $1, $2 / 1024 }' "/proc/$app/status")"
}
startups 0 "星光少女 (picture A, PNG)" A
kill "$app"; wait "$app" 2>/dev/null || true
startups 3 "晴海泳装 (picture B, JPEG; C decoded next)" B

echo "== 3. idle for $idle s (background 3)"
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks)
sleep "$idle"
end=$(ticks)
awk -v t=$((end - start)) -v hz="$hz" -v s="$idle" \
  'BEGIN { printf "%.2f s CPU over %d s: %.3f%% of one core\n", t / hz, s, 100 * t / hz / s }'
kill "$app"

echo "== 4. one full frame, 1180×760 at 1 and 2 px per dp"
QT_QPA_PLATFORM=offscreen "$bin/korvane_frame_bench" --benchmark_filter='^BM_Frame' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median '

echo "== 5. one resize step with picture A, from 1180×760 at 1 and 2 px per dp (process CPU)"
QT_QPA_PLATFORM=offscreen "$bin/korvane_frame_bench" --benchmark_filter='^BM_ResizeStep' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median '

echo "== 6. korvane-inspect paper on the 8 MiB document, whole process, 7 runs"
"$bin/korvane_bench_decode" --write_paper="$work/paper.json"
walls=()
for _ in $(seq 7); do
  start=$(date +%s%N)
  "$bin/korvane-inspect" paper "$work/paper.json" >"$work/paper.out"
  walls+=("$(ms "$start" "$(date +%s%N)")")
done
echo "wall: median $(median "${walls[@]}") ms (runs: ${walls[*]}), $(wc -c <"$work/paper.json") bytes in, $(wc -c <"$work/paper.out") out"
TIMEFORMAT='%U %S'
cpu=$( { time (for _ in $(seq 7); do "$bin/korvane-inspect" paper "$work/paper.json" >/dev/null; done); } 2>&1 )
awk -v t="$cpu" 'BEGIN { split(t, f, " "); printf "CPU per run: %.0f ms user + %.0f ms system\n", f[1] * 1000 / 7, f[2] * 1000 / 7 }'
