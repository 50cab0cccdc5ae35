#!/usr/bin/env bash
# jalv, the reference LV2 host, runs the plugin as a JACK client under a dummy JACK server
# (no sound card): a state gives it the demo set, notes come in through its MIDI port, and a
# recording of its outputs must hold them at the demo notes' pitches. Then jalv opens damaged
# sessions (a state string whose length lies, a document nested 100,000 deep, foreign content
# around values that are no numbers, a number where the state string belongs): each time it
# must start, run the plugin and record finite sound, as lilv restores the damaged state into it.
#   jalv.sh LV2_BUNDLE_PARENT URI DEMO_MAKER TEST_TOOL
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/hosts-common.sh"
host_skip_unless jackd jalv jack_midiseq jack_rec jack_connect jack_lsp
host_setup jalv

bundles="$1"
uri="$2"
demo_maker="$3"
tool="$4"
export LV2_PATH="$bundles:/usr/lib/lv2"

"$demo_maker" "$HOST_TMP/demo" > "$HOST_ARTIFACTS/demo.log" 2>&1 || host_fail "the demo set could not be made"
"$tool" lv2-state "$HOST_TMP/state" "$HOST_TMP/demo" || host_fail "the state could not be written"

host_start_jack || host_fail "no JACK dummy server would start (see jackd.log)"

# jalv reads commands from its standard input and ends at its end: keep it open.
tail -f /dev/null | jalv -n vorlune -l "$HOST_TMP/state" "$uri" > "$HOST_ARTIFACTS/jalv.log" 2>&1 &
HOST_PIDS+=($!)
host_wait 30 sh -c 'jack_lsp | grep -q "^vorlune:in$"' || host_fail "jalv did not start the plugin (see jalv.log)"

# D3 (note 50) at the start of a 2-second loop, D4 (note 62) a second later.
jack_midiseq sequencer 96000 0 50 20000 48000 62 20000 > "$HOST_ARTIFACTS/midiseq.log" 2>&1 &
HOST_PIDS+=($!)
host_wait 20 sh -c 'jack_lsp | grep -q "^sequencer:out$"' || host_fail "jack_midiseq did not start"
jack_connect sequencer:out vorlune:in || host_fail "could not connect the sequencer to the plugin"

# The folder loads in the background: the first loop may be silent, later ones sound.
jack_rec -f "$HOST_ARTIFACTS/recording.wav" -d 10 -b 16 vorlune:audio_out_1 vorlune:audio_out_2 > "$HOST_ARTIFACTS/jack_rec.log" 2>&1 \
    || host_fail "jack_rec failed"

"$tool" notes "$HOST_ARTIFACTS/recording.wav" > "$HOST_ARTIFACTS/notes.txt" || host_fail "the recording could not be read"
cat "$HOST_ARTIFACTS/notes.txt" >&2
host_notes_are_d3_and_d4 "$HOST_ARTIFACTS/notes.txt" at-least 2 || host_fail "the recording does not hold the notes at their pitches"
host_log "jalv: the plugin played D3 and D4 from the demo set"

# Damaged sessions: jalv starts with each, and the plugin runs. Its standard input is a pipe
# that this script holds open, so that it waits for commands without ending.
mkfifo "$HOST_TMP/commands"
exec 3<> "$HOST_TMP/commands"
for damage in negative-length overflowing-length nested foreign wrong-type; do
    "$tool" lv2-damaged-state "$HOST_TMP/damaged-$damage" "$HOST_TMP/demo" "$damage" || host_fail "the $damage state could not be written"
    jalv -n "damaged-$damage" -l "$HOST_TMP/damaged-$damage" "$uri" < "$HOST_TMP/commands" > "$HOST_ARTIFACTS/jalv-$damage.log" 2>&1 &
    damaged=$!
    HOST_PIDS+=($damaged)
    host_wait 30 sh -c "jack_lsp | grep -q '^damaged-$damage:audio_out_1\$'" \
        || host_fail "jalv did not start the plugin with the $damage state (see jalv-$damage.log)"
    jack_rec -f "$HOST_ARTIFACTS/damaged-$damage.wav" -d 1 -b 32 "damaged-$damage:audio_out_1" "damaged-$damage:audio_out_2" \
        > "$HOST_ARTIFACTS/jack_rec-$damage.log" 2>&1 || host_fail "jack_rec failed on the $damage state"
    kill -0 "$damaged" 2> /dev/null || host_fail "jalv ended with the $damage state (see jalv-$damage.log)"
    "$tool" finite "$HOST_ARTIFACTS/damaged-$damage.wav" || host_fail "the plugin with the $damage state played samples that are not finite"
    kill "$damaged" 2> /dev/null
    wait "$damaged" 2> /dev/null
done
host_log "jalv: each damaged session started and ran"
