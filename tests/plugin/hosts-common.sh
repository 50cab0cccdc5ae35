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
