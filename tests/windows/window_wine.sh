#!/usr/bin/env bash
# The window under wine in a real X server (Xvfb with openbox). First korvane_window_native_tests:
# the native frame's styles, the hit-test answers and maximise/restore in Qt's windows platform.
# Then korvane.exe against the station that scripts/windows.sh started: the window by its title,
# 1180x760, no system decorations, data on screen, the window bar's maximise and restore, and
# close through the bar → status 0. (A real double click on the caption is left out: under wine's
# X11 input it maximised in some runs and not in others; the message Windows sends for it is
# checked in korvane_window_native_tests.)
#
# Usage: window_wine.sh <directory of the Windows programs> <directory for screenshots>
# Runs in the wine prefix (WINEPREFIX) and on the display (DISPLAY) of the caller, which made the
# prefix on that display.
set -euo pipefail
bin=$1
out=$2
title='瞭望舱 · BTC 量化站'
source "$(dirname "$0")/../e2e/desktop.sh"
needDesktop openbox xdotool wmctrl xwininfo xprop import convert
fail() { echo "FAIL: $*"; [ -f "$work/korvane.log" ] && tail -20 "$work/korvane.log"; exit 1; }
[ -n "${DISPLAY:-}" ] && [ -n "${WINEPREFIX:-}" ] || fail "run from scripts/windows.sh (DISPLAY and WINEPREFIX)"

status=0
wine "$bin/korvane_window_native_tests.exe" >"$out/window-native-tests.log" 2>&1 || status=$?
cat "$out/window-native-tests.log"
[ "$status" -eq 0 ] || fail "native window tests: exit status $status"
grep -q '^korvane-window-native-tests: all passed' "$out/window-native-tests.log" ||
  fail "native window tests ended without their last line"

wine "$bin/korvane.exe" >"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")
findWindow() { xdotool search --onlyvisible --name "^$title\$" | head -n1; }
waitFor 300 findWindow || fail "no window titled $title"
win=$(findWindow)
geometry() { xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
  /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }
sizeIs() { [ "$(geometry | cut -d' ' -f3,4)" = "$1 $2" ]; }
waitFor 50 sizeIs 1180 760 || fail "initial size $(geometry), want 1180x760"
# Wine centres a new window; the clicks below are relative to it.

# No system decorations: the window manager draws no frame around it.
extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //')
[ "$extents" = "0, 0, 0, 0" ] || [[ "$extents" == *"not found"* ]] || fail "window manager frame $extents"

# Data on screen: the left engine card filled with its rows (a card still waiting for its document
# holds one line of text and a few hundred colours; filled, with its numbers and chips, well over a
# thousand).
clickAt() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
shoot() { import -window "$win" "$work/shot.png"; }
hasData() { shoot && [ "$(convert "$work/shot.png" -crop 540x330+20+120 +repage -format '%k' info:)" -ge 800 ]; }
waitFor 300 hasData || fail "no data on screen"
sleep 1
shoot
cp "$work/shot.png" "$out/wine-window.png"

# Maximise through the window bar (46 px buttons at its right end, 32 px high), to the work area:
# on this desktop (no panel) the whole screen. Then restore through the same button.
clickAt $((1180 - 46 - 23)) 16
waitFor 50 sizeIs 1600 1000 || fail "maximise button did not maximise; size $(geometry)"
# A click lands on what the last drawn frame laid out: wait for the frame at the new size.
sleep 1
import -window "$win" "$out/wine-maximized.png"
clickAt $((1600 - 46 - 23)) 16
waitFor 50 sizeIs 1180 760 || fail "restore button did not restore; size $(geometry)"
sleep 1

# Close through the window bar → status 0.
clickAt $((1180 - 23)) 16
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "still running after the close button"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "PASS: native window tests; wine window found, 1180x760, undecorated, data on screen, maximise and restore by the bar, close → 0"
