#!/usr/bin/env bash
# Builds the dashboard and the station simulator alone and runs the dashboard against the station
# (korvane-station on loopback, trusted through its own local CA), unless the build is configured
# with other server URLs. Installs what is missing first (needs root on a new machine). Without a
# display it starts a virtual one and says how to look at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/build-env.sh
build=${KORVANE_BUILD_DIR:-build}
cmake --preset linux -B "$build" >/dev/null
# Only what runs here: the dashboard and the station (the tests and benchmarks are built by
# scripts/test.sh).
cmake --build "$build" -j"$(nproc)" --target korvane korvane-station

state=${KORVANE_STATION_DIR:-$PWD/$build/station}
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The simulator plays the servers only when the build points at loopback (the default); a build
# configured with a deployment's URLs talks to the real station.
url0=$(sed -n 's/^KORVANE_SERVER_URL_0:STRING=//p' "$build/CMakeCache.txt")
if [[ "$url0" =~ ^https://(127\.|localhost|\[::1\]) ]]; then
  "$build/bin/korvane-station" --state-dir "$state" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$state/ca.pem" ] && break; sleep 0.1; done
  export SSL_CERT_FILE="$state/ca.pem"
fi

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  openbox >/dev/null 2>&1 &
  pids+=($!)
  echo "run: no display; the dashboard runs on the virtual display $DISPLAY (screenshot: DISPLAY=$DISPLAY import -window root shot.png)"
fi
"$build/bin/korvane"
