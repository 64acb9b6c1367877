#!/usr/bin/env bash
# A soak of the real window: the dashboard in Xvfb and openbox against the station simulator for
# MINUTES, driven as a restless user would: a refresh every 0.7 s, server switches, theme and
# background steps, resizes, and the station's faults cycling every 5 s through its control port.
# Every 10 s it prints the dashboard's resident memory (and its peak so far), threads and open
# files; at the end it turns the faults off and checks that the status line is normal again,
# that the appearance file holds the choices driven, and that closing gives exit status 0.
# A benchmark, not a CI test.
#
# Usage: bench/soak.sh MINUTES [directory of the programs, default build/bin]
# Needs no other station running: the station binds the built-in addresses exclusively.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:?usage: bench/soak.sh MINUTES [bin]}
bin=$(cd "${2:-$root/build/bin}" && pwd)
title='瞭望舱 · BTC 量化站'
for program in korvane korvane-station; do
  [ -x "$bin/$program" ] || { echo "soak: $bin/$program is missing; build first" >&2; exit 1; }
done

source "$root/tests/e2e/desktop.sh"
# Kept after the run (the scratch directory is not): the last screenshot and the logs of a failure.
shots="${TMPDIR:-/tmp}/korvane-soak"
needDesktop openbox wmctrl xdotool xwininfo import convert
source "$root/tests/e2e/screen.sh"

startWorld
prefs="$work/config/qorm-korvane/appearance.json"

startKorvane "$work/config"
awaitWindow

xdotool windowactivate --sync "$win"
press() { xdotool key --clearmodifiers "$1"; }
status() { awk -v k="$1" '$1 == k":" { print $2 }' "/proc/$app/status"; }
sample() {
  printf '%6ds  resident %6.1f MiB  peak %6.1f MiB  threads %3s  open files %3s\n' \
    "$(( $(date +%s) - started ))" "$(awk '{ print $1 / 1024 }' <<<"$(status VmRSS)")" \
    "$(awk '{ print $1 / 1024 }' <<<"$(status VmHWM)")" "$(status Threads)" \
    "$(ls "/proc/$app/fd" | wc -l)"
}

faults=(http500 hang malformed oversized truncated slow http404 redirect ok)
documents=(ops paper)
sizes=("1180 760" "1400 900" "900 600" "1600 1000" "1180 760")
started=$(date +%s)
end=$(( started + minutes * 60 ))
tick=0 themes=0 backgrounds=0 lastFault=0 lastSample=0
echo "== soak for $minutes min (pid $app)"
sample
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$app" 2>/dev/null || fail "the dashboard ended during the soak: $(cat "$work/korvane.log")"
  tick=$(( tick + 1 ))
  press F5
  (( tick % 4 == 0 )) && press "$(( (tick / 4) % 3 + 1 ))"
  if (( tick % 9 == 0 )); then press t; themes=$(( themes + 1 )); fi
  if (( tick % 7 == 0 )); then press b; backgrounds=$(( backgrounds + 1 )); fi
  if (( tick % 23 == 0 )); then
    read -r w h <<<"${sizes[$(( (tick / 23) % ${#sizes[@]} ))]}"
    xdotool windowsize "$win" "$w" "$h"
    xdotool windowactivate "$win"
  fi
  now=$(date +%s)
  if (( now - lastFault >= 5 )); then
    lastFault=$now
    n=$(( now / 5 ))
    control "/servers/$(( n % 3 ))/fault/${faults[$(( n % ${#faults[@]} ))]}?doc=${documents[$(( n / 3 % 2 ))]}"
  fi
  if (( now - lastSample >= 10 )); then lastSample=$now; sample; fi
  sleep 0.7
done

echo "== final checks"
sample
for s in 0 1 2; do for d in ops paper; do control "/servers/$s/fault/ok?doc=$d"; done; done
xdotool windowsize "$win" 1180 760
xdotool windowactivate --sync "$win"
# The status line is judged in theme 0's colours (tests/e2e/screen.sh).
while (( themes % 3 != 0 )); do press t; themes=$(( themes + 1 )); done
press 1
waitFor 50 sizeIs || fail "the window did not return to 1180x760"
refreshUntil statusNormal || fail "the status line is not normal once the faults are off"
echo "status line normal after the faults are off"
expected="{\"theme\":$(( themes % 3 )),\"background\":$(( backgrounds % 6 ))}"
prefsAre "$expected" || fail "appearance file $(cat "$prefs" 2>/dev/null), expected $expected"
echo "appearance file as driven: $expected ($themes theme and $backgrounds background steps)"
press ctrl+w
code=0
wait "$app" || code=$?
[ "$code" = 0 ] || fail "exit status $code"
echo "exit status 0"
