#!/usr/bin/env bash
# korvane-shot against the real station: the PNG has the asked size in device pixels, the user's
# appearance file stays as it was, a failing feed writes no picture and says why, a bad option is
# refused.
#
# Usage: shot_test.sh <directory of the programs>
# Exits 77 (skipped) when another station already holds the built-in addresses.
set -euo pipefail
bin=$1
work=$(mktemp -d)
station=
cleanup() {
  if [ -n "$station" ]; then kill "$station" 2>/dev/null || true; wait "$station" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin/korvane-station" --state-dir "$work/station" >"$work/station.log" 2>&1 &
station=$!
for _ in $(seq 100); do
  grep -q "state directory" "$work/station.log" && break
  kill -0 "$station" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "state directory" "$work/station.log"; then
  echo "SKIP: the station did not start (addresses busy?): $(cat "$work/station.log")"
  exit 77
fi
export SSL_CERT_FILE="$work/station/ca.pem"
control() { exec 3<>/dev/tcp/127.0.0.1/7444; printf 'POST %s HTTP/1.0\r\nContent-Length: 0\r\n\r\n' "$1" >&3; cat <&3 >/dev/null; exec 3<&-; }

# The width and height in a PNG's header.
pngSize() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }

# A user whose appearance file names other choices than the shots ask for.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/qorm-korvane"
printf '{"theme":1,"background":2}' >"$XDG_CONFIG_HOME/qorm-korvane/appearance.json"
cp "$XDG_CONFIG_HOME/qorm-korvane/appearance.json" "$work/appearance.before"

# options                                              expected size
while read -r expected options; do
  rm -f "$work/out.png"
  # shellcheck disable=SC2086
  "$bin/korvane-shot" $options --out "$work/out.png" 2>"$work/err" || fail "$options: $(cat "$work/err")"
  [ "$(pngSize "$work/out.png")" = "$expected" ] || fail "$options: $(pngSize "$work/out.png"), want $expected"
done <<'CASES'
1180x760   --theme 2 --background 5 --server 1
1600x1200  --theme 0 --background 1 --server 2 --size 800x600 --scale 2
760x520    --size 760x520
CASES
cmp -s "$work/appearance.before" "$XDG_CONFIG_HOME/qorm-korvane/appearance.json" ||
  fail "the appearance file changed"
[ "$(find "$XDG_CONFIG_HOME" "$HOME" -type f | wc -l)" = 1 ] || fail "files appeared: $(find "$XDG_CONFIG_HOME" "$HOME" -type f)"
[ ! -e "$work/korvane-appearance.json" ] || fail "an appearance file appeared in the working directory"

# A feed that fails: no picture, the feed's error on standard error, status 1.
control '/servers/2/fault/http500?doc=paper'
rm -f "$work/out.png"
status=0
"$bin/korvane-shot" --server 2 --out "$work/out.png" 2>"$work/err" || status=$?
control '/reset'
[ "$status" = 1 ] || fail "failing paper feed: status $status"
grep -q "paper: HTTP 500" "$work/err" || fail "failing paper feed: $(cat "$work/err")"
[ ! -e "$work/out.png" ] || fail "failing paper feed: a picture was written"

# Refused options: status 2, nothing written.
while read -r options; do
  status=0
  # shellcheck disable=SC2086
  "$bin/korvane-shot" $options --out "$work/out.png" 2>/dev/null || status=$?
  [ "$status" = 2 ] || fail "$options: status $status, want 2"
  [ ! -e "$work/out.png" ] || fail "$options: a picture was written"
done <<'CASES'
--theme 3
--background -1
--server 3
--size 1180
--size 0x760
--scale 0
--frobnicate 1
CASES
echo "PASS"
