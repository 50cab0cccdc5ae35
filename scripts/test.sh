#!/usr/bin/env bash
# Installs what is missing, builds Vorlune with its tests and benchmarks, and runs every test:
#   1. build/release  the whole suite, end-to-end tests included (g++, Release);
#   2. build/asan     the whole suite but the end-to-end and outside-host tests under AddressSanitizer,
#                     UndefinedBehaviorSanitizer and LeakSanitizer (clang 14), then a fixed-count
#                     run of the sample-loader fuzzer, which lives in the same folder;
#   3. build/tsan     the whole suite but the end-to-end tests under ThreadSanitizer (clang 14):
#                     the stress and concurrency tests, and every other test that runs threads.
# Every stage runs even when an earlier one failed; exits non-zero when anything failed. Prints
# the wall time of every stage, and each skipped test with the reason it gave.
# Each folder builds incrementally (and JUCE comes from ccache), so a second run is quick.
#   VORLUNE_TEST_STAGES="release asan tsan"   the stages to run (default: all three)
#   VORLUNE_STRESS_SECONDS, VORLUNE_FUZZ_RUNS, VORLUNE_FUZZ_SECONDS: longer runs (see README)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stages="${VORLUNE_TEST_STAGES:-release asan tsan}"

# ccache may reuse objects between clones of the project (CI builds a fresh clone each time):
# paths under the clone are hashed relative to it, and debug builds do not hash the folder.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

failed=()
note_failure() { failed+=("$1"); echo "test.sh: $1 FAILED" >&2; }
wants() { [[ " $stages " == *" $1 "* ]]; }

timed() { # label, command...
    local label="$1" start=$SECONDS
    shift
    "$@"
    local status=$?
    echo "test.sh: $label took $((SECONDS - start)) s" >&2
    return $status
}

timed "setup" "$root/scripts/setup.sh" --test || exit 1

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

# A test that cannot run here (a program it needs is missing, say) skips and prints why: a line
# "skipped: REASON" from a script, GoogleTest's "Skipped" followed by the message. CTest only
# counts skips, so the reasons are picked out of its log.
report_skips() { # label, build folder, file with ctest's output
    local names
    names="$(sed -n 's/^ *[0-9]*\/[0-9]* *Test *#[0-9]*: \(.*\) \.*\*\*\*Skipped .*/\1/p' "$3")"
    [ -n "$names" ] || return 0
    awk -v names="$names" '
        BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; ++i) wanted[list[i]] = 1 }
        /^ *[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^ *[0-9]+\/[0-9]+ Test: /, "", name); reason_next = 0; next }
        !(name in wanted) { next }
        reason_next { print name ": " $0; found[name] = 1; reason_next = 0; next }
        /: Skipped$/ { reason_next = 1; next }
        /^skipped: / { sub(/^skipped: /, ""); print name ": " $0; found[name] = 1 }
        END { for (k in wanted) if (!(k in found)) print k ": (no reason given)" }
    ' "$2/Testing/Temporary/LastTest.log" | sort -u | sed "s/^/test.sh: skipped in $1: /" >&2
}

run_ctest() { # label, build folder, ctest arguments...
    local label="$1" build="$2" output status
    shift 2
    output="$build/Testing/ctest-output.txt"
    mkdir -p "$build/Testing"
    (cd "$build" && timed "$label" ctest "$@") | tee "$output"
    status=${PIPESTATUS[0]}
    report_skips "$label" "$build" "$output"
    return "$status"
}

if wants release; then
    build="$root/build/release"
    if configure "$build" -DCMAKE_BUILD_TYPE=Release -DVORLUNE_BUILD_BENCHMARKS=ON \
        && timed "release build" cmake --build "$build"; then
        run_ctest "release tests" "$build" --output-on-failure --timeout 600 || note_failure "release tests"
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
        run_ctest "asan tests" "$build" --output-on-failure --timeout 900 -E '^(e2e|fuzz|hosts)\.' \
            || note_failure "asan tests"
        run_ctest "fuzz run" "$build" -V -R '^fuzz\.' || note_failure "fuzz run"
    else
        note_failure "asan build"
    fi
fi

if wants tsan; then
    build="$root/build/tsan"
    if CC=clang CXX=clang++ configure "$build" "${clang_args[@]}" -DVORLUNE_SANITIZE=thread -DVORLUNE_FUZZ=OFF \
        && timed "tsan build" cmake --build "$build"; then
        run_ctest "tsan tests" "$build" --output-on-failure --timeout 900 -E '^(e2e|fuzz|hosts)\.' \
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
