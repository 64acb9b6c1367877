# Shared by the end-to-end scripts that judge the dashboard's window from screenshots: finding
# the window, clicking, polling screenshots, colour arithmetic, and the palette and layout points
# of the initial 1180×760 window at one pixel per dp (window bar 32 dp, inset 14 dp, so the top
# bar's controls are centred near y 62 and the body starts at y 92). Colours are worked out from
# the palette by straight alpha blending, allowing a rounding step or two, so a wrong slot or a
# wrong alpha shows as a miss.
# Source after desktop.sh, with `title` and `shots` (where screenshots go) set; set `prefs` (the
# appearance file) before using prefsAre. `fail` here keeps the last screenshot and the logs.

mkdir -p "$shots"
rm -f "$shots"/*.png
fail() {
  echo "FAIL: $*"
  [ -f "$work/shot.png" ] && cp "$work/shot.png" "$shots/failure.png"
  for log in korvane station; do
    [ -f "$work/$log.log" ] && cp "$work/$log.log" "$shots/$log.log"
  done
  echo "screenshots and logs: $shots"
  exit 1
}

# Control requests go over plain HTTP to the station's control port.
control() {
  exec 5<>/dev/tcp/127.0.0.1/7444
  printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n' "$1" >&5
  head -n1 <&5 | grep -q ' 200 ' || { exec 5<&-; fail "station control $1 refused"; }
  exec 5<&-
}

# The station's request log: how many requests server $1 has had for document $2 (ops, paper).
requests() {
  exec 6<>/dev/tcp/127.0.0.1/7444
  printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&6
  sed -n "s/^server $1:.*; requests ops \\([0-9]*\\) paper \\([0-9]*\\).*/\\1 \\2/p" <&6 |
    awk -v doc="$2" '{print (doc == "ops") ? $1 : $2}'
  exec 6<&-
}

# Notifications: how many the recording sink has written to $notes, whether the window demands
# attention, whether it is the active window, and another window taking the focus.
notes() { grep -c . "$notes" || true; }
attention() {
  xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_DEMANDS_ATTENTION ||
    xprop -id "$win" WM_HINTS | grep -qi urgency
}
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; }
elsewhere() {
  xmessage -name elsewhere -geometry 200x80+1300+50 "elsewhere" &
  pids+=($!)
  waitFor 100 xdotool search --onlyvisible --classname elsewhere || fail "no other window"
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --classname elsewhere | head -n1)"
  waitFor 50 bash -c "[ \"\$(xdotool getactivewindow)\" != $win ]" || fail "the dashboard stays active"
}

