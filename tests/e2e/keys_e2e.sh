#!/usr/bin/env bash
# The keyboard in the real window: B and T step the background and the theme with the same
# appearance-file bytes as the buttons, 1 2 3 select the servers, F5 and Ctrl+R fetch, Down,
# Page Down, End, Up, Page Up and Home move the body's scroll indicator, Ctrl+W closes the
# window with status 0. Keys go through the X server (xdotool) to the active window.
#
# Usage: keys_e2e.sh <directory of the programs> <directory for screenshots>
# Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
bin=$1
shots="$2/keys-e2e"
title='瞭望舱 · BTC 量化站'

source "$(dirname "$0")/desktop.sh"
needDesktop openbox wmctrl xdotool xwininfo import convert
source "$(dirname "$0")/screen.sh"

startWorld --runtime
startKorvane "$work/config"
prefs="$work/config/qorm-korvane/appearance.json"
awaitWindow
xdotool mousemove --window "$win" $parkX $parkY
xdotool windowactivate --sync "$win"
press() { xdotool key --clearmodifiers "$1"; }
untilShot 100 statusNormal || fail "the first refresh did not complete"

# --- appearance --------------------------------------------------------------------------------
for b in 1 2; do
  press b
  untilShot 30 prefsAre "{\"theme\":0,\"background\":$b}" || fail "B to $b: file '$(cat "$prefs" 2>/dev/null)'"
done
untilShot 30 allBackground "${bgOf[0]}" || fail "B B: the plain background is not ${bgOf[0]}: $(signature)"
for step in 1 2 3; do
  t=$((step % 3))
  press t
  themed() { prefsAre "{\"theme\":$t,\"background\":2}" && allBackground "${bgOf[t]}" && buttonsIn "$t" 0; }
  untilShot 30 themed || fail "T to $t: file '$(cat "$prefs" 2>/dev/null)', background $(signature)"
done

# --- servers and refresh -----------------------------------------------------------------------
for server in 1 2 0; do
  press $((server + 1))
  untilShot 30 buttonsIn 0 "$server" || fail "key $((server + 1)) did not select server $server"
done
untilShot 100 statusNormal || fail "server 0 did not settle again"
# How many times the station has been asked for server 0's ops document.
for key in F5 ctrl+r; do
  untilShot 50 statusNormal || fail "a refresh is still running before $key"
  before=$(requests 0 ops)
  press $key
  fetched() { [ "$(requests 0 ops)" -gt "$before" ]; }
  waitFor 50 fetched || fail "$key fetched nothing ($before requests before, $(requests 0 ops) after)"
done

# --- scrolling ---------------------------------------------------------------------------------
# The scroll indicator: text at alpha 150 over the plain background, in the middle of the 10 dp
# strip at the right edge of the body (x 1156-1166, y 92-746).
indicator=$(blend 27304A 150 "${bgOf[0]}")
# The first and last rows of the indicator, as "top bottom".
indicatorAt() {
  convert "$work/shot.png" -crop 1x654+1161+92 +repage -alpha off -fuzz 1.2% \
    -fill black +opaque "#$indicator" -fill white -opaque "#$indicator" txt:- |
    awk -F'[,:]' '/#FFFFFF/ { y = $2 + 92; if (top == "") top = y; bottom = y } END { print top, bottom }'
}
shoot
read -r top0 bottom0 <<<"$(indicatorAt)"
[ -n "$top0" ] && [ "$top0" -le 96 ] || fail "no scroll indicator at the top: '$top0 $bottom0'"
moved() { # moved OP VALUE [bottom]: the indicator's top (or bottom) compares so with VALUE once
  local op=$1 value=$2 edge=${3:-top} # the window shows it
  check() {
    read -r t b <<<"$(indicatorAt)"
    [ "$edge" = bottom ] && t=$b
    [ -n "$t" ] && [ "$t" "$op" "$value" ]
  }
  untilShot 30 check
}
press Down
moved -gt "$top0" || fail "Down did not scroll: $(indicatorAt)"
read -r line _ <<<"$(indicatorAt)"
press Next
moved -gt "$line" || fail "Page Down did not scroll past one line: $(indicatorAt)"
read -r page _ <<<"$(indicatorAt)"
[ $((page - line)) -gt $((line - top0)) ] || fail "a page ($((page - line)) px) is not more than a line ($((line - top0)) px)"
press End
endShown() { read -r _ b <<<"$(indicatorAt)"; [ -n "$b" ] && [ "$b" -ge 740 ]; }
untilShot 30 endShown || fail "End did not reach the end: $(indicatorAt)"
keep end
read -r _ endBottom <<<"$(indicatorAt)"
press Up
# The indicator's length is estimated from the items laid out, which change as the body scrolls
# (a section header is a small fraction of a card's height): one line up from the end, its top may
# even move down as it shortens. Its bottom leaves the end.
moved -lt "$endBottom" bottom || fail "Up did not scroll back: $(indicatorAt)"
read -r upTop _ <<<"$(indicatorAt)"
press Prior
moved -lt "$upTop" || fail "Page Up did not scroll back: $(indicatorAt)"
press Home
moved -eq "$top0" || fail "Home did not return to the top: $(indicatorAt)"

# --- close -------------------------------------------------------------------------------------
press ctrl+w
closed() { ! findWindow | grep -q .; }
waitFor 50 closed || fail "Ctrl+W did not close the window"
# The program ends as its window closes.
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after Ctrl+W"
[ -s "$work/korvane.log" ] && fail "the program printed: $(cat "$work/korvane.log")"
echo "PASS: B, T, 1-3, F5, Ctrl+R, Down, Page Down, End, Up, Page Up, Home and Ctrl+W"
