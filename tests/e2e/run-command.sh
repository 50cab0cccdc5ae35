#!/usr/bin/env bash
# The README's first command, scripts/run.sh, run as it is written until the instrument's window
# shows: the script, the README and the build must never drift apart again.
#
# run.sh builds into build/app of the checkout it lies in. A second full build would cost the
# test command minutes, so the test gives run.sh a checkout of its own whose build it has
# already made: a folder holding links to every file of this checkout (the script itself among
# them, unchanged), in which run.sh runs as a user would. What it calls runs for real (the
# package check of setup.sh, the configuration of build/app with run.sh's own options, the demo
# set, the program), with one exception: `cmake --build` links each program and plugin module
# that configuration makes to the same file of this build folder (configured from the same
# sources, it lays them out alike) instead of compiling it again. A program run.sh needs that
# its configuration does not make, or makes elsewhere than where run.sh or the README looks,
# fails the test. This build folder is never configured or built from here.
#
# Then every path under build/app that the README names must exist.
#
# Usage: run-command.sh SOURCE_ROOT BUILD_FOLDER VERSION
set -euo pipefail
source_root="$(realpath "$1")"
built="$(realpath "$2")"
version="$3"
source "$(dirname "$0")/common.sh"
e2e_setup run-command
e2e_require python3 python3 cmake cmake

clone="$E2E_TMP/clone"
mkdir -p "$clone"
for entry in "$source_root"/* "$source_root"/.[!.]*; do
    name="$(basename "$entry")"
    case "$name" in build | .git) continue ;; esac
    [ -e "$entry" ] && ln -s "$entry" "$clone/$name"
done
app="$clone/build/app"

# The JUCE sources this build folder was configured with: setup.sh and the configuration look
# for them in the user cache, and HOME is a private one here.
juce_modules="$(sed -n 's/^JUCE_MODULES_DIR:PATH=//p' "$built/CMakeCache.txt")"
[ -n "$juce_modules" ] || e2e_fail "no JUCE_MODULES_DIR in $built/CMakeCache.txt"
export VORLUNE_CACHE="${juce_modules%/juce-*/usr/share/juce/modules}"

# The stand-in for cmake, first on run.sh's PATH.
shims="$E2E_TMP/shims"
mkdir -p "$shims"
cat > "$shims/cmake" << SHIM
#!/usr/bin/env bash
# cmake as run.sh calls it: configurations run for real; a build links the products.
set -euo pipefail
echo "cmake \$*" >> "$E2E_ARTIFACTS/cmake-calls.txt"
if [ "\${1:-}" = "--build" ]; then
    [ "\$2" = "$app" ] || { echo "run-command test: run.sh builds \$2, not $app" >&2; exit 1; }
    exec python3 "$E2E_TMP/link-products.py" "\$2" "$built"
fi
folder=""
previous=""
for argument in "\$@"; do
    [ "\$previous" = "-B" ] && folder="\$argument"
    previous="\$argument"
done
[ "\$folder" = "$app" ] || { echo "run-command test: run.sh configures '\$folder', not $app" >&2; exit 1; }
# CMake's file API then lists every target's product.
mkdir -p "\$folder/.cmake/api/v1/query"
touch "\$folder/.cmake/api/v1/query/codemodel-v2"
exec "$(command -v cmake)" "\$@"
SHIM
chmod +x "$shims/cmake"

cat > "$E2E_TMP/link-products.py" << 'PYTHON'
# link-products.py CONFIGURED BUILT: every program and plugin module CONFIGURED would build
# becomes a link to the file at the same place in BUILT.
import glob, json, os, sys

