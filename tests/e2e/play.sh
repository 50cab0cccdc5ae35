#!/usr/bin/env bash
# End-to-end test of playing the real program, with its real window and its real sound.
#
# Under a private X server with a window manager, ALSA's default device is a `type file` PCM
# over `null` whose stream goes to pace_recording.py, which reads it at the device's rate (so
# the program runs as on a sound card) and records it. The test then, as a person would:
#   - presses a key and clicks the drum before any folder is loaded: nothing may sound, but
#     screenshots show the struck zone glowing and then faded;
#   - picks a folder without samples through "Load Samples" and the folder dialog: a window
#     titled "Sample loading failed" appears, and is dismissed;
#   - picks the demo sample set the same way: once loaded, a note over the drum says what it
#     loaded, and a few seconds later it is gone; presses a, f and l, and clicks three zones,
#     one of them also near its edge;
#   - turns the Reverb knob down to 0, presses s and then the space bar while the note rings,
#     strikes a zone and right-clicks it while it rings: each time everything falls silent;
#   - chooses the layout the demo set carries (a 9+2 scale in its layout.scale), offered first
#     in the scale list, and clicks its first bottom note, E3, which must sound E3;
#   - opens the folder dialog and cancels it: no box, and the loaded set still plays;
#   - picks a large folder: while it loads, the note with its progress bar shows over the
#     drum; closes the window meanwhile: the program must end with status 0.
# analyse_recording.py then finds an onset after every hit, checks the silence before the
# load, that a zone-centre click is louder than an edge click and that each damp ends in exact
# silence, and reports the delay from each action to its onset or silence. Screenshots, the recording (WAV) and a summary stay in the build
# folder's e2e-artifacts/play.
#
# Usage: play.sh PATH_TO_Vorlune PATH_TO_vorlune-make-demo-samples
set -euo pipefail
app="$(realpath "$1")"
maker="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/common.sh"
e2e_setup play

# python3 paces and analyses the recording; zenity is the desktop's folder dialog.
e2e_require python3 python3 zenity zenity

# The sample folders a user would pick.
demo="$E2E_TMP/demo-samples"
"$maker" "$demo" > "$E2E_ARTIFACTS/demo-samples.log" 2>&1 || e2e_fail "could not make the demo samples"
# The drum the set was "recorded" from: nine notes on top, two bottom notes (E3 and F3).
printf '# a 9+2 drum\nTest drum 9+2\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4\n(E3 F3)\n' > "$demo/layout.scale"
nosamples="$E2E_TMP/no-samples"
mkdir -p "$nosamples/D3"
echo "no recordings here" > "$nosamples/D3/notes.txt"

# The sound card: everything the program plays ends up in $recording.*
recording="$E2E_ARTIFACTS/recording"
cat > "$HOME/.asoundrc" << ASOUNDRC
pcm.!default {
    type file
    slave.pcm "null"
    file "|exec python3 '$here/pace_recording.py' '$recording'"
    format "wav"
}
ASOUNDRC

events="$E2E_ARTIFACTS/events.txt"
: > "$events"
now() { date +%s.%N; }

e2e_start_display

"$app" > "$E2E_ARTIFACTS/program.log" 2>&1 &
program=$!
E2E_PIDS+=("$program")
window=$(e2e_wait_window "$program" 60)
eval "$(xdotool getwindowgeometry --shell "$window")"
e2e_log "window $window: ${WIDTH}x${HEIGHT}"

# Where the play surface puts its zones for this window size (see VorlunePadComponent):
# the play area is the window less 38 on the sides and the bottom and 158 on top; the
# zones' area is that less 20 all round; the ring radius is 0.34 of its smaller side.
read -r cx cy ring <<< "$(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    aw = w - 116; ah = h - 236; if (aw < 0) aw = 0; if (ah < 0) ah = 0
    printf "%.2f %.2f %.2f\n", 58 + aw / 2, 178 + ah / 2, 0.34 * (aw < ah ? aw : ah) }')"

