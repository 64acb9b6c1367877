#!/usr/bin/env bash
# korvane-shot.exe under wine against the Linux korvane-shot: the same frames, painted from the
# same fixture documents at the same fixed time and local time zone, compared pixel by pixel.
#
# Glyphs are rasterised differently (FreeType on Linux, the Windows font engine under wine, which
# also matches the CJK fallback among the host's fonts on its own), so text edges differ; every
# other pixel (backgrounds, cards, chips, the chart) must match. The check allows at most
# KORVANE_SHOT_TOLERANCE percent (default 6) of the pixels to differ by more than 10 % in any
# channel, and prints each picture's figure.
#
# Usage: shot_wine.sh <Windows programs dir> <Linux programs dir> <output dir>
set -euo pipefail
winbin=$1
linbin=$2
out=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
fixtures=$root/tests/fixtures
tolerance=${KORVANE_SHOT_TOLERANCE:-6}
now=1765800000
export TZ=UTC
mkdir -p "$out"
worst=0
# ops fixture, server, theme, background
for shot in "healthy 0 0 2" "warnings 1 1 3" "critical 2 2 0"; do
  read -r ops server theme background <<<"$shot"
  name=$ops-t$theme-b$background
  args=(--ops "$fixtures/ops_$ops.json" --paper "$fixtures/paper_typical.json" --now $now
        --server "$server" --theme "$theme" --background "$background" --size 1180x1500)
  "$linbin/korvane-shot" "${args[@]}" --out "$out/$name-linux.png"
  wine "$winbin/korvane-shot.exe" "${args[@]}" --out "$out/$name-windows.png"
  [ -s "$out/$name-windows.png" ] || { echo "FAIL: korvane-shot.exe wrote no $name"; exit 1; }
  total=$(identify -format '%[fx:w*h]' "$out/$name-linux.png")
  differing=$(compare -metric AE -fuzz 10% "$out/$name-linux.png" "$out/$name-windows.png" \
                "$out/$name-diff.png" 2>&1 >/dev/null || true)
  [[ "$differing" =~ ^[0-9.e+]+$ ]] || { echo "FAIL: $name: compare says $differing"; exit 1; }
  percent=$(awk -v d="$differing" -v t="$total" 'BEGIN { printf "%.2f", 100 * d / t }')
  echo "shot $name: $percent % of the pixels differ by more than 10 %"
  worst=$(awk -v a="$worst" -v b="$percent" 'BEGIN { print (b > a) ? b : a }')
done
awk -v w="$worst" -v t="$tolerance" 'BEGIN { exit !(w <= t) }' \
  || { echo "FAIL: up to $worst % of the pixels differ (tolerance $tolerance %)"; exit 1; }
echo "PASS: korvane-shot.exe paints the Linux frames (at most $worst % of the pixels differ, text edges)"
