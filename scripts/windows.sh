#!/usr/bin/env bash
# The Windows build, on Debian 12: cross-compiles Korvane, its tools and its tests for
# x86_64-w64-mingw32, runs the tests under wine, checks the real window under wine on a virtual
# display, and makes the installer dist/Korvane-<version>-win64.exe.
#
#   bash scripts/windows.sh            everything (installs what it needs first; needs root once)
#   KORVANE_CACHE=DIR                  where the cross-built Qt and curl are kept (~/.cache/korvane)
#   KORVANE_SERVER_URL_0..2=URL        the installer for a deployment's servers instead of the
#   KORVANE_DEPLOYMENT=TAG             simulator's: all three URLs, checked as the build checks them;
#                                      the tag names it (Korvane-<version>-<TAG>-win64.exe)
#
# The tests always run against the station simulator's built-in addresses; with a deployment's
# URLs the dashboard is built again with them after the tests, for the installer alone.
#
# Qt and curl are built once into the cache (20-50 minutes for Qt on two cores); later runs take
# minutes. Results of the checks (screenshots, logs) go to build-windows/check/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS
log() { echo "windows: $*"; }
fail() { echo "windows: FAIL: $*" >&2; exit 1; }

# 0. A deployment's settings are checked before anything is built.
source scripts/deployment.sh
source scripts/build-env.sh

# 1. What it builds against: Debian's packages, then Qt, curl and simdjson from Debian's sources.
eval "$(bash scripts/windows/deps.sh | grep -E '^(qt_prefix|curl_prefix|simdjson_dir)=')"
export KORVANE_WIN_PREFIX="$qt_prefix:$curl_prefix"
export KORVANE_SIMDJSON_DIR="$simdjson_dir"
log "dependencies ready after $((SECONDS - start)) s"

# 2. The Linux build provides the station simulator the Windows tests talk to.
cmake --preset linux >/dev/null
cmake --build build -j"$(nproc)" --target korvane-station korvane-shot >/dev/null

# 3. The cross build.
# CTest starts each test program through scripts/windows/wine-test.sh (a start that never ran is
# tried again; see there).
cmake --preset windows-mingw "${simulator[@]}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-test.sh" >/dev/null
cmake --build --preset windows-mingw -j"$(nproc)"
bin=$root/build-windows/bin
check=$root/build-windows/check
rm -rf "$check" && mkdir -p "$check"
log "cross build done after $((SECONDS - start)) s"

# 4. One virtual desktop (Xvfb with openbox) for everything that follows, then a throwaway wine
# prefix made on it: a prefix made without a display keeps a 1024x768 desktop that clips every
# window. One wineserver stays alive for all the programs started in it, and a crash ends a
# program at once instead of opening a debugger dialog.
source tests/e2e/desktop.sh
source scripts/windows/wine.sh
trap 'stopWine; cleanupDesktop' EXIT
needDesktop openbox xdotool wmctrl xwininfo xprop import convert
startDesktop
newPrefix "$check/prefix"
# The first programs started in a new prefix take seconds (wine sets up fonts and devices), longer
# than CTest waits when it asks a test program for its list of tests.
runWine "$root/build-windows/bin/korvane_gui_tests.exe" --gtest_list_tests >/dev/null
runWine "$root/build-windows/bin/korvane_api_tests.exe" --gtest_list_tests >/dev/null

# 5. The test programs that need no station, through CTest (which runs them under wine). The
# slowest test takes under 40 s here: two minutes is a hang. A test that times out is tried again,
# up to three times in all; a test that fails fails the run at once, so an intermittent failure is
# not passed over (a program that ends at once without any output never started, and is started
# again by wine-test.sh). (The hangs once seen here, one to three test processes in a run, were the
# picture worker deadlocking with the C runtime's exit: see Store::stopping in
# src/pictures/pictures.cpp.)
ctest --test-dir build-windows --output-on-failure -j"$(nproc)" --timeout 120 --repeat after-timeout:3
log "unit tests under wine done after $((SECONDS - start)) s"

# 6. The station on the host, on the dashboard's built-in addresses; one at a time on the machine.
exec 9>/tmp/korvane-station.lock
flock 9
bin=$root/build/bin startStation || fail "korvane-station did not start: $(cat "$work/station.log")"
winbin=$root/build-windows/bin

# Feeds, state, trust store, AppData, clock and icon, in a Windows process against the station.
KORVANE_TEST_CA="$work/station/ca.pem" runWine "$winbin/korvane_windows_tests.exe" | tee "$check/windows-tests.log"
grep -q '^korvane-windows-tests: all passed' "$check/windows-tests.log" || fail "Windows tests"
log "Windows tests against the station done after $((SECONDS - start)) s"

# 7. The window itself.
bash tests/windows/window_wine.sh "$winbin" "$check"
log "window check done after $((SECONDS - start)) s"

# The station and the station lock are needed no further.
kill "$station" && wait "$station" 2>/dev/null || true
flock -u 9

# 8. korvane-shot.exe paints the frames the Linux korvane-shot paints from the same documents.
bash tests/windows/shot_wine.sh "$winbin" "$root/build/bin/korvane-shot" "$check/shots" |
  tee "$check/shots.log"
log "frames compared with the Linux build after $((SECONDS - start)) s"

# 9. The installer, then the silent install, start and uninstall of it in a fresh prefix on a
# desktop of its own.
if [ ${#deployment[@]} -gt 0 ]; then
  cmake --preset windows-mingw "${deployment[@]}" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-test.sh" >/dev/null
  cmake --build --preset windows-mingw -j"$(nproc)" --target korvane >/dev/null
  log "korvane.exe built for the deployment's servers after $((SECONDS - start)) s"
fi
(cd build-windows && cpack -G NSIS >"$check/cpack.log" 2>&1) || fail "cpack: $(tail -20 "$check/cpack.log")"
installer=$(ls -t dist/Korvane-*-win64.exe | head -1)
log "installer $installer ($(du -h "$installer" | cut -f1)) made after $((SECONDS - start)) s"
bash tests/windows/installer_wine.sh "$installer" "$check"
log "installer check done after $((SECONDS - start)) s"
log "PASS after $((SECONDS - start)) s"
