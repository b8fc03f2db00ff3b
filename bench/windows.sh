#!/usr/bin/env bash
# The Windows build's measures, under wine in a session of its own: the size of kestrine.exe,
# the refresh into the shown list against the bare read and against a bare list filled with the
# same rows (BareListFill) at three sizes, one repaint, a typed character to the painted list,
# and the peak working set holding the shipped catalogue and 100 000 rows; and huge cells: two
# of 10 MB in the list, a click on a row with a description of 1 MB, and a cell of 1 MB in each
# of the seven columns.
# Usage: windows.sh WINDOWS_BUILD_FOLDER SHIPPED_Z80S_DB [REPETITIONS]
set -euo pipefail
build=$(realpath "$1")
shipped=$(realpath "$2")
repetitions=${3:-5}
scripts=$(dirname "${BASH_SOURCE[0]}")/../scripts

session=$build/bench-wine
"$scripts/wine_session.sh" start "$session" >/dev/null
trap '"$scripts/wine_session.sh" stop "$session"' EXIT

exe_bytes=$(stat -c %s "$build/app/kestrine.exe")
echo "kestrine.exe: $exe_bytes bytes ($(awk -v b="$exe_bytes" 'BEGIN { printf "%.2f", b / 1048576 }') MiB), SQLite inside"
shipped_in_wine="Z:${shipped//\//\\}"  # wine's drive Z: is the root folder
"$scripts/wine_run.sh" "$session" "$build/bench/win32/refresh_bench_win32.exe" \
    "$shipped_in_wine" "$repetitions" huge
"$scripts/wine_run.sh" "$session" "$build/bench/win32/refresh_bench_win32.exe" \
    "$shipped_in_wine" "$repetitions"
