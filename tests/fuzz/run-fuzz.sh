#!/usr/bin/env bash
# Runs a fuzzer from its committed seed corpus.
#   run-fuzz.sh FUZZER WORK_FOLDER [SEED_FOLDER [DICTIONARY [RUNS]]]
# The seeds and the dictionary default to the sample loader's (corpus/, all its formats, and
# wav.dict here); RUNS is the number of executions (default 40000, about a minute here).
# New inputs that reach new code go to WORK_FOLDER/corpus (kept between runs, so coverage
# builds up); a crashing input goes to WORK_FOLDER/artifacts and fails the run.
#   VORLUNE_FUZZ_RUNS=N      number of executions instead of RUNS
#   VORLUNE_FUZZ_SECONDS=S   run for S seconds instead, for a longer hunt on demand
set -euo pipefail
fuzzer="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
seeds="${3:-$here/corpus}"
dictionary="${4:-$here/wav.dict}"
mkdir -p "$work/corpus" "$work/artifacts"

args=(-dict="$dictionary" -max_len=16384 -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=1024
      -artifact_prefix="$work/artifacts/" -print_final_stats=1)
if [ -n "${VORLUNE_FUZZ_SECONDS:-}" ]; then
    args+=(-max_total_time="$VORLUNE_FUZZ_SECONDS")
else
    args+=(-runs="${VORLUNE_FUZZ_RUNS:-${5:-40000}}")
fi

log="$work/last-run.log"
set +e
"$fuzzer" "${args[@]}" "$work/corpus" "$seeds" > "$log" 2>&1
status=$?
set -e

# The summary: corpus loading, the final coverage line and libFuzzer's statistics.
grep -E 'INITED|^#[0-9]+[[:space:]]+DONE|^stat::' "$log" || true
if [ "$status" -ne 0 ]; then
    echo "fuzz: the fuzzer failed (status $status); the end of $log:" >&2
    tail -n 60 "$log" >&2
    ls -l "$work/artifacts" >&2
fi
exit "$status"
