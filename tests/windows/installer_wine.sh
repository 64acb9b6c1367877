#!/usr/bin/env bash
# The installer as a user meets it, under wine in a fresh prefix: a silent per-user install, the
# program, its Start-menu entry and its uninstaller registered with Windows under the current user,
# the installed program showing its window, and a silent uninstall that removes it all.
#
# Usage: installer_wine.sh <Korvane-…-win64.exe> <directory for logs and screenshots>
set -euo pipefail
installer=$(realpath "$1")
out=$2
title='瞭望舱 · BTC 量化站'
source "$(dirname "$0")/../e2e/desktop.sh"
source "$(dirname "$0")/../../scripts/windows/wine.sh"
needDesktop openbox xdotool
fail() { echo "FAIL: $*"; exit 1; }
trap 'stopWine; cleanupDesktop' EXIT
# Its own desktop and a fresh prefix made on it, as a new user's machine.
startDesktop
newPrefix "$work/prefix"

wine "$installer" /S || fail "silent install ended with status $?"
appdata=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')")
roaming=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")
dir="$appdata/Programs/Korvane"
[ -f "$dir/korvane.exe" ] || fail "no korvane.exe in $dir"
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller in $dir"
shortcut=$(find "$roaming/Microsoft/Windows/Start Menu/Programs" -name '*.lnk' | grep -i korvane | head -1)
[ -n "$shortcut" ] || fail "no Start-menu entry"
uninstallKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
wine reg query "$uninstallKey" /s 2>/dev/null | tr -d '\r' >"$work/uninstall.reg"
grep -qi 'DisplayName.*Korvane' "$work/uninstall.reg" || fail "no uninstaller registered under $uninstallKey"
# Nothing went to the machine-wide hive: the installer asked for no administrator rights.
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | grep -qi korvane; then
  fail "registered machine-wide"
fi

# The installed program shows its window and closes with status 0.
wine "$dir/korvane.exe" >"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")
findWindow() { xdotool search --onlyvisible --name "^$title\$" | head -n1; }
waitFor 300 findWindow || fail "the installed program shows no window"
win=$(findWindow)
sleep 1
import -window "$win" "$out/installed-window.png" 2>/dev/null || true
xdotool mousemove --window "$win" $((1180 - 23)) 16 click 1
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "installed program: exit status $status"

# The uninstaller, run in place (_?=) so that it finishes before we look.
wine "$dir/Uninstall.exe" /S "_?=$(winepath -w "$dir")" || fail "silent uninstall ended with status $?"
[ ! -e "$dir/korvane.exe" ] || fail "korvane.exe still installed after uninstalling"
[ ! -e "$shortcut" ] || fail "Start-menu entry still there after uninstalling"
wine reg query "$uninstallKey" /s 2>/dev/null | tr -d '\r' | grep -qi 'DisplayName.*Korvane' \
  && fail "uninstaller still registered"
echo "PASS: installer: per-user silent install, Start-menu entry, registered uninstaller, window, silent uninstall"
