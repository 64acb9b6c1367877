#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows cross-build needs, beside the Linux build's (Debian's
# Qt provides the host tools moc and rcc): the mingw-w64 toolchain with POSIX threads
# (std::thread), wine to run the results, NSIS for the installer, dpkg-dev to unpack the source
# packages, GoogleTest's sources. Idempotent and quiet when everything is present. The faces built
# into korvane.exe are made on the Linux host, so setup.sh's font packages and python3-fonttools
# serve this build too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  mingw-w64-tools libz-mingw-w64-dev wine64 wine nsis libgnutls30 dpkg-dev googletest
