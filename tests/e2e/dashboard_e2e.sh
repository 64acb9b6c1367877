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
# Pixel points come from the layout at the initial 1180×760 window at one pixel per dp: window bar
# 32 dp, inset 14 dp, so the top bar's controls are centred near y 62 and the body starts at y 92.
# Colours are worked out from the palette by straight alpha blending, allowing a rounding step or
# two, so a wrong slot or a wrong alpha shows as a miss.
#
# Usage: dashboard_e2e.sh <directory of the programs> <directory for screenshots>
# Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
bin=$1
shots="$2/dashboard-e2e"
title='瞭望舱 · BTC 量化站'

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
for tool in openbox wmctrl xdotool xwininfo import convert compare; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
mkdir -p "$shots"
rm -f "$shots"/*.png
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/shot.png" ] && cp "$work/shot.png" "$shots/failure.png"
  for log in korvane station; do
    [ -f "$work/$log.log" ] && cp "$work/$log.log" "$shots/$log.log"
  done
  echo "screenshots and logs: $shots"
  exit 1
}

source "$(dirname "$0")/desktop.sh"

# The programs must see a plain X11 desktop at one pixel per dp, whatever the caller's settings.
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI
export QT_QPA_PLATFORM=xcb

startDesktop
# Every check below depends on the station's documents, so without it there is nothing to test.
mkdir -p "$work/home" "$work/config"
startStation ||
  fail "the station did not start (another one may hold its addresses): $(cat "$work/station.log")"

# Control requests go over plain HTTP to the station's control port.
control() {
  exec 5<>/dev/tcp/127.0.0.1/7444
  printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n' "$1" >&5
  head -n1 <&5 | grep -q ' 200 ' || { exec 5<&-; fail "station control $1 refused"; }
  exec 5<&-
}

HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$bin/korvane" >"$work/korvane.log" 2>&1 &
pids+=($!)
prefs="$work/config/qorm-korvane/appearance.json"

findWindow() { xdotool search --onlyvisible --name "^$title\$" | head -n1; }
waitFor 150 findWindow || fail "no window titled $title; log: $(cat "$work/korvane.log")"
win=$(findWindow)
sizeIs() { xwininfo -id "$win" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{exit !(w==1180 && h==760)}'; }
waitFor 50 sizeIs || fail "the window is not 1180x760: $(xwininfo -id "$win" | grep -E 'Width|Height')"

# Clicks at window coordinates, then parks the pointer on an empty stretch of the top bar so that
# no button is drawn in its hover state when the next screenshot is taken.
parkX=700 parkY=62
click() { xdotool mousemove --window "$win" "$1" "$2" click 1 mousemove --window "$win" $parkX $parkY; }

shoot() { import -window "$win" "$work/shot.png"; }
# Polls screenshots up to $1 times until the condition that follows holds for $work/shot.png.
untilShot() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    shoot
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Presses the refresh button and polls as untilShot does. A press while a scheduled refresh is
# under way starts nothing, and that refresh may have fetched before the station's setting
# changed, so the press is repeated a few times before giving up.
refreshUntil() {
  local round
  for round in 1 2 3; do
    click $refreshX $buttonY
    untilShot 20 "$@" && return 0
  done
  return 1
}
keep() { cp "$work/shot.png" "$shots/$1.png"; }

# --- colour arithmetic -----------------------------------------------------------------------
# blend FG ALPHA BG: FG (RRGGBB) at ALPHA (0-255) over the opaque BG, rounded to 8 bits.
blend() {
  local fg=$1 a=$2 bg=$3 out="" i f b
  for i in 0 2 4; do
    f=$((16#${fg:i:2}))
    b=$((16#${bg:i:2}))
    out+=$(printf '%02X' $(((f * a + b * (255 - a) + 127) / 255)))
  done
  echo "$out"
}
# pixel X Y: the colour of the last screenshot at window coordinates.
pixel() { convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
# near A B TOL: two RRGGBB colours differ by at most TOL in every channel.
near() {
  local i d
  for i in 0 2 4; do
    d=$((16#${1:i:2} - 16#${2:i:2}))
    [ "${d#-}" -le "$3" ] || return 1
  done
}
# count X Y W H RRGGBB: pixels of the last screenshot's rectangle within a couple of levels of the
# colour (ImageMagick's fuzz is a distance over the three channels).
count() {
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -alpha off -fuzz 1.2% \
    -fill black +opaque "#$5" -fill white -opaque "#$5" -format '%[fx:round(mean*w*h)]' info:
}

# Palette slots used here, per theme 0 1 2 (RRGGBB; the alphas are fixed below).
bgOf=(F5F8FF FFF4FA F1FFFB)
accentOf=(536DFE EF5B9A 008F9C)
cardOf=(FFFFFF FFF8FC F8FFFD)
cardAlphaOf=(184 188 188)
glow0=72D7FF green0=008F72 muted0=6D7690 red0=D84D71 amber=B57700
# Theme 0 on the plain background: a card's interior is card over border over bg.
cardInside0=$(blend FFFFFF 184 "$(blend FFFFFF 238 F5F8FF)")

# --- layout points ----------------------------------------------------------------------------
# Measured once from a screenshot at 1180×760; buttons keep their place whatever the labels say
# up to the theme button, whose label is always two characters long.
serverX=(160 216 270)      # inside each server button, left of its label
buttonY=62
themeX=322 backgroundX=400 # near the left end of the appearance buttons
refreshX=1125
# Points where only the background shows: the top bar's empty middle, the gap between the engine
# cards, the inset strip left of the top bar, the bottom-right corner inside the inset.
bgPoints=("700 62" "585 300" "3 40" "1175 755" "7 500")
signature() {
  local p format=""
  for p in "${bgPoints[@]}"; do format+="%[hex:p{${p/ /,}}] "; done
  convert "$work/shot.png" -format "$format" info:
}
allBackground() { # every background point is exactly the colour
  [ "$(signature)" = "$(printf "$1 %.0s" "${bgPoints[@]}")" ]
}
prefsAre() { [ "$(cat "$prefs" 2>/dev/null)" = "$1" ]; }

# --- 1. appearance: background and theme buttons -----------------------------------------------
[ -e "$prefs" ] && fail "the appearance file exists before any change"
# The first picture is in place once two screenshots in a row agree on it.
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

# The selected server button (总控 at start) is accentSurface, an unselected one card, over bg.
buttonsIn() {
  local theme=$1 selected=$2 i want
  for i in 0 1 2; do
    if [ "$i" -eq "$selected" ]; then
      want=$(blend "${accentOf[theme]}" 184 "${bgOf[theme]}")
    else
      want=$(blend "${cardOf[theme]}" "${cardAlphaOf[theme]}" "${bgOf[theme]}")
    fi
    near "$(pixel "${serverX[i]}" $buttonY)" "$want" 2 || return 1
  done
}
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
# critical conditions (red rows), server 0 is healthy (one green row). A row's tint is its colour
# at alpha 34 over the card.
redRow=$(blend $red0 34 "$cardInside0")
amberRow=$(blend $amber 34 "$cardInside0")
greenRow=$(blend $green0 34 "$cardInside0")
rows() { count 14 92 1142 668 "$1"; }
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
# The status line lies right of the appearance buttons, ending 10 dp before the refresh button.
statusCount() { count 880 52 195 20 "$1"; }
# Healthy and idle: muted text ("已更新 …"), nothing red, not refreshing (accent).
statusNormal() {
  [ "$(statusCount $muted0)" -gt 20 ] && [ "$(statusCount $red0)" -eq 0 ] &&
    [ "$(statusCount "${accentOf[0]}")" -eq 0 ]
}
alertsRed() { count 28 470 1114 140 "$redRow"; }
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
convert "$work/before.png" -crop 1142x200+14+120 +repage "$work/engines-before.png"
convert "$work/shot.png" -crop 1142x200+14+120 +repage "$work/engines-after.png"
changed=$(compare -metric AE "$work/engines-before.png" "$work/engines-after.png" null: 2>&1 || true)
[ "$changed" = 0 ] || fail "the engine cards changed when the ops fetch failed ($changed pixels)"

control /servers/0/fault/ok
opsBack() { statusNormal && [ "$(alertsRed)" -eq 0 ] && [ "$(rows "$greenRow")" -gt 5000 ]; }
refreshUntil opsBack || fail "after ok: status muted $(statusCount $muted0) red $(statusCount $red0), $(alertsRed) red row pixels"
keep ops-ok

# --- 3. the entry gate's verdict chip ----------------------------------------------------------
# The chip sits at the right end of the gate panel's second line; its fill is the verdict's colour
# at alpha 48 over the card.
chipArea() { count 1000 650 142 55 "$1"; }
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