findWindow() { xdotool search --onlyvisible --name "^$title\$" | head -n1; }
# Waits for the dashboard's window, sets `win`, and fails unless it has the initial size.
awaitWindow() {
  waitFor 150 findWindow || fail "no window titled $title; log: $(cat "$work/korvane.log")"
  win=$(findWindow)
  sizeIs() { xwininfo -id "$win" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{exit !(w==1180 && h==760)}'; }
  waitFor 50 sizeIs || fail "the window is not 1180x760: $(xwininfo -id "$win" | grep -E 'Width|Height')"
  # A click counts against the last frame drawn: none is taken before the first frame is shown.
  untilShot 150 topBarDrawn || fail "the window shows no frame"
}
# The top bar's status line holds text (in any theme): the window shows a frame of its own.
topBarDrawn() {
  [ "$(convert "$work/shot.png" -crop 195x20+880+52 +repage -unique-colors -format %w info:)" -gt 4 ]
}

# Clicks at window coordinates, then parks the pointer on an empty stretch of the top bar so that
# no button is drawn in its hover state when the next screenshot is taken.
parkX=700 parkY=62
click() { xdotool mousemove --window "$win" "$1" "$2" click 1 mousemove --window "$win" $parkX $parkY; }

shoot() { import -window "$win" "$work/shot.png"; }
# Polls screenshots up to $1 times until the condition that follows holds for $work/shot.png.
untilShot() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    shoot
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Presses the refresh button and polls as untilShot does. A press while a scheduled refresh is
# under way starts nothing, and that refresh may have fetched before the station's setting
# changed, so the press is repeated a few times before giving up.
refreshUntil() {
  local round
  for round in 1 2 3; do
    click $refreshX $buttonY
    untilShot 20 "$@" && return 0
  done
  return 1
}
keep() { cp "$work/shot.png" "$shots/$1.png"; }

# --- colour arithmetic -----------------------------------------------------------------------
# blend FG ALPHA BG: FG (RRGGBB) at ALPHA (0-255) over the opaque BG, rounded to 8 bits.
blend() {
  local fg=$1 a=$2 bg=$3 out="" i f b
  for i in 0 2 4; do
    f=$((16#${fg:i:2}))
    b=$((16#${bg:i:2}))
    out+=$(printf '%02X' $(((f * a + b * (255 - a) + 127) / 255)))
  done
  echo "$out"
}
# pixel X Y: the colour of the last screenshot at window coordinates.
pixel() { convert "$work/shot.png" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }
# near A B TOL: two RRGGBB colours differ by at most TOL in every channel.
near() {
  local i d
  for i in 0 2 4; do
    d=$((16#${1:i:2} - 16#${2:i:2}))
    [ "${d#-}" -le "$3" ] || return 1
  done
}
# count X Y W H RRGGBB: pixels of the last screenshot's rectangle within a couple of levels of the
# colour (ImageMagick's fuzz is a distance over the three channels).
count() {
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -alpha off -fuzz 1.2% \
    -fill black +opaque "#$5" -fill white -opaque "#$5" -format '%[fx:round(mean*w*h)]' info:
}

# Palette slots used here, per theme 0 1 2 (RRGGBB; the alphas are fixed below).
bgOf=(F5F8FF FFF4FA F1FFFB)
accentOf=(536DFE EF5B9A 008F9C)
cardOf=(FFFFFF FFF8FC F8FFFD)
cardAlphaOf=(184 188 188)
glow0=72D7FF green0=008F72 muted0=6D7690 red0=D84D71 amber=B57700
# Theme 0 on the plain background: a card's interior is card over border over bg.
cardInside0=$(blend FFFFFF 184 "$(blend FFFFFF 238 F5F8FF)")

# --- layout points ----------------------------------------------------------------------------
# Measured once from a screenshot at 1180×760; buttons keep their place whatever the labels say
# up to the theme button, whose label is always two characters long.
serverX=(160 216 270)      # inside each server button, left of its label
buttonY=62
themeX=322 backgroundX=400 # near the left end of the appearance buttons
refreshX=1125
# Points where only the background shows: the top bar's empty middle, the gap between the engine
# cards, the inset strip left of the top bar, the bottom-right corner inside the inset.
bgPoints=("700 62" "585 300" "3 40" "1175 755" "7 500")
signature() {
  local p format=""
  for p in "${bgPoints[@]}"; do format+="%[hex:p{${p/ /,}}] "; done
  convert "$work/shot.png" -format "$format" info:
}
allBackground() { # every background point is exactly the colour
  [ "$(signature)" = "$(printf "$1 %.0s" "${bgPoints[@]}")" ]
}
prefsAre() { [ "$(cat "$prefs" 2>/dev/null)" = "$1" ]; }
# buttonsIn THEME SELECTED, on the plain background: the selected server button is accentSurface,
# the others card, over bg.
buttonsIn() {
  local theme=$1 selected=$2 i want
  for i in 0 1 2; do
    if [ "$i" -eq "$selected" ]; then
      want=$(blend "${accentOf[theme]}" 184 "${bgOf[theme]}")
    else
      want=$(blend "${cardOf[theme]}" "${cardAlphaOf[theme]}" "${bgOf[theme]}")
    fi
    near "$(pixel "${serverX[i]}" $buttonY)" "$want" 2 || return 1
  done
}

# --- alert rows and the status line (theme 0 on the plain background) --------------------------
# An alert row's tint is its severity's colour at alpha 34 over the card; rows() counts a tint's
# pixels anywhere in the body.
redRow=$(blend $red0 34 "$cardInside0")
amberRow=$(blend $amber 34 "$cardInside0")
greenRow=$(blend $green0 34 "$cardInside0")
rows() { count 14 92 1142 668 "$1"; }
# The status line lies right of the appearance buttons, ending 10 dp before the refresh button.
statusCount() { count 880 52 195 20 "$1"; }
# Healthy and idle: muted text ("已更新 …"), nothing red, not refreshing (accent).
statusNormal() {
  [ "$(statusCount $muted0)" -gt 20 ] && [ "$(statusCount $red0)" -eq 0 ] &&
    [ "$(statusCount "${accentOf[0]}")" -eq 0 ]
}
# Red alert rows in the alerts card below the engine cards, when both engines have data.
alertsRed() { count 28 470 1114 140 "$redRow"; }