# zone K [DX]: the centre of ring zone K (1 to 8, clockwise from straight above), moved DX
# pixels to the right.
zone() {
    awk -v k="$1" -v cx="$cx" -v cy="$cy" -v r="$ring" -v dx="${2:-0}" 'BEGIN {
        a = (k - 1) / 8 * 6.2831855 - 1.5707964
        printf "%d %d\n", cx + r * cos(a) + dx + 0.5, cy + r * sin(a) + 0.5 }'
}
centre_zone() { awk -v cx="$cx" -v cy="$cy" 'BEGIN { printf "%d %d\n", cx + 0.5, cy + 0.5 }'; }
# The first bottom note of a nine-note ring with two bottom notes lies right of the ring, level
# with the centre, 34 + 2 x 8 + 8 + 26 pixels beyond the ring's radius (see DrumLayout).
first_bottom_zone() { awk -v cx="$cx" -v cy="$cy" -v r="$ring" 'BEGIN { printf "%d %d\n", cx + r + 84 + 0.5, cy + 0.5 }'; }

click_at() { # NAME X Y
    local t
    t=$(now)
    xdotool mousemove --window "$window" "$2" "$3" click 1
    echo "$1 $t" >> "$events"
}
right_click_at() { # NAME X Y
    local t
    t=$(now)
    xdotool mousemove --window "$window" "$2" "$3" click 3
    echo "$1 $t" >> "$events"
}
press_key() { # NAME KEY
    local t
    t=$(now)
    xdotool key --clearmodifiers "$2"
    echo "$1 $t" >> "$events"
}
focus_program() {
    xdotool windowactivate --sync "$window" 2> /dev/null || true
    # A click in the screen's right margin, beside the control strip's column (whose Tuning bar
    # a click would move), gives the main screen the keyboard.
    xdotool mousemove --window "$window" $((WIDTH - 9)) 60 click 1
    sleep 0.3
}

# wait_for_title TITLE SECONDS: prints the id of a visible window with exactly that title.
wait_for_title() {
    local i w
    for i in $(seq 1 $(($2 * 5))); do
        w=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1 || true)
        if [ -n "$w" ]; then
            echo "$w"
            return 0
        fi
        kill -0 "$program" 2> /dev/null || e2e_fail "the program ended while waiting for \"$1\""
        sleep 0.2
    done
    return 1
}

window_gone() { # TITLE SECONDS
    local i
    for i in $(seq 1 $(($2 * 5))); do
        xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}

# choose_folder PATH: "Load Samples", then the folder dialog: Ctrl+L, the path, Enter.
choose_folder() {
    local dialog="" attempt
    for attempt in 1 2 3; do
        xdotool mousemove --window "$window" 83 78 click 1 # the middle of the button
        dialog=$(wait_for_title "Select scale sample folder" 30) && break
        e2e_log "no folder dialog after click $attempt, trying again"
    done
    [ -n "$dialog" ] || e2e_fail "\"Load Samples\" opened no folder dialog"
    sleep 1
    xdotool windowactivate --sync "$dialog" 2> /dev/null || true
    xdotool key --clearmodifiers ctrl+l
    sleep 0.5
    xdotool type --delay 30 "$1"
    sleep 0.5
    # The location bar may complete the path inline (a lone sub-folder, say): drop that.
    xdotool key Delete
    sleep 0.3
    e2e_screenshot "$dialog" "$E2E_ARTIFACTS/folder-dialog-$(basename "$1").png"
    xdotool key Return
    window_gone "Select scale sample folder" 20 || e2e_fail "the folder dialog did not close after choosing $1"
}

