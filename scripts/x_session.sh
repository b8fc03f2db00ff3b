# Sourced by the scripts and tests that drive Kestrine in a real X server under a window manager.
# The window is found by its title, KESTRINE_TITLE: ctest gives it to the tests from the build,
# screenshot.sh reads it from its build folder.
# Starts Xvfb (x_display.sh) and openbox, and gives helpers that start the program "$kestrine"
# (or the command in the array "program", such as wine and the Windows build) in a folder, wait
# for its end and read its list.

: "${KESTRINE_TITLE:?the window title to look for (ctest passes it to the tests)}"
source "$(dirname "${BASH_SOURCE[0]}")/x_display.sh"

fail() {
    echo "FAIL: $*" >&2
    [[ -s $work/stderr ]] && sed 's/^/program: /' "$work/stderr" >&2
    exit 1
}

# What the X server and the window manager printed, for a failure that may be theirs.
print_x_logs() {
    local log
    for log in "$work/xvfb.log" "$work/openbox.log"; do
        [[ -s $log ]] && sed "s/^/$(basename "$log" .log): /" "$log" >&2
    done
    return 0
}

# A display shared with others (a wine session's) has its window manager already. A window
# mapped while openbox is still starting can stay unmapped for good: wait until it has announced
# itself and keeps its list of clients. On a display that never resets (x_display.sh) openbox
# starts the first time; if it does not, what it and Xvfb printed says why.
if ! wmctrl -l >/dev/null 2>&1; then
    openbox </dev/null >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    # Ten seconds: openbox is up in a tenth of that, also on two cores that a test run fills.
    for _ in $(seq 100); do
        wmctrl -l >/dev/null 2>&1 || ! kill -0 "$wm_pid" 2>/dev/null && break
        sleep 0.1
    done
    if ! wmctrl -l >/dev/null 2>&1; then
        print_x_logs
        fail "no window manager on $DISPLAY"
    fi
fi

# Runs the command every tenth of a second until it succeeds, for up to the given seconds; fails
# when it never does. For what the program shows after an input: it draws when it gets its turn,
# which on a loaded machine can be seconds after the input.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# Starts the program in the given folder and waits until its window is mapped and focused.
start_program() {
    [[ -n ${program+set} ]] || program=("$kestrine")
    (cd "$1" && exec "${program[@]}") 2>"$work/stderr" &
    program_pid=$!
    # A minute: a wine program's first window under full load has been seen to take half of it.
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${KESTRINE_TITLE//./\\.}\$" |
        head -1) ||
        fail "no window appeared"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 0.3
}

# Sends keys to the program's window once it has the input focus. A key pressed before the
# window manager and the program have moved the focus to the window (after its start, or the
# click just before) goes to whatever had it, and is lost: under wine on a loaded machine that
# takes seconds. If the focus never comes, the test gives it.
press_key() {
    wait_for_focus
    xdotool key "$@"
}

# Puts a key down in the program's window and leaves it down, as a person holds it.
hold_key() {
    wait_for_focus
    xdotool keydown "$@"
}

wait_for_focus() {
    has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]; }
    wait_until 10 has_focus || xdotool windowfocus --sync "$window" 2>/dev/null || true
}

# Waits for the program to end; fails unless it ended with code 0. The program ends within
# milliseconds of the request (bench/ measures it), so the bound only tells an end from a hang,
# and is generous: on two processors that a test run fills (or make stress's busy loops), a
# process can wait seconds for its turn, and under wine each end passes through wineserver and
# the window manager.
exit_bound=30
expect_exit_zero() {
    local what=$1 seconds=$exit_bound
    for _ in $(seq $((seconds * 20))); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        # A window still shown: the request was lost; none: the end itself hangs.
        if xdotool search --onlyvisible --name "^${KESTRINE_TITLE//./\\.}\$" >/dev/null 2>&1; then
            fail "$what: still running after ${seconds}s, its window still shown"
        fi
        fail "$what: still running after ${seconds}s, its window gone"
    fi
    local code=0
    wait "$program_pid" || code=$?
    program_pid=
    [[ $code -eq 0 ]] || fail "$what: exit code $code"
    # The X server may still list the ended program's window for a moment; a search then would
    # find it rather than the next program's.
    for _ in $(seq 40); do
        xdotool search --onlyvisible --name "^${KESTRINE_TITLE//./\\.}\$" >/dev/null 2>&1 || break
        sleep 0.05
    done
    echo "ok: $what ends with exit code 0"
}

