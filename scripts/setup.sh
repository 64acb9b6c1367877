#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Korvane need.
# Idempotent and quiet: when everything is present it touches nothing and prints nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache
  # libraries
  qt6-base-dev libfontconfig-dev libsimdjson-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts built into the program (the CJK face is cut from fonts-noto-cjk at build time with
  # fontTools' subsetter, in the Windows cross-build too), and the system's CJK fallback
  fonts-inter fonts-jetbrains-mono fonts-noto-cjk python3-fonttools
  # the real window under a virtual display, and the tools that drive and photograph it
  xvfb xauth openbox xdotool wmctrl imagemagick x11-utils
  # a private session bus for the notification check
  dbus-daemon dbus-bin
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # measurement
  time procps
  # a real CONNECT proxy for the feed client's proxy tests
  squid
)

# Other scripts name their own extra packages as arguments (scripts/windows/setup.sh).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# The proxy tests start squid themselves on a free loopback port; the system-wide daemon that
# the package starts on a machine with systemd (port 3128) is not wanted, so a squid installed
# here is stopped and left disabled. One installed before is left as it was.
if [[ " ${missing[*]} " == *" squid "* ]] && [ -d /run/systemd/system ]; then
  systemctl disable --now squid >/dev/null 2>&1 || true
fi
