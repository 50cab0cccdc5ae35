#!/usr/bin/env bash
# Ardour without a GUI (ardour7-lua, dummy audio backend at 48 kHz) plays the plugin in a
# session: a MIDI track with the plugin, a note script in front of it, the demo set given
# through a prepared state and Volume set away from its default; an export must hold the notes
# at the demo set's pitches, and fall silent after the All Sound Off the script sends at 4 s. The
# session is saved, opened again in a fresh process, must give back the folder, Volume and the
# session's own scale (whose file is long gone), close cleanly, and export the notes once more.
#   ardour.sh lv2|vst3 BUNDLE_PARENT LV2_URI DEMO_MAKER TEST_TOOL
#
# VORLUNE_ARDOUR_LUA replaces the ardour7-lua command (e.g. a script running it under gdb).
# Each step is its own ardour7-lua process (scripts in tests/plugin/ardour/). Ardour 7.3's
# export corrupts the heap when its export objects are torn down, with or without any plugin
# (see DEVELOPERS.md): the two processes that export are ended from here once their files are
# written, and the clean shutdown is checked in the process that reopens the session.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/hosts-common.sh"
host_skip_unless ardour7-lua
[ -x /usr/lib/ardour7/ardour-vst3-scanner ] || { echo "skipped: ardour-vst3-scanner is missing (scripts/setup.sh --test installs ardour)" >&2; exit 77; }

format="$1"
bundles="$2"
uri="$3"
demo_maker="$4"
tool="$5"
case "$format" in
    lv2 | vst3) ;;
    *) host_fail "unknown plugin format $format" ;;
esac
host_setup "ardour-$format"

preset="Vorlune demo"
volume=0.6 # the default is 0.85
session="$HOST_TMP/session"
session_name=vorlune
ardour_pids=()
ardour_lua="${VORLUNE_ARDOUR_LUA:-ardour7-lua}"

# Ardour's user configuration, plugin caches and presets all live in the private HOME.
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$here/ardour/vorlune_test_notes.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# A small demo set: the two notes the script plays.
"$demo_maker" "$HOST_TMP/full-demo" > "$HOST_ARTIFACTS/demo.log" 2>&1 || host_fail "the demo set could not be made"
mkdir -p "$HOST_TMP/demo"
mv "$HOST_TMP/full-demo/D3" "$HOST_TMP/full-demo/D4" "$HOST_TMP/demo/" || host_fail "the demo set has no D3 and D4"
rm -rf "$HOST_TMP/full-demo"

# The prepared state: an LV2 preset bundle giving the plugin the demo folder (create.lua puts
# the same state into the VST3 plugin's saved session). Ardour lists a preset under its label.
state_dir="$HOST_TMP/lv2-presets/vorlune-demo.lv2"
mkdir -p "$HOST_TMP/lv2-presets"
# The prepared state also holds a player's own scale, read from a scale file that is gone before
# Ardour starts: only the session can bring it back when the session is opened again.
scale_file="$HOST_TMP/test-drum.scale"
scale_name="Test drum 9+2"
scale_notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4 (E3 F3)"
printf '%s\nD3 A3 Bb3 C4 D4 E4 F4 G4 A4 (E3 F3)\n' "$scale_name" > "$scale_file"
"$tool" lv2-state "$state_dir" "$HOST_TMP/demo" "$scale_file" || host_fail "the state could not be written"
rm -f "$scale_file"
printf '\n<state.ttl> rdfs:label "%s" .\n' "$preset" >> "$state_dir/manifest.ttl"
printf '\n<> rdfs:label "%s" .\n' "$preset" >> "$state_dir/state.ttl"

if [ "$format" = lv2 ]; then
    export LV2_PATH="$bundles/lv2:$HOST_TMP/lv2-presets:/usr/lib/lv2"
    plugin_id="$uri"
else
    export LV2_PATH="/usr/lib/lv2"
    plugin_id=Vorlune
    # Ardour finds VST3 plugins in ~/.vst3 but loads only those its scanner has cached.
    mkdir -p "$HOME/.vst3"
    ln -s "$bundles/vst3/Vorlune.vst3" "$HOME/.vst3/Vorlune.vst3"
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Vorlune.vst3" \
        > "$HOST_ARTIFACTS/vst3-scanner.log" 2>&1 || host_fail "Ardour's VST3 scanner failed on the bundle (see vst3-scanner.log)"
fi

