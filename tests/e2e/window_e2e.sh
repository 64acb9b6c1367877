#!/usr/bin/env bash
# The real dashboard in a real X server: Xvfb with openbox as the window manager, the station
# simulator as its servers. Finds the window by its title, checks its size, maximises and restores
# it through the window bar's button and by double-clicking the title, moves it by dragging the
# title, resizes it from its corner down to the minimum, takes screenshots, and closes it through
# the close button, which must end the program with status 0.
#
# Usage: window_e2e.sh <directory of the programs> <directory for screenshots>
# Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
bin=$1
out=$2
title='瞭望舱 · BTC 量化站'

source "$(dirname "$0")/desktop.sh"
needDesktop openbox xdotool wmctrl xwininfo import
fail() { echo "FAIL: $*"; exit 1; }

startDesktop
# The station listens on the built-in servers' fixed addresses; if another station already holds
# them, the dashboard still runs (its cards then show whatever that station serves or errors).
mkdir -p "$work/home" "$work/config"
station_ok=false
if startStation; then
  station_ok=true
else
  echo "note: station not running: $(cat "$work/station.log")"
fi

HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$bin/korvane" >"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")

findWindow() { xdotool search --onlyvisible --name "^$title\$" | head -n1; }
waitFor 150 findWindow || fail "no window titled $title; log: $(cat "$work/korvane.log")"
win=$(findWindow)
wmctrl -l | grep -qF "$title" || fail "wmctrl does not list the window"

geometry() { xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
  /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }
sizeIs() { [ "$(geometry | cut -d' ' -f3,4)" = "$1 $2" ]; }
maximized() { xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
notMaximized() { ! maximized; }
# Presses at window coordinates x y and drags by 20 steps of dx dy. The window manager takes the
# pointer only once it has the window's move or resize request, so the first steps may go
# unnoticed: each check below asks only for the direction, or for a limit the drag overshoots.
drag() {
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  for _ in $(seq 20); do xdotool mousemove_relative --sync -- "$3" "$4"; done
  xdotool mouseup 1
}
# The same drag, step after step until `condition` holds (at most 60 steps): on a busy machine the
# window manager's resize may begin a few motions late, and a fixed number of them falls short.
dragUntil() { # x y dx dy condition...
  local x=$1 y=$2 dx=$3 dy=$4
  shift 4
  xdotool mousemove --window "$win" "$x" "$y" mousedown 1
  for _ in $(seq 60); do
    xdotool mousemove_relative --sync -- "$dx" "$dy"
    "$@" >/dev/null 2>&1 && break
  done
  xdotool mouseup 1
}
# Clicks at window coordinates, within the window bar (32 px high at one pixel per dp).
clickAt() { xdotool mousemove --window "$win" "$1" "$2" click "${3:-1}"; }

waitFor 50 sizeIs 1180 760 || fail "initial size $(geometry), want 1180x760"
sleep 1  # let the first refresh land before the screenshot
import -window root "$out/e2e-start.png"

# The maximise button is the middle of the three 46 px buttons at the bar's right end.
clickAt $((1180 - 46 - 23)) 16
waitFor 50 maximized || fail "maximise button did not maximise; size $(geometry)"
waitFor 50 sizeIs 1600 1000 || fail "maximised size $(geometry)"
import -window root "$out/e2e-maximized.png"
clickAt $((1600 - 46 - 23)) 16
waitFor 50 notMaximized || fail "restore button did not restore"
waitFor 50 sizeIs 1180 760 || fail "restored size $(geometry), want 1180x760"

# Double click on the title area maximises, and again restores.
xdotool mousemove --window "$win" 300 16 click --repeat 2 --delay 80 1
waitFor 50 maximized || fail "double click on the title did not maximise"
xdotool mousemove --window "$win" 300 16 click --repeat 2 --delay 80 1
waitFor 50 notMaximized || fail "double click on the title did not restore"
waitFor 50 sizeIs 1180 760 || fail "size after double-click restore $(geometry)"

# Dragging the title moves the window.
read -r x0 y0 _ < <(geometry)
drag 400 16 4 3
moved() { read -r x y _ < <(geometry); [ "$x" -ne "$x0" ] && [ "$y" -ne "$y0" ]; }
waitFor 50 moved || fail "dragging the title did not move the window ($x0 $y0 → $(geometry))"

# The bottom-right corner resizes, and never below the minimum size.
drag 1178 758 6 4
grown() { read -r _ _ w h < <(geometry); [ "$w" -gt 1180 ] && [ "$h" -gt 760 ]; }
waitFor 50 grown || fail "dragging the corner did not resize ($(geometry))"
read -r _ _ w h < <(geometry)
dragUntil $((w - 2)) $((h - 2)) -40 -40 sizeIs 760 520
waitFor 50 sizeIs 760 520 || fail "shrinking stopped at $(geometry), want the minimum 760x520"
import -window root "$out/e2e-minimum.png"

# The close button ends the program at once with status 0.
clickAt $((760 - 23)) 16
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "still running after the close button"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status; log: $(cat "$work/korvane.log")"

# Closing while a fetch waits on the network still ends the program at once: the station holds
# server 0's requests unanswered, so the first refresh waits out its 10 s limit.
if $station_ok; then
  control() {
    exec 5<>/dev/tcp/127.0.0.1/7444
    printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n' "$1" >&5
    cat <&5 >/dev/null
    exec 5<&-
  }
  control /servers/0/fault/hang
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$bin/korvane" >"$work/korvane2.log" 2>&1 &
  app=$!
  pids+=("$app")
  waitFor 150 findWindow || fail "no window on the second start"
  win=$(findWindow)
  waitFor 50 sizeIs 1180 760 || fail "second start: size $(geometry), want 1180x760 again"
  sleep 0.5  # the first refresh is under way and hanging
  clickAt $((1180 - 23)) 16
  # Well before the 10 s request limit.
  for _ in $(seq 30); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "closing while a fetch hangs did not end the program within 3 s"
  status=0
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status while a fetch hung"
  control /reset
else
  echo "note: close during a hanging fetch not checked (station not running)"
fi
echo "PASS: window found, 1180x760, maximise/restore, title double click, move, resize to minimum, close → 0, close while fetching → 0"
