#!/usr/bin/env bash
# korvane-shot.exe under wine paints the same frames as the Linux korvane-shot, from the same
# documents on disk at the same moment: each fixture in each theme, at 1x and 2x, on the plain
# background.
#
# The two builds rasterise text differently: on Linux Debian's FreeType draws the glyphs; on Windows
# Qt's font engine asks the system's text renderer (under wine, wine's own, over the host's
# FreeType), which hints the glyphs and rounds their advances to whole pixels, so glyph edges differ
# by many levels of grey and a line of text can end a few pixels later. Glyphs are therefore never
# compared pixel for pixel. What must agree is everything else: the size, where every card, row,
# chip and line of text sits, and every colour. Both pictures are blurred by a Gaussian of 3 dp (the
# scale of a glyph's stroke, where rasterisation and sub-glyph shifts average out, while a moved,
# missing or recoloured element does not), and the largest difference of any channel at any pixel
# must stay within $tolerance levels of 255. As controls, two pairs that differ in one thing a user
# would see (another server's document; another theme) must fail that test.
#
# Usage: shot_wine.sh <directory of the Windows programs> <Linux korvane-shot> <output directory>
# Runs in the caller's wine prefix (WINEPREFIX), with no station and no network.
set -euo pipefail
bin=$1
linuxShot=$2
out=$3
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
# The moment the fixtures' ages and heartbeats are written for, and the status line's time zone.
now=1765800000
export TZ=UTC
# Levels (of 255) the blurred pictures may differ by. Measured on these frames: at most 31 for
# the same frame from the two builds; 114 and more for each control.
tolerance=48
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${WINEPREFIX:-}" ] || fail "run from scripts/windows.sh (WINEPREFIX)"
mkdir -p "$out"

# shoot <ops fixture> <server> <theme> <scale> <name>: the same frame from both builds, as
# $out/<name>-linux.png and $out/<name>-windows.png. A wine process now and then dies of a page
# fault inside wine itself, once in dozens of starts: the Windows build gets a second try, and the
# first failure is reported.
shoot() {
  local ops=$1 server=$2 theme=$3 scale=$4 name=$5 attempt
  local common=(--now "$now" --server "$server" --theme "$theme" --background 2 --size 1180x1500
                --scale "$scale")
  "$linuxShot" --ops "$fixtures/ops_$ops.json" --paper "$fixtures/paper_typical.json" "${common[@]}" \
    --out "$out/$name-linux.png" >/dev/null 2>&1 || fail "Linux korvane-shot, $name"
  for attempt in 1 2; do
    wine "$bin/korvane-shot.exe" --ops "$(winepath -w "$fixtures/ops_$ops.json")" \
      --paper "$(winepath -w "$fixtures/paper_typical.json")" "${common[@]}" \
      --out "$(winepath -w "$out/$name-windows.png")" >"$out/$name-windows.log" 2>&1 && return 0
    echo "korvane-shot.exe, $name, try $attempt failed: $(tail -3 "$out/$name-windows.log")"
  done
  fail "korvane-shot.exe, $name"
}
# difference <picture> <picture> <scale>: the largest per-channel difference, in levels of 255,
# between the two pictures blurred by 3 dp.
difference() {
  convert "$1" -blur "0x$((3 * $3))" "$out/a.miff"
  convert "$2" -blur "0x$((3 * $3))" "$out/b.miff"
  # compare exits 1 when the pictures differ at all: only its figure counts here.
  { compare -metric PAE "$out/a.miff" "$out/b.miff" null: 2>&1 || true; } |
    awk '{ printf "%d", $1 / 257 + 0.5 }'
}
size() { identify -format '%wx%h' "$1"; }

worst=0
for document in "healthy 0" "warnings 1" "critical 2"; do
  read -r ops server <<<"$document"
  for theme in 0 1 2; do
    for scale in 1 2; do
      name=$ops-t$theme-x$scale
      shoot "$ops" "$server" "$theme" "$scale" "$name"
      linux=$out/$name-linux.png windows=$out/$name-windows.png
      [ "$(size "$linux")" = "$(size "$windows")" ] ||
        fail "$name: $(size "$windows") on Windows, $(size "$linux") on Linux"
      d=$(difference "$linux" "$windows" "$scale")
      echo "$name: $d levels"
      [ "$d" -le "$tolerance" ] || fail "$name: the builds differ by $d levels (tolerance $tolerance)"
      [ "$d" -gt "$worst" ] && worst=$d
    done
  done
done
# The controls: a frame a user would tell apart must not pass as the same frame.
document=$(difference "$out/healthy-t0-x1-linux.png" "$out/warnings-t0-x1-windows.png" 1)
theme=$(difference "$out/healthy-t0-x1-linux.png" "$out/healthy-t1-x1-windows.png" 1)
for control in "$document" "$theme"; do
  [ "$control" -gt "$tolerance" ] ||
    fail "two different frames differ by only $control levels: the check cannot tell them apart"
done
echo "korvane-shot: Windows and Linux frames agree within $worst levels (tolerance $tolerance;" \
  "another document $document, another theme $theme)"

# Without a CJK face on the machine the Windows build paints the same frames, pixel for pixel: the
# program's own Chinese comes from its built-in face. The faces are hidden in a mount namespace
# (root only; skipped with a note elsewhere).
if unshare -m true 2>/dev/null; then
  unshare -m bash "$(dirname "$0")/nocjk_wine.sh" "$bin" "$out" || fail "korvane-shot.exe without CJK faces"
  for scale in 1 2; do
    pixels=$(compare -metric AE "$out/critical-t0-x$scale-windows.png" "$out/critical-x$scale-nocjk.png" null: 2>&1 || true)
    [ "$pixels" = 0 ] || fail "without the host's CJK faces the ${scale}x frame differs in $pixels pixels"
  done
  echo "korvane-shot: the Windows frames are the same with and without the host's CJK faces"
else
  echo "korvane-shot: NOTE: not checked without CJK faces (unshare -m is not permitted here)"
fi