export VORLUNE_ARDOUR_SCRIPTS="$here/ardour"
export VORLUNE_FORMAT="$format" VORLUNE_PLUGIN_ID="$plugin_id" VORLUNE_PRESET="$preset" VORLUNE_VOLUME="$volume"
export VORLUNE_SESSION_DIR="$session" VORLUNE_SESSION_NAME="$session_name"
export VORLUNE_STATE_DIR="$state_dir"

ardour_cleanup() {
    local pid
    for pid in "${ardour_pids[@]:-}"; do
        [ -z "$pid" ] || kill -KILL "$pid" 2> /dev/null || true
    done
    # The session's snapshots and the LV2 plugin's saved states, to look into a failed run.
    cp "$session"/*.ardour "$HOST_ARTIFACTS/" 2> /dev/null
    [ ! -d "$session/plugins" ] || cp -r "$session/plugins" "$HOST_ARTIFACTS/session-plugins"
    host_cleanup
}
trap ardour_cleanup EXIT

# result STEP KEY: the value a step's script reported as "RESULT KEY VALUE".
result() { sed -n "s/^RESULT $2 //p" "$HOST_ARTIFACTS/$1.out" | tail -1; }

# run_to_end STEP SCRIPT SECONDS: a step that must end by itself, cleanly.
run_to_end() {
    local step="$1" script="$2" limit="$3" status
    host_log "$step"
    timeout "$limit" $ardour_lua "$here/ardour/$script" > "$HOST_ARTIFACTS/$step.out" 2> "$HOST_ARTIFACTS/$step.log"
    status=$?
    [ -z "$(result "$step" failed)" ] || host_fail "$step: $(result "$step" failed) (see $step.log)"
    [ $status -eq 0 ] || host_fail "$step: ardour7-lua ended with status $status (see $step.log)"
}

# run_to_done_once STEP SCRIPT SECONDS: a step that exports; it reports "done" once its files
# are written and is ended here, before Ardour tears its export down. Returns 0 when done, 2
# when Ardour died of a signal before it was done; fails the test otherwise.
run_to_done_once() {
    local step="$1" script="$2" limit="$3" pid i status=0
    $ardour_lua "$here/ardour/$script" > "$HOST_ARTIFACTS/$step.out" 2> "$HOST_ARTIFACTS/$step.log" &
    pid=$!
    ardour_pids+=("$pid")
    for i in $(seq 1 $((limit * 10))); do
        [ -z "$(result "$step" done)" ] || break
        [ -z "$(result "$step" failed)" ] || break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    local done_reported
    done_reported="$(result "$step" done)"
    if kill -0 "$pid" 2> /dev/null; then
        kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    else
        wait "$pid" 2> /dev/null
        status=$?
    fi
    [ -z "$(result "$step" failed)" ] || host_fail "$step: $(result "$step" failed) (see $step.log)"
    [ -z "$done_reported" ] || return 0
    [ $status -le 128 ] || return 2
    host_fail "$step: ardour7-lua ended or timed out before it was done (see $step.log)"
}

# run_to_done STEP SCRIPT SECONDS [BEFORE_RETRY]: as run_to_done_once, for a step that exports
# to $VORLUNE_EXPORT. Ardour 7.3's export has two faults of its own (see DEVELOPERS.md), both
# also seen in sessions without any Vorlune plugin: it corrupts its own heap now and then and
# dies of it (in ExportGraphBuilder::reset, with no plugin code on any thread), and now and then
# writes a file whose one channel has its sample at every 2048th frame replaced by full scale
# (either sign). A step that meets either runs again, at most twice, after BEFORE_RETRY; the
# artefacts keep each crash's log and each broken export.
run_to_done() {
    local step="$1" attempt
    host_log "$step"
    for attempt in 1 2 3; do
        if run_to_done_once "$@"; then
            "$tool" ardour-fault "$VORLUNE_EXPORT" > "$HOST_ARTIFACTS/$step-fault.txt" 2>&1 || return 0
            mv "$VORLUNE_EXPORT" "$HOST_ARTIFACTS/$step-broken-export-$attempt.wav"
            host_log "$step: Ardour's export came out broken: $(cat "$HOST_ARTIFACTS/$step-fault.txt") (attempt $attempt of 3)"
        else
            cp "$HOST_ARTIFACTS/$step.log" "$HOST_ARTIFACTS/$step-crash-$attempt.log"
            host_log "$step: Ardour died of a signal before the step was done (attempt $attempt of 3)"
        fi
        [ -z "${4:-}" ] || "$4"
    done
    host_fail "$step: Ardour's export failed in three attempts (see $step-crash-*.log, $step-broken-export-*.wav)"
}

# Before the first process runs again: no trace of its session.
fresh_session() { rm -rf "$session"; }

# check_notes WAV: the export holds D3 and D4 twice each at their pitches, and nothing else.
check_notes() {
    local wav="$1" name
    name="$(basename "$wav" .wav)"
    [ -s "$wav" ] || host_fail "$name: no export"
    "$tool" notes "$wav" > "$HOST_ARTIFACTS/$name-notes.txt" || host_fail "$name: the export could not be read"
    cat "$HOST_ARTIFACTS/$name-notes.txt" >&2
    # Played at 0.5, 1.5, 2.5 and 3.5 s.
    host_notes_are_d3_and_d4 "$HOST_ARTIFACTS/$name-notes.txt" exactly 2 || host_fail "$name: the export does not hold the notes at their pitches"
    # All Sound Off at 4 s: the ringing D4 and the reverb fade out within 30 ms, and the rest of
    # the export holds no more than its dither (looked at from 4.05 s, for Ardour's timing).
    "$tool" silent-after "$wav" 4.05 > "$HOST_ARTIFACTS/$name-silence.txt" 2>&1
    local silent=$?
    cat "$HOST_ARTIFACTS/$name-silence.txt" >&2
    [ $silent -eq 0 ] || host_fail "$name: the export does not fall silent after All Sound Off"
}

# 1. The session is made, saved and exported.
export VORLUNE_EXPORT="$HOST_ARTIFACTS/first.wav"
run_to_done create create.lua 120 fresh_session
[ "$(result create rate)" = 48000 ] || host_fail "the session does not run at 48 kHz"
check_notes "$HOST_ARTIFACTS/first.wav"

# 2. Opened again in a fresh process: the state is whole, and the session closes cleanly.
run_to_end reopen reopen.lua 120
if [ "$format" = vst3 ]; then
    awk -v a="$(result reopen volume)" -v b="$volume" 'BEGIN { exit !(a - b < 0.001 && b - a < 0.001) }' \
        || host_fail "reopened, Ardour shows Volume $(result reopen volume), not $volume"
fi
# Ardour keeps an LV2 plugin's sample folder as a path of its own (state:mapPath): a link to it
# inside the session's plugin state, which the plugin is handed back when the session reopens.
reopened_folder="$(result reopen folder)"
[ "$reopened_folder" = "$HOST_TMP/demo" ] || [ "$(realpath -e "$reopened_folder" 2> /dev/null)" = "$(realpath "$HOST_TMP/demo")" ] \
    || host_fail "reopened, the plugin's state holds the folder '$reopened_folder', not $HOST_TMP/demo"
awk -v a="$(result reopen state-volume)" -v b="$volume" 'BEGIN { exit !(a != "" && a - b < 0.001 && b - a < 0.001) }' \
    || host_fail "reopened, the plugin's state holds Volume '$(result reopen state-volume)', not $volume"
[ "$(result reopen scale-name)" = "$scale_name" ] && [ "$(result reopen scale-notes)" = "$scale_notes" ] \
    || host_fail "reopened, the plugin's state holds the scale '$(result reopen scale-name)' of '$(result reopen scale-notes)', not $scale_name"
[ -n "$(result reopen closed)" ] || host_fail "the reopened session did not close"

# 3. The reopened session exports the notes again.
export VORLUNE_EXPORT="$HOST_ARTIFACTS/second.wav" VORLUNE_SESSION_NAME=reopened
run_to_done export export.lua 120
check_notes "$HOST_ARTIFACTS/second.wav"
# ...as loud as the first time: the restored Volume is the one the plugin plays at (the default
# would be about 3 dB louder).
paste "$HOST_ARTIFACTS/first-notes.txt" "$HOST_ARTIFACTS/second-notes.txt" | awk '
    { difference = $3 - $6; if (difference < 0) difference = -difference; if (difference > worst) worst = difference }
    END { printf "largest level difference between the exports: %.2f dB\n", worst > "/dev/stderr"; exit !(NR == 4 && worst < 1) }' \
    || host_fail "the reopened session does not play at the Volume the first one set"

host_log "ardour ($format): the session played D3 and D4 from the demo set, fell silent on All Sound Off, kept the folder, Volume and its own scale through a reopen, and played them again"
