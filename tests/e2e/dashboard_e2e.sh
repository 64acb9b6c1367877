#!/usr/bin/env bash
# The whole dashboard as a user sees it: the real program in Xvfb with openbox, fed by the station
# simulator, driven with xdotool and judged from screenshots and the appearance file.
#   1. Appearance: six clicks on the background button and three on the theme button; after each
#      the file holds the exact compact bytes and the window repaints (the plain background is
#      exactly the theme's bg). The server buttons: the selected one is filled with accentSurface,
#      the others with card, and the body shows that server's alerts.
#   2. Faults: server 0's ops document fails with HTTP 500; after a refresh the status line and an
#      alert row turn red while the engine cards keep the earlier document; after `ok` and a
#      refresh everything is normal again.
#   3. The BTCUSDT entry gate pinned to ready, wait and filtered: the verdict chip turns green,
#      muted and red.
#
# Pixel points and colours are those of screen.sh.
#
# Usage: dashboard_e2e.sh <directory of the programs> <directory for screenshots>
# Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
bin=$1
shots="$2/dashboard-e2e"
title='瞭望舱 · BTC 量化站'

source "$(dirname "$0")/desktop.sh"
needDesktop openbox wmctrl xdotool xwininfo import convert compare
source "$(dirname "$0")/screen.sh"

# Every check below depends on the station's documents, so without it there is nothing to test.
startWorld
# KORVANE_FRAME_TIMES=1 logs when each picture is decoded: until then the window shows a preview.
startKorvane "$work/config" KORVANE_FRAME_TIMES=1
prefs="$work/config/qorm-korvane/appearance.json"
awaitWindow

# --- 1. appearance: background and theme buttons -----------------------------------------------
[ -e "$prefs" ] && fail "the appearance file exists before any change"
# The first picture is in place once it is decoded and two screenshots in a row agree on it.
waitFor 300 grep -q 'picture A decoded' "$work/korvane.log" ||
  fail "picture A was not decoded: $(cat "$work/korvane.log")"
xdotool mousemove --window "$win" $parkX $parkY
previous=none
settled() {
  local now
  now=$(signature)
  [ "$now" = "$previous" ] && [[ $now != *000000* ]] && return 0
  previous=$now
  return 1
}
untilShot 50 settled || fail "the window never showed a steady first background: $(signature)"
start=$(signature)
previous=$start
for step in 1 2 3 4 5 6; do
  b=$((step % 6))
  want="{\"theme\":0,\"background\":$b}"
  click $backgroundX $buttonY
  repainted() { prefsAre "$want" && [ "$(signature)" != "$previous" ]; }
  untilShot 30 repainted ||
    fail "background click $step: file '$(cat "$prefs" 2>/dev/null)', want '$want'; signature $(signature) unchanged"
  case $b in
    1) # the diagonal gradient: bg at the top-left, glow at the bottom-right
      near "$(pixel 3 40)" "${bgOf[0]}" 6 && near "$(pixel 1175 755)" "$glow0" 6 ||
        fail "gradient background: $(pixel 3 40) at top-left, $(pixel 1175 755) at bottom-right"
      keep background-1-gradient ;;
    2) untilShot 10 allBackground "${bgOf[0]}" || fail "plain background is not ${bgOf[0]}: $(signature)" ;;
  esac
  previous=$(signature)
done
[ "$previous" = "$start" ] || fail "six background clicks did not return to the first picture: $previous vs $start"

# Two more clicks reach the plain background, where the colours below are exact.
for b in 1 2; do
  click $backgroundX $buttonY
  untilShot 30 prefsAre "{\"theme\":0,\"background\":$b}" || fail "background click to $b"
done
untilShot 30 allBackground "${bgOf[0]}" || fail "plain background is not ${bgOf[0]}: $(signature)"

for step in 1 2 3; do
  t=$((step % 3))
  click $themeX $buttonY
  themed() { prefsAre "{\"theme\":$t,\"background\":2}" && allBackground "${bgOf[t]}" && buttonsIn "$t" 0; }
  untilShot 30 themed || fail "theme click $step: file '$(cat "$prefs" 2>/dev/null)', background $(signature),
    server buttons $(pixel "${serverX[0]}" $buttonY) $(pixel "${serverX[1]}" $buttonY) $(pixel "${serverX[2]}" $buttonY)"
  keep "theme-$t"
