#!/usr/bin/env bash
# Makes dist/korvane_<version>_amd64.deb: the dashboard, korvane-station, korvane-inspect and
# korvane-shot in /usr/bin with their manual pages, a menu entry, the icon in the hicolor sizes,
# the copyright file and the changelog; it depends on Debian's own Qt and curl packages (worked
# out by dpkg-shlibdeps) and ca-certificates, recommends a CJK face, nothing vendored. Then it checks the
# package with lintian and the menu entry with desktop-file-validate, and fails on an error.
# Install it with: apt-get install ./dist/korvane_<version>_amd64.deb
#
# For a deployment's servers instead of the station simulator's: KORVANE_SERVER_URL_0..2 (all
# three) and KORVANE_DEPLOYMENT=TAG in the environment make dist/korvane_<version>+<TAG>_amd64.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deployment.sh
# dpkg-dev: dpkg-shlibdeps and dpkg-parsechangelog; lintian and desktop-file-utils: the checks.
bash scripts/setup.sh dpkg-dev lintian desktop-file-utils
build=${KORVANE_DEB_BUILD_DIR:-build-deb}
source scripts/build-env.sh
cmake --preset deb -B "$build" "${simulator[@]}" "${deployment[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" \
      --target korvane korvane-station korvane-inspect korvane-shot korvane_package_docs
version=$(sed -n 's/^project(korvane VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
logged=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
if [ "$logged" != "$version" ]; then
  echo "package-deb: the version is $version but packaging/debian/changelog's last entry is" \
       "$logged: add an entry for $version" >&2
  exit 1
fi
[ -z "${KORVANE_DEPLOYMENT:-}" ] || version=$version+$KORVANE_DEPLOYMENT
rm -f dist/korvane_"$version"_amd64.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=dist/korvane_"$version"_amd64.deb
echo "package-deb: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb -f "$deb" Depends Recommends

# desktop-file-validate exits 0 on hints; any line it prints is a finding.
findings=$(desktop-file-validate packaging/korvane.desktop 2>&1) || true
if [ -n "$findings" ]; then
  echo "$findings" >&2
  echo "package-deb: desktop-file-validate has findings on the menu entry" >&2
  exit 1
fi
# lintian prints every error, warning and note; an error fails the package.
if ! lintian --fail-on error --info "$deb" 2> >(grep -v 'running with root privileges' >&2); then
  echo "package-deb: lintian found errors in $deb" >&2
  exit 1
fi
echo "package-deb: lintian and desktop-file-validate passed"
