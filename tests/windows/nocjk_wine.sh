#!/usr/bin/env bash
# Run by shot_wine.sh in a mount namespace of its own (unshare -m): hides the host's CJK faces,
# so that neither fontconfig nor wine's font list has one, and paints the critical document's
# frame at 1x and 2x with korvane-shot.exe in a fresh wine prefix (a prefix that has seen the
# faces keeps them in its font cache).
#
# Usage: nocjk_wine.sh <directory of the Windows programs> <output directory>
set -euo pipefail
bin=$1 out=$2
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
source "$(dirname "$0")/../../scripts/windows/wine.sh"
for dir in /usr/share/fonts/opentype/noto /usr/share/fonts/truetype/wqy /usr/share/fonts/truetype/arphic; do
  if [ -d "$dir" ]; then mount -t tmpfs none "$dir"; fi
done
cjk=$(fc-list :lang=zh-cn family | wc -l)
[ "$cjk" = 0 ] || { echo "nocjk_wine.sh: $cjk CJK faces still visible" >&2; exit 1; }
newPrefix "$out/prefix-nocjk"
trap stopWine EXIT
for scale in 1 2; do
  wine "$bin/korvane-shot.exe" --ops "$(winepath -w "$fixtures/ops_critical.json")" \
    --paper "$(winepath -w "$fixtures/paper_typical.json")" --now 1765800000 --server 2 --theme 0 \
    --background 2 --size 1180x1500 --scale "$scale" \
    --out "$(winepath -w "$out/critical-x$scale-nocjk.png")" >"$out/critical-x$scale-nocjk.log" 2>&1
done