done
[ "$(stat -c %a "$prefs")" = 600 ] || fail "appearance file mode $(stat -c %a "$prefs"), want 600"

# --- 1b. server buttons ------------------------------------------------------------------------
# Each server's documents show in the alerts: server 1 has warnings (amber rows), server 2
# critical conditions (red rows), server 0 is healthy (one green row).
serverShows() {
  local server=$1 tint=$2
  buttonsIn 0 "$server" && [ "$(rows "$tint")" -gt 5000 ]
}
tints=("$greenRow" "$amberRow" "$redRow")
for server in 1 2 0; do
  click "${serverX[server]}" $buttonY
  # A switch during a scheduled refresh starts no fetch of its own; the refresh button then does.
  untilShot 20 serverShows "$server" "${tints[server]}" ||
    refreshUntil serverShows "$server" "${tints[server]}" ||
    fail "server $server: buttons $(pixel "${serverX[0]}" $buttonY) $(pixel "${serverX[1]}" $buttonY) $(pixel "${serverX[2]}" $buttonY), $(rows "${tints[server]}") rows pixels of ${tints[server]}"
  keep "server-$server"
done
prefsAre '{"theme":0,"background":2}' || fail "switching servers rewrote the appearance file: $(cat "$prefs")"

# --- 2. ops document failing -----------------------------------------------------------------
untilShot 50 statusNormal || fail "server 0 never settled with a normal status"

control '/servers/0/fault/http500?doc=ops'
# No refresh was running, and every refresh from now on fails, so the engine cards shown now hold
# the last good document for the rest of this step.
shoot
cp "$work/shot.png" "$work/before.png"
opsDown() { [ "$(statusCount $red0)" -gt 20 ] && [ "$(alertsRed)" -gt 5000 ]; }
refreshUntil opsDown || fail "after HTTP 500 on ops: $(statusCount $red0) red status pixels, $(alertsRed) red row pixels"
keep ops-http500
# Header, equity, profit, drawdown, trades and positions rows of both engine cards (the rows
# below them show ages that move with the clock).
convert "$work/before.png" -crop 1142x190+14+120 +repage "$work/engines-before.png"
convert "$work/shot.png" -crop 1142x190+14+120 +repage "$work/engines-after.png"
changed=$(compare -metric AE "$work/engines-before.png" "$work/engines-after.png" null: 2>&1 || true)
[ "$changed" = 0 ] || fail "the engine cards changed when the ops fetch failed ($changed pixels)"

control /servers/0/fault/ok
opsBack() { statusNormal && [ "$(alertsRed)" -eq 0 ] && [ "$(rows "$greenRow")" -gt 5000 ]; }
refreshUntil opsBack || fail "after ok: status muted $(statusCount $muted0) red $(statusCount $red0), $(alertsRed) red row pixels"
keep ops-ok

# --- 3. the entry gate's verdict chip ----------------------------------------------------------
# The chip sits at the right end of the gate panel's second line; its fill is the verdict's colour
# at alpha 48 over the card.
chipArea() { count 1000 615 142 55 "$1"; }
declare -A verdict=([ready]=$green0 [wait]=$muted0 [filtered]=$red0)
for state in ready wait filtered; do
  control "/servers/0/gate/$state"
  chipIs() {
    local other
    [ "$(chipArea "$(blend "${verdict[$state]}" 48 "$cardInside0")")" -gt 200 ] || return 1
    for other in "${!verdict[@]}"; do
      [ "$other" = "$state" ] && continue
      [ "$(chipArea "$(blend "${verdict[$other]}" 48 "$cardInside0")")" -eq 0 ] || return 1
    done
  }
  refreshUntil chipIs || fail "gate $state: chip pixels ready $(chipArea "$(blend $green0 48 "$cardInside0")") wait $(chipArea "$(blend $muted0 48 "$cardInside0")") filtered $(chipArea "$(blend $red0 48 "$cardInside0")")"
  keep "gate-$state"
done
control /reset

echo "PASS: appearance file and repaint for 6 backgrounds and 3 themes, server buttons and their data, ops HTTP 500 and recovery, gate chip ready/wait/filtered"
