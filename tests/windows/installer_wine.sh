#!/usr/bin/env bash
# The installer as a user meets it, under wine in a fresh prefix: a silent per-user install into
# %LOCALAPPDATA%\Programs\Korvane, its Start-menu entry and its uninstaller registered with Windows
# under the current user, the installed program started from that entry showing its window and
# closing with status 0, and the registered uninstaller, run silently as Windows runs it, removing
# it all.
#
# Usage: installer_wine.sh <Korvane-…-win64.exe> <directory for logs and screenshots>
set -euo pipefail
installer=$(realpath "$1")
out=$2
title='瞭望舱 · BTC 量化站'
source "$(dirname "$0")/../e2e/desktop.sh"
source "$(dirname "$0")/../../scripts/windows/wine.sh"
needDesktop openbox xdotool import convert
fail() { echo "FAIL: installer: $*"; exit 1; }
trap 'stopWine; cleanupDesktop' EXIT
# Its own desktop and a fresh prefix made on it, as a new user's machine.
startDesktop
newPrefix "$work/prefix"
mkdir -p "$out"

# `wine` returns when the installer's process has ended: NSIS installs in the process it starts in.
status=0
wine "$installer" /S || status=$?
[ "$status" -eq 0 ] || fail "silent install ended with status $status"
winDir() { wine cmd /c "echo $1" | tr -d '\r'; }
localAppData=$(winDir '%LOCALAPPDATA%')
dir=$(winepath -u "$localAppData\\Programs\\Korvane")
menu="$(winepath -u "$(winDir '%APPDATA%')")/Microsoft/Windows/Start Menu/Programs/Korvane"
if [ ! -f "$dir/korvane.exe" ]; then
  fail "no korvane.exe in $dir; installed: $(find "$WINEPREFIX/drive_c" -iname korvane.exe | tr '\n' ' ')"
fi
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller in $dir"
[ -f "$dir/LICENSES.txt" ] || fail "no LICENSES.txt in $dir"
shortcut="$menu/Korvane 瞭望舱.lnk"
[ -f "$shortcut" ] || fail "no Start-menu entry $shortcut; menu: $(ls "$menu" 2>&1 | tr '\n' ' ')"
# A shell link keeps its target's full path as text.
grep -qaF "$localAppData\\Programs\\Korvane\\korvane.exe" "$shortcut" ||
  fail "the Start-menu entry does not point at the installed korvane.exe"

uninstallKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'
registered() { wine reg query "$uninstallKey" /v "$1" 2>/dev/null | tr -d '\r' |
  sed -n "s/^ *$1 *REG_SZ *//p"; }
uninstaller=$(registered UninstallString)
[ "$uninstaller" = "\"$localAppData\\Programs\\Korvane\\Uninstall.exe\"" ] ||
  fail "uninstaller registered under $uninstallKey as '$uninstaller'"
registered DisplayName | grep -q '^Korvane ' || fail "no DisplayName under $uninstallKey"
# Nothing went to the machine-wide hive: the installer asked for no administrator rights.
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
  grep -qi korvane; then
  fail "registered machine-wide"
fi

# The installed program, started from its Start-menu entry (start /wait gives back its status),
# shows its window and closes through the window bar with status 0. No station is needed: the
# window shows while its feeds wait.
wine start /wait "$(winepath -w "$shortcut")" >"$work/korvane.log" 2>&1 &
app=$!
pids+=("$app")
findWindow() { xdotool search --onlyvisible --name "^$title\$" | head -n1; }
waitFor 300 findWindow || fail "the installed program shows no window"
win=$(findWindow)
# A click lands on what the last drawn frame laid out: wait for a drawn frame (an undrawn window
# is one flat colour).
drawn() { import -window "$win" "$out/installed-window.png" &&
  [ "$(convert "$out/installed-window.png" -format '%k' info:)" -ge 50 ]; }
waitFor 300 drawn || fail "the installed program's window stays undrawn"
xdotool mousemove --window "$win" $((1180 - 23)) 16 click 1
waitFor 100 eval '! kill -0 "$app"' || fail "the installed program still runs after the close button"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "installed program: exit status $status"

# The registered uninstaller, run as Windows runs it: it copies itself to %TEMP% and returns at
# once, and the copy removes the installation, the uninstaller included.
wine "$(winepath -u "${uninstaller//\"/}")" /S || fail "silent uninstall ended with status $?"
removed() { [ ! -e "$dir" ] && [ ! -e "$menu" ] && ! wine reg query "$uninstallKey" >/dev/null 2>&1; }
if ! waitFor 300 removed; then
  [ ! -e "$dir" ] || fail "still installed after uninstalling: $(ls "$dir" | tr '\n' ' ')"
  [ ! -e "$menu" ] || fail "Start-menu entry still there after uninstalling"
  fail "uninstaller still registered after uninstalling"
fi
echo "PASS: installer: silent per-user install, Start-menu entry, registered uninstaller, window" \
  "from the entry, close → 0, silent uninstall"
