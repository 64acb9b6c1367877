#!/usr/bin/env bash
# Makes dist/korvane_<version>_amd64.deb: the dashboard, korvane-station, korvane-inspect and
# korvane-shot in /usr/bin, a menu entry and the icon in the hicolor sizes; it depends on Debian's
# own Qt and curl packages (worked out by dpkg-shlibdeps), nothing vendored.
# Install it with: apt-get install ./dist/korvane_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
command -v dpkg-shlibdeps >/dev/null || {
  [ "$(id -u)" -eq 0 ] || { echo "package-deb: dpkg-dev is missing and installing it needs root" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null
}
build=${KORVANE_DEB_BUILD_DIR:-build-deb}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvane korvane-station korvane-inspect korvane-shot
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t dist/korvane_*_amd64.deb | head -1)
echo "package-deb: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb -f "$deb" Depends
