# Shared helpers for the tests that run the plugins in Linux hosts. Source it from a test script.
# Every wait is bounded; everything started is stopped on exit.

host_fail() { echo "FAIL: $*" >&2; exit 1; }
host_log() { echo "[host] $*" >&2; }

# host_skip_unless PROGRAM...: a host that is not installed makes the test skip, saying why.
host_skip_unless() {
    local program
    for program in "$@"; do
        if ! command -v "$program" > /dev/null 2>&1; then
            echo "skipped: $program is not installed (scripts/setup.sh --test installs it)" >&2
            exit 77
        fi
    done
}

# host_setup NAME: a private scratch folder and HOME; artefacts under the build folder.
host_setup() {
    HOST_ARTIFACTS="${VORLUNE_HOST_ARTIFACTS:-$PWD/host-artifacts}/$1"
    rm -rf "$HOST_ARTIFACTS"
    mkdir -p "$HOST_ARTIFACTS"
    HOST_TMP="$(mktemp -d /tmp/vorlune-host.XXXXXX)"
    export HOME="$HOST_TMP/home"
    mkdir -p "$HOME"
    HOST_PIDS=()
    trap host_cleanup EXIT
}

host_cleanup() {
    local pid
    for pid in "${HOST_PIDS[@]:-}"; do
        [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
    done
    for pid in "${HOST_PIDS[@]:-}"; do
        [ -z "$pid" ] || wait "$pid" 2> /dev/null || true
    done
    [ -z "${HOST_TMP:-}" ] || rm -rf "$HOST_TMP"
    return 0
}

# host_wait SECONDS COMMAND...: runs the command until it succeeds; false after the time.
host_wait() {
    local limit="$1" i
    shift
    for i in $(seq 1 $((limit * 10))); do
        "$@" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# host_notes_are_d3_and_d4 NOTES_FILE EXACTLY: the test tool's "notes" listing of a recording holds
# hits at D3 (146.83 Hz) and D4 (293.66 Hz) only, within 2 %: EXACTLY hits of each when it is
# "exactly 2", at least as many when it is "at-least 2". A hit's strongest frequency is its
# fundamental.
host_notes_are_d3_and_d4() {
    local notes="$1" mode="$2" count="$3"
    awk -v mode="$mode" -v count="$count" '
        function near(f, target) { return f > target * 0.98 && f < target * 1.02 }
        near($2, 146.83) { low++; next }
        near($2, 293.66) { high++; next }
        { other++ }
        END {
            printf "hits at D3: %d, at D4: %d, elsewhere: %d\n", low, high, other > "/dev/stderr"
            if (mode == "exactly")
                exit !(low == count && high == count && other == 0)
            exit !(low >= count && high >= count && other == 0)
        }' "$notes"
}

# host_start_jack: a JACK dummy server at 48 kHz, 512 frames, for this test alone; exports
# JACK_DEFAULT_SERVER and sets HOST_JACKD to its process. JACK notes each server in a registry
# of eight slots, and a server that ends without taking its note back (as jackd does when it is
# stopped with its clients) keeps its slot until a server of the same name starts: with names
# drawn from a pool of eight, such notes are taken back, where names of their own (one per run)
# would fill the registry for good ("Too many servers already active"). A name whose server is
# running (another run's) is passed over.
host_start_jack() {
    local slot
    export JACK_NO_AUDIO_RESERVATION=1
    for slot in 0 1 2 3 4 5 6 7; do
        export JACK_DEFAULT_SERVER="vorlune-test-$slot"
        jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 >> "$HOST_ARTIFACTS/jackd.log" 2>&1 &
        HOST_JACKD=$!
        # Ours when it answers while our jackd runs: another run's server would answer too.
        if host_wait 20 sh -c "kill -0 $HOST_JACKD && jack_lsp" && kill -0 "$HOST_JACKD" 2> /dev/null; then
            HOST_PIDS+=("$HOST_JACKD")
            return 0
        fi
        kill "$HOST_JACKD" 2> /dev/null
        wait "$HOST_JACKD" 2> /dev/null
    done
    return 1
}
