#!/usr/bin/env bash
# Whole-process measures in Xvfb: start-up to the first drawing into the window, Kestrine on the
# shipped catalogue against a bare Qt window of the same size; the peak memory of Kestrine
# holding 100 000 rows against the bare window's; and both again with two cells of 10 MB.
# Usage: whole_program.sh BUILD_FOLDER [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-15}
# No window manager: it would add its own variable delay to every start.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/x_display.sh"

mkdir "$work/shipped" "$work/large" "$work/huge"
cp "$build/data/z80s.db" "$work/shipped/"
text_kib=$(($("$build/bench/generate_catalogue" "$build/data/z80s.db" "$work/large/z80s.db" 100000) / 1024))
huge_text_kib=$(($("$build/bench/generate_catalogue" --huge-cells "$work/huge/z80s.db" 2 $((10 * 1024 * 1024))) / 1024))

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The two programs take turns, so that a slow spell of the machine hits both alike.
for _ in $(seq "$runs"); do
    "$build/bench/first_paint" "$work/shipped" "$build/bench/bare_window" >>"$work/bare"
    "$build/bench/first_paint" "$work/shipped" "$build/app/kestrine" >>"$work/kestrine"
done 2>/dev/null
bare_ms=$(median <"$work/bare")
kestrine_ms=$(median <"$work/kestrine")
echo "start-up to the first drawing, median of $runs: bare window $bare_ms ms, Kestrine $kestrine_ms ms"
echo "start-up ratio kestrine/bare: $(awk -v k="$kestrine_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", k / b }')"
for _ in $(seq 5); do
    "$build/bench/first_paint" "$work/huge" "$build/app/kestrine" >>"$work/huge_ms"
done 2>/dev/null
echo "start-up to the first drawing with two 10 MB cells, median of 5: $(median <"$work/huge_ms") ms"

# Runs a program in a folder until its window has been filled and drawn, then ends it with
# Escape; prints its peak resident size in KiB, as GNU time reports it.
peak_kib() {
    local folder=$1 title=$2 program=$3
    (cd "$folder" && exec /usr/bin/time -f '%M' -o "$work/peak" "$program") &
    local pid=$!
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -1)
    sleep 0.5
    xdotool mousemove --window "$window" 300 200 key Escape
    wait "$pid"
    cat "$work/peak"
}

title=${KESTRINE_TITLE:?the Makefile names the window title}
bare_kib=$(peak_kib "$work/shipped" "^${title/Kestrine/Bare}\$" "$build/bench/bare_window")
large_kib=$(peak_kib "$work/large" "^$title\$" "$build/app/kestrine")
echo "peak memory: bare window ${bare_kib} KiB, Kestrine with 100000 rows ${large_kib} KiB"
echo "row texts ${text_kib} KiB; allowed: bare + 3 x texts = $((bare_kib + 3 * text_kib)) KiB"
echo "Kestrine above the bare window: $((large_kib - bare_kib)) KiB = $(awk -v e=$((large_kib - bare_kib)) -v t="$text_kib" 'BEGIN { printf "%.2f", e / t }') x the texts"
huge_kib=$(peak_kib "$work/huge" '^Kestrine 0\.9$' "$build/app/kestrine")
echo "peak memory: Kestrine with two 10 MB cells ${huge_kib} KiB, their texts ${huge_text_kib} KiB"
echo "Kestrine above the bare window: $((huge_kib - bare_kib)) KiB = $(awk -v e=$((huge_kib - bare_kib)) -v t="$huge_text_kib" 'BEGIN { printf "%.2f", e / t }') x the texts"
