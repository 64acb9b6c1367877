#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows cross-build needs: the mingw-w64 toolchain with POSIX
# threads (std::thread), wine to run the results, NSIS for the installer, dpkg-dev to unpack the
# source packages. Idempotent and quiet when everything is present. The Linux build's packages
# (Debian's Qt provides the host tools moc and rcc) come from scripts/setup.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/setup.sh"
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
          wine64 wine nsis libgnutls30 dpkg-dev googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "windows-setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