# The share of dark (text) pixels inside the list, in thousandths.
list_ink() {
    import -window "$window" "$work/shot.png"
    convert "$work/shot.png" -crop 630x370+5+25 -colorspace Gray -threshold 50% \
        -format '%[fx:int((1-mean)*1000)]' info:
}

# Clicks a control of the window by name: the filter fields mnemonic, opcode and 8080, the reset
# button, the detail field, or "row N" for the Nth row of the list (from 0).
click_control() {
    local x y
    case $1 in
        mnemonic) x=50 y=410 ;;
        opcode) x=170 y=410 ;;
        8080) x=290 y=410 ;;
        reset) x=350 y=410 ;;
        detail) x=320 y=450 ;;
        row) x=150 y=$((30 + 17 * $2)) ;;
        *) fail "no control named $1" ;;
    esac
    xdotool mousemove --window "$window" "$x" "$y" click 1
}

# The share of dark (text) pixels inside the detail field, in thousandths.
detail_ink() {
    import -window "$window" "$work/shot.png"
    # Inside the scroll bars, which the Win32 field always shows.
    convert "$work/shot.png" -crop 600x34+10+424 -colorspace Gray -threshold 50% \
        -format '%[fx:int((1-mean)*1000)]' info:
}

# Fails unless the catalogue in the folder still has the bytes of the given checksum and
# nothing else was left beside it.
expect_catalogue_untouched() {
    local folder=$1 checksum=$2
    [[ $(sha256sum <"$folder/z80s.db") == "$checksum" ]] || fail "the catalogue file changed"
    [[ $(ls -A "$folder") == z80s.db ]] ||
        fail "files were left beside the catalogue: $(ls -A "$folder")"
    echo "ok: the catalogue file and its folder are unchanged"
}

# Starts the program in an empty folder: the box titled "Error" comes first, then an empty
# list; Escape ends it, and no file was made.
expect_missing_catalogue_box() {
    local empty=$work/empty
    [[ -n ${program+set} ]] || program=("$kestrine")
    mkdir "$empty"
    (cd "$empty" && exec "${program[@]}") 2>"$work/stderr" &
    program_pid=$!
    local box
    box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Error$' | head -1) ||
        fail "no error box for a missing catalogue"
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Return
    box_gone() { ! xdotool search --onlyvisible --name '^Error$' >/dev/null; }
    wait_until 10 box_gone || fail "the error box stayed"
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${KESTRINE_TITLE//./\\.}\$" |
        head -1) || fail "no window after the error box"
    [[ $(list_ink) -eq 0 ]] || fail "the list is not empty after a missing catalogue"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    press_key Escape
    expect_exit_zero "Escape after the error box"
    [[ -z $(ls -A "$empty") ]] || fail "a missing catalogue was created"
    echo "ok: a missing catalogue shows the box titled \"Error\", then an empty list, and creates nothing"
}

# The list is filled at start, and typing "ld sp" into the mnemonic filter narrows it; leaves
# the full list's ink in $full_list_ink.
expect_typing_narrows_the_list() {
    list_filled() {
        full_list_ink=$(list_ink)
        [[ $full_list_ink -gt 3 ]]
    }
    wait_until 20 list_filled || fail "the list looks empty at start ($full_list_ink)"
    echo "ok: the list is filled at start"
    click_control mnemonic
    xdotool type --delay 30 'ld sp'
    narrowed() {
        narrowed=$(list_ink)
        [[ $narrowed -lt $full_list_ink && $narrowed -gt 0 ]]
    }
    wait_until 20 narrowed || fail "typing did not narrow the list ($full_list_ink -> $narrowed)"
    echo "ok: typing narrows the list ($full_list_ink -> $narrowed)"
}
