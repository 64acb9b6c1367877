#!/usr/bin/env bash
# The dashboard's pictures from the fixture documents, made the same way every time, and the check
# that two sets of them are pixel for pixel the same. Any change to the cards, the kit or the
# top bar that is meant to leave the screen as it was is checked with it:
#
#   bash scripts/shots.sh render /tmp/before      # before the change (build/bin/korvane-shot)
#   ... change, rebuild korvane-shot ...
#   bash scripts/shots.sh render /tmp/after
#   bash scripts/shots.sh compare /tmp/before /tmp/after
#
# render OUTDIR [SHOT]  paints each of the three ops fixtures (with the paper fixture) in each
#                       theme over each background, at 1x and 2x and at one compact width, into
#                       OUTDIR (SHOT: the korvane-shot to use, default build/bin/korvane-shot).
# compare A B           names every picture that differs or is missing on one side; exit status
#                       1 when any does, 0 when all are identical.
#
# No network and no station: the documents are files and the clock is fixed at the moment the
# fixtures are written for; local time is UTC, so the status line's time is the same everywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fixtures=$root/tests/fixtures
# The moment the fixtures' ages and heartbeats are written for (tests/fixtures/README.md).
now=1765800000
export TZ=UTC

# name            size        scale
variants=(
  "wide 1180x1500 1"
  "hidpi 1180x1500 2"
  "compact 900x2000 1"
)
# Each ops fixture on the server whose station plays it.
documents=("healthy 0" "warnings 1" "critical 2")

render() {
  local out=$1 shot=${2:-$root/build/bin/korvane-shot}
  [ -x "$shot" ] || { echo "shots.sh: no $shot (cmake --build build --target korvane-shot)" >&2; exit 2; }
  mkdir -p "$out"
  local jobs=()
  for document in "${documents[@]}"; do
    read -r ops server <<<"$document"
    for theme in 0 1 2; do
      for background in 0 1 2 3 4 5; do
        for variant in "${variants[@]}"; do
          read -r name size scale <<<"$variant"
          jobs+=("$ops-t$theme-b$background-$name.png --ops $fixtures/ops_$ops.json --paper $fixtures/paper_typical.json --now $now --server $server --theme $theme --background $background --size $size --scale $scale")
        done
      done
    done
  done
  # Two at a time: each run is mostly decoding the stored pictures on one core.
  printf '%s\n' "${jobs[@]}" | xargs -P 2 -L 1 bash -c '
    file=$1; shift
    "$0" "$@" --out "'"$out"'/$file" || { echo "shots.sh: $file failed" >&2; exit 255; }
  ' "$shot"
  echo "rendered ${#jobs[@]} pictures into $out"
}

compare() {
  local a=$1 b=$2 differ=0 same=0 name
  for name in $( (cd "$a" && ls -- *.png; cd "$b" && ls -- *.png) | sort -u); do
    if [ ! -e "$a/$name" ] || [ ! -e "$b/$name" ]; then
      echo "missing on one side: $name"
      differ=$((differ + 1))
    elif cmp -s "$a/$name" "$b/$name"; then
      same=$((same + 1))
    else
      # Different bytes may still be the same pixels; count the pixels that differ.
      local pixels
      pixels=$(command compare -metric AE "$a/$name" "$b/$name" null: 2>&1 || true)
      if [ "$pixels" = 0 ]; then
        same=$((same + 1))
      else
        echo "differs: $name ($pixels pixels)"
        differ=$((differ + 1))
      fi
    fi
  done
  echo "$same identical, $differ different"
  [ "$differ" = 0 ]
}

case "${1:-}" in
  render) shift; render "$@" ;;
  compare) shift; compare "$@" ;;
  *) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
