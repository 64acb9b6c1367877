# Sourced by the Windows scripts: running Windows programs under wine64 (Debian's `wine` runs
# /usr/lib/wine/wine64 when wine32 is absent).
#   newPrefix DIR   a fresh wine prefix in DIR, exported as WINEPREFIX, with one wineserver kept
#                   alive for every program started in it (each start then takes ~0.2 s, not ~3 s)
#   stopWine        ends that wineserver
#   runWine EXE ... runs a program in the prefix
# A crash ends the program at once with a non-zero status instead of opening winedbg's dialog;
# wine's own chatter is off.
# What a program does in a throwaway prefix stays in it: wine would otherwise link the user's
# Documents, Desktop, Music, ... to the Linux home directory and turn each Start-menu shortcut into
# a Linux menu entry and icons under ~/.local and ~/.config (winemenubuilder).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"

newPrefix() {
  rm -rf "$1"
  mkdir -p "$1"
  export WINEPREFIX=$1
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true  # the prefix is written once its first server has ended
  local link
  for link in "$1"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
  wineserver -p
}

stopWine() { [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true; }

runWine() { wine "$@"; }