# wait_for_load: the program loads on a thread of its own; wait until that thread is gone.
wait_for_load() {
    local i
    sleep 0.5
    for i in $(seq 1 300); do
        if ! grep -qs "Sample loader" /proc/"$program"/task/*/comm; then
            sleep 0.5
            return 0
        fi
        sleep 0.2
    done
    e2e_fail "the sample folder was still loading after 60 s"
}

# glow_blue FILE X Y: blue of the pixel (0-255), where a zone's glow ring shows.
glow_blue() { e2e_pixel "$1" "$2" "$3" | cut -d, -f3; }

# Where the load-status note shows over the drum (see LoadStatusOverlay): a panel across the
# middle of the play area, 60 % of its width, with the progress bar along its lower edge while
# a load runs. Two points away from every zone and from the text: one on the panel (compared with
# the same point at rest, before any load) and one on the bar.
read -r panel_x panel_y bar_x bar_y <<< "$(awk -v w="$WIDTH" -v cx="$cx" -v cy="$cy" 'BEGIN {
    half = 0.6 * (w - 76) / 2
    printf "%d %d %d %d\n", cx - half + 40, cy, cx - half + 30, cy + 18 }')"
overlay_at() { # FILE: "panel bar": the panel where its pixel differs from the rest picture, the
    # bar where its pixel has the bar's cyan (much more green than red; the drum is grey-blue)
    local p b
    p=$(e2e_pixel "$1" "$panel_x" "$panel_y")
    b=$(e2e_pixel "$1" "$bar_x" "$bar_y")
    echo "$([ "$p" != "$rest_panel" ] && echo yes || echo no) $(awk -F, -v b="$b" 'BEGIN { split(b, c, ","); print (c[2] - c[1] > 20 ? "yes" : "no") }')"
}

sleep 1.5 # some silence on record first

# 1. Nothing sounds before a folder is loaded, though a struck zone glows and fades: the
# glow ring of the central zone, 4 pixels outside its face, right after a click, 0.3 s later
# and 2.8 s later. A busy machine may take a screenshot late; then the click is repeated.
focus_program
press_key quiet-key-a a
sleep 0.5
read -r x y <<< "$(centre_zone)"
glow_x=$((x + 48))
for attempt in 1 2 3; do
    e2e_screenshot "$window" "$E2E_ARTIFACTS/glow-before.png"
    click_at quiet-click-centre "$x" "$y"
    e2e_screenshot "$window" "$E2E_ARTIFACTS/glow-struck.png"
    sleep 0.3
    e2e_screenshot "$window" "$E2E_ARTIFACTS/glow-fading.png"
    sleep 2.5
    e2e_screenshot "$window" "$E2E_ARTIFACTS/glow-faded.png"
    before=$(glow_blue "$E2E_ARTIFACTS/glow-before.png" "$glow_x" "$y")
    struck=$(glow_blue "$E2E_ARTIFACTS/glow-struck.png" "$glow_x" "$y")
    fading=$(glow_blue "$E2E_ARTIFACTS/glow-fading.png" "$glow_x" "$y")
    faded=$(glow_blue "$E2E_ARTIFACTS/glow-faded.png" "$glow_x" "$y")
    echo "glow of the central zone (blue at $glow_x,$y), try $attempt: before $before, struck $struck, 0.3 s later $fading, 2.8 s later $faded" | tee -a "$E2E_ARTIFACTS/glow.txt"
    [ "$struck" -ge $((before + 8)) ] && [ "$fading" -lt "$struck" ] && break
done
[ "$struck" -ge $((before + 8)) ] || e2e_fail "the struck zone did not light up ($before -> $struck)"
[ "$fading" -lt "$struck" ] || e2e_fail "the glow did not fade ($struck -> $fading)"
[ $((faded - before)) -le 3 ] && [ $((before - faded)) -le 3 ] || e2e_fail "the glow did not come back to rest ($before -> $faded)"
rest_panel=$(e2e_pixel "$E2E_ARTIFACTS/glow-faded.png" "$panel_x" "$panel_y")

# 2. A folder without samples: the warning box.
choose_folder "$nosamples"
alert=$(wait_for_title "Sample loading failed" 60) || e2e_fail "no window titled \"Sample loading failed\" after choosing a folder without samples"
sleep 0.5
e2e_screenshot "$alert" "$E2E_ARTIFACTS/sample-loading-failed.png"
xdotool windowactivate --sync "$alert" 2> /dev/null || true
xdotool key Return
window_gone "Sample loading failed" 10 || e2e_fail "the warning box did not close on Return"
kill -0 "$program" 2> /dev/null || e2e_fail "the program ended after the failed load"

# 3. The demo set, then keys and clicks, 1.6 s apart so that each hit stands out; the two
# clicks on ring zone 3 whose loudness is compared (at its centre, near its edge) come after
# longer pauses, so that nothing else still rings.
choose_folder "$demo"
wait_for_load
window_gone "Sample loading failed" 1 || e2e_fail "loading the demo set failed"
e2e_screenshot "$window" "$E2E_ARTIFACTS/loaded-summary.png"
read -r on_panel on_bar <<< "$(overlay_at "$E2E_ARTIFACTS/loaded-summary.png")"
echo "after the load: panel $on_panel, bar $on_bar" | tee -a "$E2E_ARTIFACTS/overlay.txt"
[ "$on_panel" = yes ] || e2e_fail "no note over the drum says what the load brought"
[ "$on_bar" = no ] || e2e_fail "the progress bar still shows after the load"
focus_program

for key in a f l; do
    press_key "hit-key-$key" "$key"
    sleep 1.6
done
sleep 2.5

read -r x y <<< "$(zone 3)"
click_at hit-zone3-centre "$x" "$y"
e2e_screenshot "$window" "$E2E_ARTIFACTS/zone3-struck.png"
read -r on_panel on_bar <<< "$(overlay_at "$E2E_ARTIFACTS/zone3-struck.png")"
echo "seconds after the load: panel $on_panel, bar $on_bar" | tee -a "$E2E_ARTIFACTS/overlay.txt"
[ "$on_panel" = no ] && [ "$on_bar" = no ] || e2e_fail "the note over the drum did not go away after the load"
sleep 2.8

read -r x y <<< "$(centre_zone)"
click_at hit-centre-zone "$x" "$y"
sleep 1.6
read -r x y <<< "$(zone 7)"
click_at hit-zone7-centre "$x" "$y"
sleep 4
# 30 pixels right of ring zone 3's centre: inside its radius of 34, at the least velocity.
read -r x y <<< "$(zone 3 30)"
click_at hit-zone3-edge "$x" "$y"
sleep 2

# Damping. With the Reverb knob at 0 a damped note leaves nothing behind (the room's tail would
# ring on after a hand's damp, as it should), so the recording can show exact silence. The knob
# (see InstrumentPanel: its centre at x 18 + 130 + 180 + 250 + 120 + 60, in the strip's upper
# half) is dragged far down, past its minimum. A key's note, then the space bar while it rings;
# a zone struck, then right-clicked while it rings: each falls silent.
reverb_x=758
reverb_y=70
xdotool mousemove --window "$window" $reverb_x $reverb_y mousedown 1
sleep 0.3
xdotool mousemove --window "$window" $reverb_x $((reverb_y + 150))
sleep 0.2
xdotool mousemove --window "$window" $reverb_x $((reverb_y + 330))
sleep 0.3
xdotool mouseup 1
sleep 0.3
focus_program
press_key hit-key-s-damped s
sleep 0.8
press_key damp-all-space-ringing space
sleep 1.5
read -r x y <<< "$(zone 5)"
click_at hit-zone5-damped "$x" "$y"
sleep 0.8
right_click_at damp-zone5-ringing "$x" "$y"
sleep 1.6
# The scale list offers the folder's layout first, above the built-in scales: the list opens on
# the scale in use ("D Kurd"), one step up is the layout. Its first bottom note sounds E3 (52).
xdotool mousemove --window "$window" 238 78 click 1 # the middle of the scale list
sleep 1.5
xdotool key --clearmodifiers Up
sleep 0.3
xdotool key --clearmodifiers Return
sleep 1
e2e_screenshot "$window" "$E2E_ARTIFACTS/layout-chosen.png"
focus_program
read -r x y <<< "$(first_bottom_zone)"
click_at hit-bottom-E3-note52 "$x" "$y"
sleep 2.5

# A cancelled folder dialog changes nothing: no box, and the demo set still plays.
for attempt in 1 2 3; do
    xdotool mousemove --window "$window" 83 78 click 1
    dialog=$(wait_for_title "Select scale sample folder" 30) && break
done
[ -n "${dialog:-}" ] || e2e_fail "\"Load Samples\" opened no folder dialog"
sleep 1
xdotool windowactivate --sync "$dialog" 2> /dev/null || true
xdotool key Escape
window_gone "Select scale sample folder" 20 || e2e_fail "the folder dialog did not close on Escape"
sleep 1
if xdotool search --onlyvisible --name "^Sample loading failed\$" > /dev/null 2>&1; then
    e2e_fail "a cancelled folder dialog showed a warning box"
fi
focus_program
press_key hit-key-after-cancel d
sleep 2

# 4. Close while a large folder loads (the demo set three times over, as extra takes linked to
# the same files): the click on a zone still lights it, and the program ends promptly, with
# status 0, without waiting for the rest of the folder.
large="$E2E_TMP/large-samples"
cp -al "$demo" "$large"
for note in "$large"/*/; do
    for file in "$note"*_rr[1-4].wav; do
        name=$(basename "$file" .wav)
        take=${name##*_rr}
        ln "$file" "$note${name%_rr*}_rr$((take + 4)).wav"
        ln "$file" "$note${name%_rr*}_rr$((take + 8)).wav"
    done
done
choose_folder "$large"
for i in $(seq 1 2000); do # the load starts as the dialog ends: look closely
    grep -qs "Sample loader" /proc/"$program"/task/*/comm && break
    sleep 0.005
done
if grep -qs "Sample loader" /proc/"$program"/task/*/comm; then
    sleep 0.3 # the note is polled a few times a second
    e2e_screenshot "$window" "$E2E_ARTIFACTS/loading.png"
    read -r on_panel on_bar <<< "$(overlay_at "$E2E_ARTIFACTS/loading.png")"
    echo "during a load: panel $on_panel, bar $on_bar" | tee -a "$E2E_ARTIFACTS/overlay.txt"
    if grep -qs "Sample loader" /proc/"$program"/task/*/comm; then
        [ "$on_panel" = yes ] && [ "$on_bar" = yes ] || e2e_fail "no loading note with its progress bar over the drum during a load"
    fi
    read -r x1 y1 <<< "$(zone 1)"
    click_at quiet-while-loading "$x1" "$y1"
    closed_at=$(now)
    wmctrl -i -c "$window"
    e2e_wait_exit "$program" 30
    echo "closed during a load: the program ended $(awk -v a="$closed_at" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }') s after the close request" | tee "$E2E_ARTIFACTS/close.txt"
else
    # A fast machine may have loaded it all already; closing is then the plain case.
    echo "the large folder had loaded before the close request" | tee "$E2E_ARTIFACTS/close.txt"
    wmctrl -i -c "$window"
    e2e_wait_exit "$program" 30
fi
[ "$E2E_STATUS" = 0 ] || e2e_fail "the program exited with status $E2E_STATUS"

python3 "$here/analyse_recording.py" "$recording" "$events" "$E2E_ARTIFACTS/summary.txt" \
    || e2e_fail "the recording does not sound as played (see $E2E_ARTIFACTS/summary.txt)"
rm -f "$recording.raw" # the WAV copy stays

echo "play end-to-end: passed"
