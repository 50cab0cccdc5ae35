#!/usr/bin/env bash
# Builds Vorlune (installing what is missing on a Debian 12 machine), makes the demo sample set
# once, and starts the instrument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/app"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVORLUNE_BUILD_TESTS=OFF -DVORLUNE_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build"

demo="$build/demo-samples"
if [ -x "$build/tools/vorlune-make-demo-samples" ] && [ ! -f "$demo/.complete" ]; then
    echo "Making the demo sample set in $demo ..."
    "$build/tools/vorlune-make-demo-samples" "$demo"
    touch "$demo/.complete"
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "Vorlune is built ($build/Vorlune) but cannot start: there is no graphical display (DISPLAY is not set)." >&2
    echo "Run this command from a desktop session, or over ssh -X." >&2
    exit 1
fi

[ -d "$demo" ] && echo "Demo samples: press \"Load Samples\" and choose $demo"
exec "$build/Vorlune"
