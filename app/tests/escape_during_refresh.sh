#!/usr/bin/env bash
# Escape held during a refresh that does not end by itself ends the program, with exit code 0,
# and leaves the catalogue as it was.
# Usage: escape_during_refresh.sh KESTRINE_BINARY         (the Linux program)
#        escape_during_refresh.sh --wine KESTRINE_EXE     (the Windows program, under wine)
set -euo pipefail
scripts=$(dirname "${BASH_SOURCE[0]}")/../../scripts

if [[ $1 == --wine ]]; then
    program=(wine "$(realpath "$2")")
    source "$scripts/wine_env.sh"
    join_wine_session
else
    program=("$(realpath "$1")")
fi
source "$scripts/x_session.sh"
# A key left down would reach whatever runs next on the display.
trap 'xdotool keyup Escape 2>/dev/null || true; cleanup' EXIT

# Writes the statements into a new SQLite file, with Debian's Python and its sqlite3 module.
make_catalogue() {
    /usr/bin/python3 -c '
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1])
for statement in sys.argv[2:]:
    connection.execute(statement)
connection.commit()
connection.close()' "$@"
}

numbers='with recursive r(i) as (select 1 union all select i + 1 from r'
row="select i, 'NOP', '4', '1', '------', '00', 'x', 'NOP' from r"

# Starts the program on a catalogue of the one view, waits until its window shows (blank, as
# the first refresh holds the thread), holds Escape and expects the end (expect_exit_zero: the
# program takes well under a second; the bound tells an end from a refresh that goes on, which
# here lasts for ever or for minutes).
expect_escape_ends_the_refresh() {
    local what=$1 view=$2
    local folder=$work/$RANDOM
    mkdir "$folder"
    make_catalogue "$folder/z80s.db" "create view z80 as $view"
    local checksum
    checksum=$(sha256sum <"$folder/z80s.db")
    (cd "$folder" && exec "${program[@]}") 2>"$work/stderr" &
    program_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${KESTRINE_TITLE//./\\.}\$" |
        head -1) || fail "$what: no window appeared"
    if [[ ${program[0]} == wine ]]; then
        # Wine learns of keys from the X events to its windows, and a window manager hands the
        # focus to a wine window only once wine answers it, which it cannot while the thread is
        # held: the test gives the focus itself, as a click before the refresh would have.
        xdotool windowfocus --sync "$window"
    fi
    # Long enough for the refresh to be well under way, also under wine.
    sleep 2
    kill -0 "$program_pid" 2>/dev/null || fail "$what: the program ended before Escape"
    xdotool keydown Escape
    expect_exit_zero "Escape held during $what"
    xdotool keyup Escape
    expect_catalogue_untouched "$folder" "$checksum"
}

expect_escape_ends_the_refresh "an endless view" "$numbers) $row"
expect_escape_ends_the_refresh "an endless view that yields no row" "$numbers) $row where i < 0"
# 100 000 rows, one each 1000 numbers: minutes of work.
expect_escape_ends_the_refresh "a long refresh" \
    "$numbers where i < 100000000) $row where i % 1000 = 0"
