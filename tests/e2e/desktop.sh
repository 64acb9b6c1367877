# Shared by the end-to-end scripts and bench/perf.sh: a scratch directory, waiting, a virtual
# desktop and the station simulator. Sourcing it creates `work` (a temporary directory) and `pids`
# (background processes); when the script exits, the processes are killed and `work` removed.
# startWorld and startKorvane are the start the checks of the real window share.
# Set `bin` (the programs' directory) before starting anything, and define `fail`.

work=$(mktemp -d)
pids=()
cleanupDesktop() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanupDesktop EXIT

# Exits 77 (skipped) when Xvfb is not installed, 1 when one of the named tools is missing.
needDesktop() {
  command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
  done
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
waitFor() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Xvfb on a free display number (it picks one itself and writes it to fd 3) with openbox as the
# window manager, so maximise, restore and close requests behave as on a desktop. Exports DISPLAY.
startDesktop() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  waitFor 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  waitFor 100 wmctrl -m || fail "openbox did not start"
}

# Starts korvane-station with its state in $work/station and sets `station` to its process id.
# Succeeds once it listens, exporting SSL_CERT_FILE for its CA; fails at once when it ends instead
# (another station may hold the built-in addresses: it binds them exclusively).
startStation() {
  mkdir -p "$work/station"
  "$bin/korvane-station" --state-dir "$work/station" >"$work/station.log" 2>&1 &
  station=$!
  pids+=("$station")
  # It names its state directory once it listens, or ends at once when it cannot.
  stationUp() { grep -q "state directory" "$work/station.log" || ! kill -0 "$station"; }
  waitFor 100 stationUp
  grep -q "state directory" "$work/station.log" || return 1
  export SSL_CERT_FILE="$work/station/ca.pem"
}

# The start the checks of the real window share: the programs see a plain X11 desktop at one
# pixel per dp whatever the caller's settings, Xvfb and openbox run, the home and configuration
# directories ($work/home, $work/config) exist, and the station listens (a failure otherwise).
# With --runtime the programs get a private XDG_RUNTIME_DIR as on a desktop session (without one
# Qt warns on standard error when the session bus is used).
startWorld() {
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI
  export QT_QPA_PLATFORM=xcb
  if [ "${1:-}" = --runtime ]; then
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
  fi
  startDesktop
  mkdir -p "$work/home" "$work/config"
  startStation ||
    fail "the station did not start (another one may hold its addresses): $(cat "$work/station.log")"
}

# Starts the dashboard in the background with startWorld's home directory, sets `app`. Arguments:
# the configuration directory, then environment assignments for the dashboard alone
# (NAME=value). Its output goes to $work/korvane.log.
startKorvane() {
  local config=$1
  shift
  env HOME="$work/home" XDG_CONFIG_HOME="$config" "$@" "$bin/korvane" >"$work/korvane.log" 2>&1 &
  app=$!
  pids+=("$app")
}
