#!/usr/bin/env bash
# lilv, the LV2 library most Linux hosts use, finds the built bundle and reads from it an
# instrument with two audio outputs, a MIDI input and the four parameters.
#   lilv.sh LV2_BUNDLE_PARENT URI
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/hosts-common.sh"
host_skip_unless lv2ls lv2info serdi
host_setup lilv

bundles="$1"
uri="$2"
# The LV2 specification's own bundles (lv2-dev) tell lilv what an instrument is.
export LV2_PATH="$bundles:/usr/lib/lv2"

lv2ls > "$HOST_ARTIFACTS/lv2ls.txt" 2>&1 || host_fail "lv2ls failed"
grep -qxF "$uri" "$HOST_ARTIFACTS/lv2ls.txt" || host_fail "lv2ls does not list $uri"

lv2info "$uri" > "$HOST_ARTIFACTS/lv2info.txt" 2>&1 || host_fail "lv2info failed"
info="$HOST_ARTIFACTS/lv2info.txt"
grep -qE "^\s*Name:\s+Vorlune$" "$info" || host_fail "lv2info: no name Vorlune"
grep -qE "^\s*Class:\s+Instrument Plugin$" "$info" || host_fail "lv2info: not an instrument"
audio_outputs=$(awk '/^\tPort [0-9]+:/ { port = 1; audio = 0; out = 0 } /lv2core#AudioPort/ { audio = 1 } /lv2core#OutputPort/ { out = 1 }
                     /^$/ && port { if (audio && out) n++; port = 0 } END { print n + 0 }' "$info")
[ "$audio_outputs" = 2 ] || host_fail "lv2info: $audio_outputs audio outputs, not 2"

# What lv2info does not print, the plugin's data tells: parsed as RDF, not grepped as text.
bundle="$bundles/Vorlune.lv2"
serdi -i turtle -o ntriples "$bundle/dsp.ttl" "file://$bundle/" > "$HOST_ARTIFACTS/dsp.nt" 2> "$HOST_ARTIFACTS/serdi.log" \
    || host_fail "the bundle's dsp.ttl is not valid Turtle"
grep -q "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>" "$HOST_ARTIFACTS/dsp.nt" \
    || host_fail "no input port takes MIDI events"
for parameter in volume reverb tone scale; do
    grep -qF "<$uri> <http://lv2plug.in/ns/ext/patch#writable> <$uri:$parameter>" "$HOST_ARTIFACTS/dsp.nt" \
        || host_fail "parameter $parameter is not writable"
done
for label in Volume Reverb Tone Scale; do
    grep -qF "<http://www.w3.org/2000/01/rdf-schema#label> \"$label\"" "$HOST_ARTIFACTS/dsp.nt" || host_fail "no parameter labelled $label"
done
host_log "lilv: $uri is an instrument, 2 audio outputs, MIDI in, parameters volume, reverb, tone, scale"
