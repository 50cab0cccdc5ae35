# Shared helpers for end-to-end tests of the real program: a private X display with a window
# manager, a private HOME, window look-ups and screenshots. Source it from a test script.
# Every helper fails loudly (non-zero) rather than hanging: all waits are bounded.

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }
e2e_log() { echo "[e2e] $*" >&2; }

# e2e_require PROGRAM DEBIAN_PACKAGE...: a test that cannot run without a program (scripts/setup.sh
# --test installs them all) skips, saying which one is missing, rather than failing; CTest reads
# exit status 77 as a skip.
E2E_SKIP_STATUS=77
e2e_require() {
    while [ $# -ge 2 ]; do
        command -v "$1" > /dev/null || { echo "skipped: $1 is not installed (Debian package $2)"; exit "$E2E_SKIP_STATUS"; }
        shift 2
    done
}

# e2e_setup NAME: artefacts go to $E2E_ARTIFACTS (under the build folder), HOME becomes a fresh
# private folder so nothing of the user's (ALSA config, dialogs' history) leaks in or out.
e2e_setup() {
    local name="$1"
    # What every end-to-end test drives the program with.
    e2e_require Xvfb xvfb openbox openbox wmctrl wmctrl xdotool xdotool import imagemagick convert imagemagick
    E2E_ARTIFACTS="${VORLUNE_E2E_ARTIFACTS:-$PWD/e2e-artifacts}/$name"
    rm -rf "$E2E_ARTIFACTS"
    mkdir -p "$E2E_ARTIFACTS"
    E2E_TMP="$(mktemp -d /tmp/vorlune-e2e.XXXXXX)"
    export HOME="$E2E_TMP/home"
    mkdir -p "$HOME"
    E2E_PIDS=()
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]:-}"; do
        [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
    done
    [ -z "${E2E_XVFB_PID:-}" ] || kill "$E2E_XVFB_PID" 2> /dev/null || true
    [ -z "${E2E_TMP:-}" ] || rm -rf "$E2E_TMP"
    return 0
}

# e2e_start_display: Xvfb on a display number it picks itself (so parallel runs never share
# one), then openbox for title bars and close requests. Exports DISPLAY.
e2e_start_display() {
    local displayfile="$E2E_TMP/display" i
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$displayfile" > "$E2E_ARTIFACTS/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    for i in $(seq 1 300); do
        [ -s "$displayfile" ] && break
        kill -0 "$E2E_XVFB_PID" 2> /dev/null || e2e_fail "Xvfb did not start (see xvfb.log)"
        sleep 0.1
    done
    [ -s "$displayfile" ] || e2e_fail "Xvfb did not report its display"
    export DISPLAY=":$(head -n 1 "$displayfile")"

    openbox > "$E2E_ARTIFACTS/openbox.log" 2>&1 &
    local wm=$!
    E2E_PIDS+=("$wm")
    for i in $(seq 1 600); do
        wmctrl -m > /dev/null 2>&1 && return 0
        kill -0 "$wm" 2> /dev/null || e2e_fail "openbox ended on $DISPLAY (see openbox.log)"
        sleep 0.1
    done
    e2e_fail "openbox did not start on $DISPLAY"
}

# e2e_wait_window PID [SECONDS]: prints the X window id of the Vorlune window of that process.
e2e_wait_window() {
    local pid="$1" limit="${2:-30}" i w
    for i in $(seq 1 $((limit * 5))); do
        kill -0 "$pid" 2>/dev/null || e2e_fail "process $pid ended before showing its window"
        for w in $(xdotool search --onlyvisible --name '^Vorlune$' 2>/dev/null); do
            [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$pid" ] || continue
            # On a loaded machine the window can be seen mapped before it has its size (still
            # X's 128x128 placeholder); its zones are only where they belong once it has.
            local WIDTH=0 HEIGHT=0
            eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
            if [ "$WIDTH" -ge 300 ] && [ "$HEIGHT" -ge 300 ]; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.2
    done
    e2e_fail "no Vorlune window for process $pid within ${limit}s"
}

# e2e_wait_exit PID [SECONDS]: waits for the process (a child of this shell, so call it
# directly, not in $(...)) to end and sets E2E_STATUS to its exit status.
e2e_wait_exit() {
    local pid="$1" limit="${2:-20}" i
    for i in $(seq 1 $((limit * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            E2E_STATUS=0
            wait "$pid" || E2E_STATUS=$?
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "process $pid still running ${limit}s after its window was closed"
}

# e2e_screenshot WINDOW FILE: the window's own pixels, in its client coordinates.
e2e_screenshot() {
    import -window "$1" "$2" 2> /dev/null || e2e_fail "screenshot of window $1 failed"
}

# e2e_pixel FILE X Y: prints the pixel as "R,G,B" (0-255).
e2e_pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# e2e_share_unlike FILE W H X Y R,G,B: fraction (0..1) of the region's pixels that differ from
# the colour, allowing a small tolerance.
e2e_share_unlike() {
    convert "$1" -crop "$2x$3+$4+$5" +repage -fuzz 4% -fill black -opaque "rgb($6)" \
        -fill white +opaque black -colorspace Gray -format '%[fx:mean]' info:
}
