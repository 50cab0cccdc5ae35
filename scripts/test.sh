#!/usr/bin/env bash
# Installs what is missing, builds Vorlune with its tests and benchmarks, and runs every test:
#   1. build/release  the whole suite, end-to-end tests included (g++, Release);
#   2. build/asan     the whole suite but the end-to-end and outside-host tests under AddressSanitizer,
#                     UndefinedBehaviorSanitizer and LeakSanitizer (clang 14), then a fixed-count
#                     run of the sample-loader fuzzer, which lives in the same folder;
#   3. build/tsan     the whole suite but the end-to-end tests under ThreadSanitizer (clang 14):
#                     the stress and concurrency tests, and every other test that runs threads.
# Every stage runs even when an earlier one failed; exits non-zero when anything failed.
# Each folder builds incrementally (and JUCE comes from ccache), so a second run is quick.
#   VORLUNE_TEST_STAGES="release asan tsan"   the stages to run (default: all three)
#   VORLUNE_STRESS_SECONDS, VORLUNE_FUZZ_RUNS, VORLUNE_FUZZ_SECONDS: longer runs (see README)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stages="${VORLUNE_TEST_STAGES:-release asan tsan}"

"$root/scripts/setup.sh" --test || exit 1

failed=()
note_failure() { failed+=("$1"); echo "test.sh: $1 FAILED" >&2; }
wants() { [[ " $stages " == *" $1 "* ]]; }

# Sanitizer settings shared by every run below: stop at the first report, with stacks.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

configure() { # folder, extra cmake arguments...
    local build="$1"
    shift
    cmake -S "$root" -B "$build" -G Ninja -DVORLUNE_BUILD_TESTS=ON "$@" > /dev/null
}

timed() { # label, command...
    local label="$1" start=$SECONDS
    shift
    "$@"
    local status=$?
    echo "test.sh: $label took $((SECONDS - start)) s" >&2
    return $status
}

if wants release; then
    build="$root/build/release"
    if configure "$build" -DCMAKE_BUILD_TYPE=Release -DVORLUNE_BUILD_BENCHMARKS=ON \
        && timed "release build" cmake --build "$build"; then
        (cd "$build" && timed "release tests" ctest --output-on-failure --timeout 600) || note_failure "release tests"
    else
        note_failure "release build"
    fi
fi

# clang 14 for both sanitizer folders (libFuzzer needs it; CC/CXX only matter when a folder is
# first configured).
clang_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLUNE_BUILD_BENCHMARKS=OFF)

if wants asan; then
    build="$root/build/asan"
    if CC=clang CXX=clang++ configure "$build" "${clang_args[@]}" -DVORLUNE_SANITIZE=address -DVORLUNE_FUZZ=ON \
        && timed "asan build" cmake --build "$build"; then
        (cd "$build" && timed "asan tests" ctest --output-on-failure --timeout 900 -E '^(e2e|fuzz|hosts)\.') \
            || note_failure "asan tests"
        (cd "$build" && timed "fuzz run" ctest -V -R '^fuzz\.') \
            || note_failure "fuzz run"
    else
        note_failure "asan build"
    fi
fi

if wants tsan; then
    build="$root/build/tsan"
    if CC=clang CXX=clang++ configure "$build" "${clang_args[@]}" -DVORLUNE_SANITIZE=thread -DVORLUNE_FUZZ=OFF \
        && timed "tsan build" cmake --build "$build"; then
        (cd "$build" && timed "tsan tests" ctest --output-on-failure --timeout 900 -E '^(e2e|fuzz|hosts)\.') \
            || note_failure "tsan tests"
    else
        note_failure "tsan build"
    fi
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: failed: ${failed[*]}" >&2
    exit 1
fi
echo "test.sh: all passed ($stages)"
