#!/usr/bin/env bash
# The tests that drive windows, run again and again while two busy loops hold both processors,
# as a loaded machine or a test run beside them would: the Linux tree's (label "window") X_RUNS
# times in a row, then every test of the Windows tree under wine, each run in a wine session of
# its own, WINE_RUNS times. Stops at the first failure; prints how many runs passed.
# Usage: stress.sh X_RUNS WINE_RUNS            (make stress, from the top of the clone)
set -euo pipefail
x_runs=${1:?usage: stress.sh X_RUNS WINE_RUNS}
wine_runs=${2:?usage: stress.sh X_RUNS WINE_RUNS}

busy=()
stop_busy_loops() {
    local pid
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_busy_loops EXIT
for _ in 1 2; do
    (while :; do :; done) &
    busy+=($!)
done
echo "two busy loops: ${busy[*]}"

passed=0
for run in $(seq "$x_runs"); do
    echo "--- the X tests, run $run of $x_runs"
    ctest --preset default --label-regex '^window$' || {
        echo "FAIL: the X tests failed in run $run, after $passed runs that passed" >&2
        exit 1
    }
    passed=$run
done
x_passed=$passed

passed=0
for run in $(seq "$wine_runs"); do
    echo "--- the wine tests, run $run of $wine_runs"
    ctest --preset windows || {
        echo "FAIL: the wine tests failed in run $run, after $passed runs that passed" >&2
        exit 1
    }
    passed=$run
done
echo "stress: the X tests passed $x_passed of $x_runs runs, the wine tests $passed of" \
    "$wine_runs, each beside two busy loops"
