#!/usr/bin/env bash
# The other two servers are watched: the real program in Xvfb with openbox on a private session
# bus, whose notification service is the test's own korvane-notify-sink. 总控 stays selected
# throughout, healthy; the station plays nv2 with warnings and nv with critical conditions.
#   1. every button carries its server's health badge: 总控 green, nv2 amber, nv red; only ops
#      documents are asked of nv2 and nv (the station's request log);
#   2. nv's ops feed answers HTTP 500 and the window is not active: within one tick exactly one
#      notification names nv and its data-source alert, nv's badge is red and the window demands
#      attention; 总控's refreshes go on;
#   3. the notification's default action raises the window and selects nv, as its button would.
# Nothing is printed by the program throughout.
#
# Usage: watch_e2e.sh <directory of the programs> <directory for screenshots>
# Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
# A bus of the test's own, gone with it.
if [ -z "${KORVANE_WATCH_E2E_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is not installed"; exit 1; }
  KORVANE_WATCH_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
bin=$1
shots="$2/watch-e2e"
title='瞭望舱 · BTC 量化站'

source "$(dirname "$0")/desktop.sh"
needDesktop openbox wmctrl xdotool xwininfo xprop xmessage import convert dbus-send
source "$(dirname "$0")/screen.sh"

unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

startDesktop
mkdir -p "$work/home" "$work/config/qorm-korvane"
# The plain background, so the selected button's surface can be judged (buttonsIn).
printf '{"theme":0,"background":2}' >"$work/config/qorm-korvane/appearance.json"
startStation ||
  fail "the station did not start (another one may hold its addresses): $(cat "$work/station.log")"

notes="$work/notes"
: >"$notes"
"$bin/korvane-notify-sink" "$notes" >"$work/sink.out" 2>"$work/sink.log" &
pids+=($!)
waitFor 100 grep -q ready "$work/sink.out" || fail "the notification sink did not start: $(cat "$work/sink.log")"

HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$bin/korvane" >"$work/korvane.log" 2>&1 &
pids+=($!)
awaitWindow
xdotool mousemove --window "$win" $parkX $parkY

# The badges' centres at 1180x760, one pixel per dp: 6 dp in from each button's top-right corner.
badgeX=(199 253 299) badgeY=52
badgeIs() { near "$(pixel "${badgeX[$1]}" $badgeY)" "$2" 2; }
badges() { badgeIs 0 $green0 && badgeIs 1 $amber && badgeIs 2 $red0; }

# --- 1. the badges at start-up -----------------------------------------------------------------
untilShot 100 statusNormal || fail "the first refresh did not complete: status not normal"
untilShot 100 badges || fail "badges $(pixel ${badgeX[0]} $badgeY) $(pixel ${badgeX[1]} $badgeY) $(pixel ${badgeX[2]} $badgeY), want green, amber, red"
keep badges
for s in 1 2; do
  [ "$(requests $s ops)" -ge 1 ] || fail "server $s's ops document was never fetched"
done
[ "$(notes)" -eq 0 ] || fail "a notification at start-up: $(cat "$notes")"

# --- 2. nv's ops feed fails while the window is not active -------------------------------------
elsewhere
before=$(requests 0 ops)
control '/servers/2/fault/http500?doc=ops'
noted() { [ "$(notes)" -ge 1 ]; }
waitFor 450 noted || fail "no notification within 45 s of the fault"
waitFor 30 attention || fail "the window does not demand attention: $(xprop -id "$win" _NET_WM_STATE WM_HINTS)"
IFS=$'\t' read -r summary body urgency actions image <"$notes"
[ "$summary" = "瞭望舱 · 严重告警" ] || fail "summary '$summary'"
case $body in
  'nv · 数据源 · 运维接口不可达\nHTTP 500') ;;
  *) fail "body '$body', want nv's data-source alert and its detail" ;;
esac
[ "$urgency" = 2 ] || fail "urgency $urgency, want 2 (critical)"
untilShot 50 badgeIs 2 $red0 || fail "nv's badge is $(pixel ${badgeX[2]} $badgeY), not red"
untilShot 20 statusNormal || fail "总控's status line is not normal"
keep fault
# The next scheduled tick, seen by the station: nv asked again, 总控 refreshed again, and still one
# notification.
nvBefore=$(requests 2 ops)
nvAgain() { [ "$(requests 2 ops)" -gt "$nvBefore" ] && [ "$(requests 0 ops)" -gt "$before" ]; }
waitFor 450 nvAgain || fail "no tick after the fault: nv ops $(requests 2 ops), 总控 ops $(requests 0 ops)"
untilShot 50 statusNormal || fail "总控's status line is not normal after the tick"
[ "$(notes)" -eq 1 ] || fail "$(notes) notifications: $(cat "$notes")"
for s in 1 2; do
  [ "$(requests $s paper)" -eq 0 ] || fail "server $s was asked $(requests $s paper) times for its paper document"
done

# --- 3. the notification's click selects nv ----------------------------------------------------
dbus-send --session --type=method_call --dest=org.freedesktop.Notifications \
  /org/freedesktop/Notifications org.korvane.NotifySink.Invoke ||
  fail "the sink did not take the click"
waitFor 50 active || fail "the notification's default action did not raise the window"
untilShot 50 buttonsIn 0 2 || fail "the click did not select nv"
paperAsked() { [ "$(requests 2 paper)" -ge 1 ]; }
waitFor 100 paperAsked || fail "nv, selected, was not refreshed"
keep selected

[ -s "$work/korvane.log" ] && fail "the program printed: $(cat "$work/korvane.log")"
echo "PASS: badges on every server, one notification naming nv, and its click selects nv"
