#!/usr/bin/env bash
# Faults a user can meet, with the real dashboard in Xvfb and openbox and the station simulator:
#   1. The network is down at start: the window opens and reads "总控 不可达" in red, with red
#      alert rows; when the station comes up the dashboard recovers by itself on its next
#      scheduled refresh, with no click.
#   2. The station restarts mid-run: a refresh while it is down turns the status red, a refresh
#      once it is back brings everything back.
#   3. The configuration directory cannot be created (its parent is a file): the buttons still
#      change the theme and background for the run, the program keeps running, and the file in
#      the way is left alone.
#   4. The appearance file is binary and larger than any this program writes: the dashboard
#      starts with the default choices and the next click replaces the file with a good one.
#   5. The appearance file is a FIFO: the window appears as soon as usual (the FIFO counts as
#      missing) and the next click replaces it with a good file. Started as root without
#      XDG_RUNTIME_DIR, the dashboard writes nothing at all: Qt's messages are not its output.
#
# Usage: faults_e2e.sh <directory of the programs> <directory for screenshots>
# Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
bin=$1
shots="$2/faults-e2e"
title='瞭望舱 · BTC 量化站'

source "$(dirname "$0")/desktop.sh"
needDesktop openbox wmctrl xdotool xwininfo import convert
source "$(dirname "$0")/screen.sh"


stopStation() {
  kill "$station" 2>/dev/null || true
  wait "$station" 2>/dev/null || true
}
# Starts the dashboard with the given configuration directory; sets `app` and `win`.
startDashboard() {
  startKorvane "$1"
  awaitWindow
}
stopDashboard() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}
alive() { kill -0 "$app" 2>/dev/null || fail "the dashboard ended: $(cat "$work/korvane.log")"; }

statusRed() { [ "$(statusCount $red0)" -gt 20 ]; }
# Both feeds failing: the status reads the server's label and " 不可达" in red, and the alerts card
# holds red rows.
unreachable() { statusRed && [ "$(rows "$redRow")" -gt 5000 ]; }
# Server 0 healthy: normal status and its one green alert row, no red one (the entry gate's
# "FILTERED" chip, far smaller than a row, may be red).
healthy() { statusNormal && [ "$(rows "$greenRow")" -gt 5000 ] && [ "$(rows "$redRow")" -lt 5000 ]; }

mkdir -p "$work/home" "$work/config/qorm-korvane"
prefs="$work/config/qorm-korvane/appearance.json"
# The plain background, where the colours are exact.
printf '{"theme":0,"background":2}' >"$prefs"

# The station makes its CA on its first start and keeps it; the dashboard must trust that CA
# from its own start, so the station runs once and stops before the network "goes down".
startWorld
stopStation

# --- 1. network down at start, then recovery without a click ----------------------------------
startDashboard "$work/config"
untilShot 100 unreachable ||
  fail "down at start: $(statusCount $red0) red status pixels, $(rows "$redRow") red row pixels"
keep down-at-start
startStation || fail "the station did not start again: $(cat "$work/station.log")"
back=$SECONDS
# The ticker fires every 30 s from start; allow it that long plus the fetch.
for _ in $(seq 45); do
  shoot
  healthy && break
  sleep 1
done
healthy || fail "no recovery by itself within 45 s: status muted $(statusCount $muted0) red $(statusCount $red0), rows green $(rows "$greenRow") red $(rows "$redRow")"
echo "recovered by itself $((SECONDS - back)) s after the station came up"
keep recovered

# --- 2. the station restarts mid-run ------------------------------------------------------------
stopStation
refreshUntil unreachable || fail "station down: $(statusCount $red0) red status pixels, $(rows "$redRow") red row pixels"
keep station-down
startStation || fail "the station did not restart: $(cat "$work/station.log")"
refreshUntil healthy || fail "station back: status muted $(statusCount $muted0) red $(statusCount $red0), rows green $(rows "$greenRow") red $(rows "$redRow")"
keep station-back
alive
prefsAre '{"theme":0,"background":2}' || fail "the faults rewrote the appearance file: $(cat "$prefs")"
stopDashboard

# --- 3. a configuration directory that cannot be created ---------------------------------------
printf 'in the way' >"$work/blocker"
startDashboard "$work/blocker/config"
# Defaults: the first picture. Two background clicks reach the plain one, a theme click Candy.
click $backgroundX $buttonY
click $backgroundX $buttonY
untilShot 30 allBackground "${bgOf[0]}" || fail "unwritable config: plain background not shown: $(signature)"
click $themeX $buttonY
untilShot 30 allBackground "${bgOf[1]}" || fail "unwritable config: theme 1 not shown: $(signature)"
keep unwritable-config
alive
[ "$(cat "$work/blocker")" = "in the way" ] || fail "the file in the way was changed"
stopDashboard

# --- 4. a binary, oversized appearance file ----------------------------------------------------
mkdir -p "$work/config2/qorm-korvane"
prefs="$work/config2/qorm-korvane/appearance.json"
head -c $((4 << 20)) /dev/urandom >"$prefs"
startDashboard "$work/config2"
click $backgroundX $buttonY
untilShot 30 prefsAre '{"theme":0,"background":1}' ||
  fail "after a damaged file the first click should store theme 0, background 1: $(head -c 80 "$prefs" | od -c | head -2)"
click $themeX $buttonY
untilShot 30 prefsAre '{"theme":1,"background":1}' || fail "theme click after a damaged file: $(cat "$prefs")"
alive
stopDashboard

# --- 5. a FIFO as the appearance file ----------------------------------------------------------
mkdir -p "$work/config3/qorm-korvane"
prefs="$work/config3/qorm-korvane/appearance.json"
mkfifo "$prefs"
unset XDG_RUNTIME_DIR
startDashboard "$work/config3"
click $backgroundX $buttonY
# Reading the FIFO here would block as well: a regular file first.
replaced() { [ -f "$prefs" ] && prefsAre '{"theme":0,"background":1}'; }
untilShot 30 replaced || fail "the FIFO was not replaced by a good file after the first click"
alive
[ ! -s "$work/korvane.log" ] || fail "the dashboard wrote output: $(head -c 400 "$work/korvane.log")"
stopDashboard

echo "PASS: down at start then recovered by itself, station restart, uncreatable config directory, binary 4 MiB appearance file, FIFO appearance file"
