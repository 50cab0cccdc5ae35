#!/usr/bin/env bash
# Installs what is missing, builds Vorlune with its tests and benchmarks, and runs every test.
# Exits non-zero when anything fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"

"$root/scripts/setup.sh" --test

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVORLUNE_BUILD_TESTS=ON -DVORLUNE_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$build"

cd "$build"
ctest --output-on-failure --timeout 600
