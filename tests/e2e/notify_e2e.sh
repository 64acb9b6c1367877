#!/usr/bin/env bash
# A new critical alert reaches the operator: the real program in Xvfb with openbox on a private
# session bus, whose notification service is the test's own korvane-notify-sink (it records every
# Notify call). Server 0 of the station starts healthy:
#   1. the first refresh and a refresh-button refresh with everything healthy: no notification;
#   2. its ops feed fails with HTTP 500 and the window is not active: the next scheduled refresh
#      makes the window demand attention and sends exactly one notification, critical, with the
#      program's icon and the data-source alert; its default action raises the window, which
#      clears the attention request;
#   3. the window inactive again, the next scheduled refresh with the fault still on: no second
#      notification and no attention request.
# Nothing is printed by the program throughout.
#
# Usage: notify_e2e.sh <directory of the programs> <directory for screenshots>
# Exits 77 (skipped) only when Xvfb is not installed.
set -euo pipefail
# A bus of the test's own, gone with it.
if [ -z "${KORVANE_NOTIFY_E2E_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is not installed"; exit 1; }
  KORVANE_NOTIFY_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
bin=$1
shots="$2/notify-e2e"
title='瞭望舱 · BTC 量化站'

source "$(dirname "$0")/desktop.sh"
needDesktop openbox wmctrl xdotool xwininfo xprop xmessage import convert dbus-send
source "$(dirname "$0")/screen.sh"

startWorld --runtime

notes="$work/notes"
: >"$notes"
"$bin/korvane-notify-sink" "$notes" >"$work/sink.out" 2>"$work/sink.log" &
pids+=($!)
waitFor 100 grep -q ready "$work/sink.out" || fail "the notification sink did not start: $(cat "$work/sink.log")"

startKorvane "$work/config"
awaitWindow
xdotool mousemove --window "$win" $parkX $parkY

# How many times the station has been asked for server 0's ops document.
# Waits until the station has had $1 requests for server 0's ops document and the window no
# longer shows a refresh under way. The outcome is stored within milliseconds of the request, and
# the alert check runs before the frame that shows it; the last second leaves the notification's
# trip over the bus to the sink, so that a notification sent would be on record.
refreshedTo() {
  local want=$1
  opsReached() { [ "$(requests 0 ops)" -ge "$want" ]; }
  waitFor 450 opsReached || fail "the station had $(requests 0 ops) ops requests, not $want"
  notRefreshing() { [ "$(statusCount "${accentOf[0]}")" -eq 0 ]; }
  untilShot 50 notRefreshing || fail "the status line still shows a refresh"
  sleep 1
}

# --- 1. healthy --------------------------------------------------------------------------------
untilShot 100 statusNormal || fail "the first refresh did not complete: status not normal"
click $refreshX $buttonY
refreshedTo 2
untilShot 20 statusNormal || fail "server 0 is not healthy after a refresh"
[ "$(notes)" -eq 0 ] || fail "a notification while healthy: $(cat "$notes")"
attention && fail "attention demanded while healthy"

# --- 2. the ops feed fails; a scheduled refresh while the window is not active ------------------
# The window loses the focus first, so whichever refresh fetches the failing document comes
# while it is not active; a refresh that fetched before the fault was set finds nothing new.
elsewhere
before=$(requests 0 ops)
control '/servers/0/fault/http500?doc=ops'
noted() { [ "$(notes)" -ge 1 ]; }
waitFor 450 noted || fail "no notification within 45 s of the fault"
[ "$(requests 0 ops)" -gt "$before" ] || fail "a notification without a refresh"
waitFor 30 attention || fail "the window does not demand attention: $(xprop -id "$win" _NET_WM_STATE WM_HINTS)"
shoot
keep attention
IFS=$'\t' read -r summary body urgency actions image <"$notes"
[ "$summary" = "瞭望舱 · 严重告警" ] || fail "summary '$summary'"
case $body in
  '数据源 · 运维接口不可达\n'?*) ;;
  *) fail "body '$body', want the data-source alert and its detail" ;;
esac
[ "$urgency" = 2 ] || fail "urgency $urgency, want 2 (critical)"
[[ ,$actions, == *,default,* ]] || fail "actions '$actions' lack the default action"
[ "$image" = 64x64 ] || fail "image '$image', want the program's 64x64 icon"
refreshedTo $((before + 1))
[ "$(notes)" -eq 1 ] || fail "$(notes) notifications for one new alert: $(cat "$notes")"

# The notification's default action (what a click on it does) raises the window; being active
# ends the attention request.
dbus-send --session --type=method_call --dest=org.freedesktop.Notifications \
  /org/freedesktop/Notifications org.korvane.NotifySink.Invoke ||
  fail "the sink did not take the click"
waitFor 50 active || fail "the notification's default action did not raise the window"
waitFor 30 bash -c "! xprop -id $win _NET_WM_STATE | grep -q DEMANDS_ATTENTION" ||
  fail "attention still demanded once active: $(xprop -id "$win" _NET_WM_STATE)"

# --- 3. still failing: no second notification ---------------------------------------------------
elsewhere
before=$(requests 0 ops)
refreshedTo $((before + 1))
[ "$(notes)" -eq 1 ] || fail "a second notification while the alert stayed critical: $(cat "$notes")"
attention && fail "attention demanded again while the alert stayed critical"

[ -s "$work/korvane.log" ] && fail "the program printed: $(cat "$work/korvane.log")"
echo "PASS: one notification and one attention request for the new critical alert"
