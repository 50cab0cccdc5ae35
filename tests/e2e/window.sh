#!/usr/bin/env bash
# End-to-end test of the real program's window: title, size, centring, a drawn layout, two
# copies side by side, the close request of the window manager ending a copy with status 0,
# and a plain message without a display.
# Usage: window.sh PATH_TO_Vorlune
set -euo pipefail
app="$(realpath "$1")"
source "$(dirname "$0")/common.sh"
e2e_setup window

# Without a display the program says so and exits non-zero instead of crashing.
set +e
message=$(env -u DISPLAY "$app" 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || e2e_fail "without a display the exit status was $status"
grep -qi "display" <<< "$message" || e2e_fail "without a display the message was: $message"

e2e_start_display

"$app" > "$E2E_ARTIFACTS/first.log" 2>&1 &
first=$!
E2E_PIDS+=("$first")
w1=$(e2e_wait_window "$first")

[ "$(xdotool getwindowname "$w1")" = "Vorlune" ] || e2e_fail "title is '$(xdotool getwindowname "$w1")'"
eval "$(xdotool getwindowgeometry --shell "$w1")"
[ "$WIDTH" = 1100 ] && [ "$HEIGHT" = 760 ] || e2e_fail "window is ${WIDTH}x${HEIGHT}, not 1100x760"
# Centred on the 1600x1000 screen, give or take the title bar and frame (which the window
# manager may add after the program placed its window).
[ $((X + WIDTH / 2 - 800)) -ge -60 ] && [ $((X + WIDTH / 2 - 800)) -le 60 ] || e2e_fail "not centred horizontally: x=$X"
[ $((Y + HEIGHT / 2 - 500)) -ge -60 ] && [ $((Y + HEIGHT / 2 - 500)) -le 60 ] || e2e_fail "not centred vertically: y=$Y"

# Let the first paint land, then check a few pixels of the layout.
sleep 1
shot="$E2E_ARTIFACTS/first-window.png"
e2e_screenshot "$w1" "$shot"
background="9,11,16"
for point in "8 8" "1090 8" "8 750" "600 140"; do
    set -- $point
    [ "$(e2e_pixel "$shot" "$1" "$2")" = "$background" ] || e2e_fail "pixel ($1,$2) is $(e2e_pixel "$shot" "$1" "$2"), not the background"
done
# The button: a filled face with light text in the middle.
button=$(e2e_share_unlike "$shot" 100 90 33 33 "$background")
awk "BEGIN { exit !($button > 0.9) }" || e2e_fail "no button face where \"Load Samples\" belongs ($button)"
text=$(convert "$shot" -crop 80x16+43+70 +repage -colorspace Gray -threshold 70% -format '%[fx:mean]' info:)
awk "BEGIN { exit !($text > 0.05 && $text < 0.6) }" || e2e_fail "no text on the button ($text)"
# Each knob draws something on the background inside its bounds, and nothing right of them.
for x in 584 704 824; do
    knob=$(e2e_share_unlike "$shot" 108 80 "$x" 24 "$background")
    awk "BEGIN { exit !($knob > 0.05) }" || e2e_fail "no knob drawn at x=$x ($knob)"
done
# Right of the knobs, the column (x 942 to 1082, four rows of 26 from y 26): Transpose, Tuning
# and the fill switch in its first three rows, the "Note-off damps" switch in its last.
column=$(e2e_share_unlike "$shot" 130 76 947 26 "$background")
awk "BEGIN { exit !($column > 0.05) }" || e2e_fail "nothing drawn in the column right of the knobs ($column)"
switch=$(e2e_share_unlike "$shot" 140 26 942 104 "$background")
awk "BEGIN { exit !($switch > 0.05) }" || e2e_fail "no \"Note-off damps\" switch drawn at the strip's right end ($switch)"

# A second copy runs beside the first with its own window.
"$app" > "$E2E_ARTIFACTS/second.log" 2>&1 &
second=$!
E2E_PIDS+=("$second")
w2=$(e2e_wait_window "$second")
[ "$w1" != "$w2" ] || e2e_fail "the second copy did not open its own window"
count=$(xdotool search --onlyvisible --name '^Vorlune$' | wc -l)
[ "$count" -ge 2 ] || e2e_fail "$count Vorlune windows visible, expected 2"

# The window manager's close request ends that copy, with status 0; the other keeps running.
wmctrl -i -c "$w1"
e2e_wait_exit "$first"
[ "$E2E_STATUS" = 0 ] || e2e_fail "first copy exited with $E2E_STATUS after its close request"
kill -0 "$second" 2>/dev/null || e2e_fail "closing the first copy ended the second"

wmctrl -i -c "$w2"
e2e_wait_exit "$second"
[ "$E2E_STATUS" = 0 ] || e2e_fail "second copy exited with $E2E_STATUS"

echo "window end-to-end: passed"
