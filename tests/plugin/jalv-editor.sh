#!/usr/bin/env bash
# The plugin's editor in jalv's Qt host, under a private X server: it must take the size of the
# container jalv embeds it in, at every start and after the window is resized. On a 1600x1000
# screen Qt opens the window at two thirds of the screen, smaller than the editor's 1100x760;
# the editor used to keep its own size now and then (about one start in three), its right side
# and lowest field cut off. Each start is looked at until the sizes agree, within a bound.
#   jalv-editor.sh LV2_BUNDLE_PARENT URI
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../e2e/common.sh"
source "$here/hosts-common.sh"
e2e_setup jalv-editor
e2e_require jalv.qt5 jalv jackd jackd2 jack_lsp jackd2 xwininfo x11-utils
# suil embeds an X11 editor into Qt with a module that needs Qt's X11 extras.
if [ ! -e /usr/lib/x86_64-linux-gnu/libQt5X11Extras.so.5 ] && ! ldconfig -p | grep -q libQt5X11Extras.so.5; then
    echo "skipped: libQt5X11Extras.so.5 is missing, so jalv.qt5 cannot show the editor (Debian package libqt5x11extras5)"
    exit "$E2E_SKIP_STATUS"
fi

bundles="$1"
uri="$2"
export LV2_PATH="$bundles:/usr/lib/lv2"
starts=4

e2e_start_display
HOST_ARTIFACTS="$E2E_ARTIFACTS"
HOST_PIDS=()
host_start_jack || e2e_fail "no JACK dummy server would start (see jackd.log)"
E2E_PIDS+=("$HOST_JACKD")

# jalv reads commands from its standard input: a pipe held open here keeps it waiting.
mkfifo "$E2E_TMP/commands"
exec 3<> "$E2E_TMP/commands"

# Prints "CONTAINER_SIZE EDITOR_SIZE" for jalv's window: the editor's window is the one child
# of the widget suil embeds it in.
sizes() {
    xwininfo -tree -id "$1" 2> /dev/null | awk '
        /^ +1 child:$/ { container = previous; getline; editor = $0 }
        { previous = $0 }
        END {
            if (container == "" || editor == "") exit 1
            split(container, c, "  "); split(editor, e, "  ")
            for (i in c) if (c[i] ~ /^[0-9]+x[0-9]+\+/) { sub(/\+.*/, "", c[i]); cs = c[i] }
            for (i in e) if (e[i] ~ /^[0-9]+x[0-9]+\+/) { sub(/\+.*/, "", e[i]); es = e[i] }
            print cs, es
        }'
}

# agree WINDOW SECONDS: waits until the editor has its container's size; prints the last sizes.
agree() {
    local i now=""
    for i in $(seq 1 $(($2 * 10))); do
        now="$(sizes "$1")"
        if [ -n "$now" ] && [ "${now% *}" = "${now#* }" ]; then
            echo "$now"
            return 0
        fi
        sleep 0.1
    done
    echo "$now"
    return 1
}

for start in $(seq 1 $starts); do
    jalv.qt5 -n "editor-$start" "$uri" < "$E2E_TMP/commands" > "$E2E_ARTIFACTS/jalv-$start.log" 2>&1 &
    jalv=$!
    E2E_PIDS+=($jalv)
    window=""
    for i in $(seq 1 300); do
        kill -0 "$jalv" 2> /dev/null || e2e_fail "jalv.qt5 ended (see jalv-$start.log)"
        window="$(xdotool search --onlyvisible --pid "$jalv" --name '^Vorlune$' 2> /dev/null | head -n 1)"
        [ -n "$window" ] && [ -n "$(sizes "$window")" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || e2e_fail "jalv.qt5 showed no editor within 30 s (see jalv-$start.log)"

    # Give a late request of either side time to land, then the sizes must agree.
    sleep 2
    result="$(agree "$window" 10)" || e2e_fail "start $start: the editor kept its own size: container and editor are $result"
    e2e_log "start $start: container and editor $result"
    import -window "$window" "$E2E_ARTIFACTS/start-$start.png" 2> /dev/null || true

    xdotool windowsize "$window" 900 600
    result="$(agree "$window" 10)" || e2e_fail "start $start: after a resize to 900x600, container and editor are $result"
    e2e_log "start $start: after a resize, container and editor $result"

    kill "$jalv" 2> /dev/null
    wait "$jalv" 2> /dev/null
done
echo "jalv.qt5 editor: the editor took its container's size at $starts starts and after each resize"