configured, built = sys.argv[1], sys.argv[2]
reply = os.path.join(configured, ".cmake", "api", "v1", "reply")
index = json.load(open(sorted(glob.glob(os.path.join(reply, "index-*.json")))[-1]))
codemodel = next(o for o in index["objects"] if o["kind"] == "codemodel")
model = json.load(open(os.path.join(reply, codemodel["jsonFile"])))
linked = 0
for target in model["configurations"][0]["targets"]:
    details = json.load(open(os.path.join(reply, target["jsonFile"])))
    if details["type"] not in ("EXECUTABLE", "MODULE_LIBRARY", "SHARED_LIBRARY"):
        continue
    for artifact in details.get("artifacts", []):
        relative = os.path.relpath(os.path.join(configured, artifact["path"]), configured)
        source = os.path.join(built, relative)
        if not os.path.isfile(source):
            sys.exit("run-command test: run.sh's build makes %s, which %s does not hold" % (relative, built))
        destination = os.path.join(configured, relative)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        if os.path.lexists(destination):
            os.remove(destination)
        os.symlink(source, destination)
        print("linked %s" % relative)
        linked += 1
if linked == 0:
    sys.exit("run-command test: run.sh's build makes no program")
PYTHON

# Without a display: everything up to the start, then a message that names the program.
set +e
env -u DISPLAY PATH="$shims:$PATH" "$clone/scripts/run.sh" > "$E2E_ARTIFACTS/no-display.log" 2>&1
status=$?
set -e
[ "$status" -eq 1 ] || { cat "$E2E_ARTIFACTS/no-display.log" >&2; e2e_fail "without a display run.sh ended with status $status"; }
grep -q "Vorlune is built ($app/Vorlune)" "$E2E_ARTIFACTS/no-display.log" \
    || { cat "$E2E_ARTIFACTS/no-display.log" >&2; e2e_fail "without a display run.sh did not name the program"; }
[ -x "$app/Vorlune" ] || e2e_fail "the program run.sh names is not at $app/Vorlune"
[ -f "$app/demo-samples/.complete" ] || e2e_fail "run.sh did not make the demo set in $app/demo-samples"
ls -d "$app/demo-samples"/*/ > /dev/null 2>&1 || e2e_fail "the demo set in $app/demo-samples holds no note folder"
[ "$(grep -c -- '--build' "$E2E_ARTIFACTS/cmake-calls.txt")" -eq 1 ] || e2e_fail "run.sh did not build (see cmake-calls.txt)"

# With a display: run.sh becomes the program (exec), whose window shows.
e2e_start_display
PATH="$shims:$PATH" "$clone/scripts/run.sh" > "$E2E_ARTIFACTS/run.log" 2>&1 &
program=$!
E2E_PIDS+=("$program")
window=$(e2e_wait_window "$program" 120)
grep -qF "choose $app/demo-samples" "$E2E_ARTIFACTS/run.log" || e2e_fail "run.sh did not name the demo folder (see run.log)"
[ "$(readlink -f "/proc/$program/exe")" = "$(readlink -f "$app/Vorlune")" ] || e2e_fail "the window is not the program's"
wmctrl -i -c "$window"
e2e_wait_exit "$program"
[ "$E2E_STATUS" = 0 ] || e2e_fail "the program started by run.sh exited with $E2E_STATUS"

# Every path under build/app that the README names: the demo set and what run.sh linked are in
# the clone; the plugin bundles as this build made them; the package by its name.
architecture="$(dpkg --print-architecture 2> /dev/null || echo amd64)"
checked=0
for path in $(grep -oE 'build/app(/[A-Za-z0-9_.+-]+)*' "$source_root/README.md" | sed 's/\.$//' | sort -u); do
    relative="${path#build/app}"
    relative="${relative#/}"
    case "$relative" in
        "") continue ;;
        vorlune_*.deb)
            [ "$relative" = "vorlune_${version}_${architecture}.deb" ] \
                || e2e_fail "the README names the package $relative, cpack makes vorlune_${version}_${architecture}.deb" ;;
        *)
            [ -e "$app/$relative" ] || [ -e "$built/$relative" ] || e2e_fail "the README names $path, which the build does not make" ;;
    esac
    checked=$((checked + 1))
done
[ "$checked" -ge 5 ] || e2e_fail "only $checked paths under build/app found in the README"

echo "run command end-to-end: passed ($checked README paths checked)"
