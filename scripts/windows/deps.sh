#!/usr/bin/env bash
# Builds, once, what the Windows build links against: a static Qt qtbase (Core and Gui, the windows
# and offscreen platforms, bundled png/jpeg/zlib/freetype/harfbuzz/pcre2), a static curl with
# Schannel and zlib, and simdjson's single-file amalgamation. Sources come from Debian's source
# packages of the same suite; results go to a cache outside the clone, keyed by version and by a
# recipe revision, so a changed recipe rebuilds and an unchanged one is reused. Prints the prefixes as shell assignments on its last lines (for windows.sh to eval).
#
# Usage: scripts/windows/deps.sh            (installs packages first when run as root)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${KORVANE_CACHE:-$HOME/.cache/korvane}
jobs=${KORVANE_JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64.cmake
recipe=r1  # raise when a recipe below changes; part of the cache key

qt_ver=6.4.2 curl_ver=7.88 simdjson_ver=3.0.1
qt_prefix=$cache/qt-$qt_ver-mingw-static-$recipe
curl_prefix=$cache/curl-$curl_ver-mingw-schannel-$recipe
simdjson_dir=$cache/simdjson-$simdjson_ver
src=$cache/src
mkdir -p "$cache" "$src"
log() { echo "windows-deps: $*" >&2; }

bash "$root/scripts/windows/setup.sh"

# Debian source packages of the installed suite: a deb-src twin of the system's own sources.
fetch_source() { # package glob-of-unpacked-dir
  local pkg=$1 pattern=$2
  local dir
  dir=$(find "$src" -maxdepth 1 -type d -name "$pattern" | head -1)
  if [ -z "$dir" ]; then
    if ! apt-get source --print-uris "$pkg" >/dev/null 2>&1; then
      [ -f /etc/apt/sources.list.d/debian.sources ] || { log "no /etc/apt/sources.list.d/debian.sources to derive deb-src from"; exit 1; }
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/korvane-src.sources
      apt-get update -qq >/dev/null
    fi
    (cd "$src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || { log "apt-get source $pkg failed"; exit 1; }
    dir=$(find "$src" -maxdepth 1 -type d -name "$pattern" | head -1)
  fi
  [ -n "$dir" ] || { log "no source directory for $pkg"; exit 1; }
  echo "$dir"
}

if [ ! -f "$simdjson_dir/simdjson.cpp" ]; then
  d=$(fetch_source simdjson "simdjson-$simdjson_ver*")
  mkdir -p "$simdjson_dir"
  cp "$d/singleheader/simdjson.cpp" "$d/singleheader/simdjson.h" "$d/LICENSE" "$simdjson_dir/"
fi

if [ ! -f "$curl_prefix/lib/libcurl.a" ]; then
  d=$(fetch_source curl "curl-$curl_ver*")
  log "building curl $curl_ver (static, Schannel) into $curl_prefix"
  rm -rf "$cache/build-curl"
  KORVANE_WIN_PREFIX= cmake -S "$d" -B "$cache/build-curl" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$curl_prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >"$cache/curl-configure.log" 2>&1 \
    || { log "curl configure failed, see $cache/curl-configure.log"; exit 1; }
  cmake --build "$cache/build-curl" -j"$jobs" >"$cache/curl-build.log" 2>&1 \
    || { log "curl build failed, see $cache/curl-build.log"; exit 1; }
  cmake --install "$cache/build-curl" >/dev/null
  rm -rf "$cache/build-curl"
fi

if [ ! -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  d=$(fetch_source qt6-base "qt6-base-$qt_ver*")
  log "building Qt $qt_ver qtbase (static, Core+Gui) into $qt_prefix; this takes 20-50 minutes"
  rm -rf "$cache/build-qt"
  # Only what the dashboard uses. Debian's host Qt provides moc, rcc and the other build tools.
  # The windows platform plugin's DirectWrite font database compiles only with direct2d on;
  # Debian's repack drops wintab, hence no tablet events; FEATURE_opengl=OFF alone does not
  # switch OpenGL off, INPUT_opengl=no does.
  off=(widgets sql network dbus testlib printsupport xml concurrent vulkan egl zstd icu glib
       tabletevent direct2d1_1 pkg_config
       system_png system_jpeg system_zlib system_freetype system_harfbuzz system_pcre2
       system_doubleconversion)
  flags=()
  for f in "${off[@]}"; do flags+=("-DFEATURE_$f=OFF"); done
  KORVANE_WIN_PREFIX= cmake -S "$d" -B "$cache/build-qt" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DINPUT_opengl=no -DFEATURE_direct2d=ON "${flags[@]}" \
    >"$cache/qt-configure.log" 2>&1 || { log "Qt configure failed, see $cache/qt-configure.log"; exit 1; }
  cmake --build "$cache/build-qt" -j"$jobs" >"$cache/qt-build.log" 2>&1 \
    || { log "Qt build failed, see $cache/qt-build.log"; exit 1; }
  cmake --install "$cache/build-qt" >/dev/null
  rm -rf "$cache/build-qt"
fi

# The licence texts the installer ships with (Debian's copyright file of qt6-base covers the
# bundled png, jpeg, zlib, freetype, harfbuzz, pcre2 and double-conversion too).
[ -f "$qt_prefix/COPYRIGHT" ] || cp "$(fetch_source qt6-base "qt6-base-$qt_ver*")/debian/copyright" "$qt_prefix/COPYRIGHT"
[ -f "$curl_prefix/COPYRIGHT" ] || cp "$(fetch_source curl "curl-$curl_ver*")/COPYING" "$curl_prefix/COPYRIGHT"

echo "qt_prefix=$qt_prefix"
echo "curl_prefix=$curl_prefix"
echo "simdjson_dir=$simdjson_dir"
