# Shared by the end-to-end scripts and bench/perf.sh: a scratch directory, waiting, a virtual
# desktop and the station simulator. Sourcing it creates `work` (a temporary directory) and `pids`
# (background processes); when the script exits, the processes are killed and `work` removed.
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
