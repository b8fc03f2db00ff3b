#!/usr/bin/env bash
# One wine session for a whole test run: a private Xvfb with openbox and a fresh wine prefix whose
# wineserver stays up until the session stops, so each program started in it costs about a
# second, not a prefix's set-up. ctest runs "start" before the first Windows test and "stop"
# after the last one.
# Usage: wine_session.sh start|stop SESSION_FOLDER
# The folder holds the prefix (prefix/), the display number (display), Xvfb's process id and
# the daemons' output (log). use_wine_session (scripts/wine_env.sh) turns it into the
# environment for wine. A start ends whatever an interrupted run left behind in the folder first.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
action=${1:?usage: wine_session.sh start|stop SESSION_FOLDER}
session=${2:?usage: wine_session.sh start|stop SESSION_FOLDER}
mkdir -p "$session"
session=$(realpath "$session")

# Ends the session's wine processes and its Xvfb, and removes the prefix (some 700 MB).
stop() {
    if [[ -d $session/prefix ]]; then
        # -k ends every process of this prefix; -w waits for the server to write the registry
        # and go, before the prefix is removed under it.
        (use_wine_session "$session" && wineserver -k && timeout 20 wineserver -w) \
            >/dev/null 2>&1 || true
        rm -rf "$session/prefix"
    fi
    end_own openbox
    end_own Xvfb
    rm -f "$session/display"
}

# Ends the session's process of that name by the id it noted; after a reboot the number may
# belong to another process, which is left alone.
end_own() {
    local file=$session/${1,,}.pid
    if [[ -s $file ]]; then
        local pid
        pid=$(cat "$file")
        if grep -qa "$1" "/proc/$pid/cmdline" 2>/dev/null; then
            kill "$pid"
        fi
        rm -f "$file"
    fi
}

case $action in
stop)
    stop
    ;;
start)
    stop
    rm -f "$session/log"
    mkdir -p "$session/prefix"

    # The daemons must not hold ctest's output pipes, or it would wait for them to end.
    # -noreset: see x_display.sh; wine's programs come and go, and each last one to leave would
    # reset the server under openbox.
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp \
        3>"$session/display" </dev/null >>"$session/log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do [[ -s $session/display ]] && break; sleep 0.1; done
    [[ -s $session/display ]] || { cat "$session/log" >&2; echo "Xvfb did not start" >&2; exit 1; }

    use_wine_session "$session"
    # Under a window manager, as on a desktop: without one, wine waits for every window it
    # maps or destroys, a second or so each time.
    openbox </dev/null >>"$session/log" 2>&1 &
    echo $! >"$session/openbox.pid"
    for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
    wmctrl -m >/dev/null 2>&1 || { cat "$session/log" >&2; echo "openbox did not start" >&2; exit 1; }
    # The prefix is made by a wineserver of its own, which is waited out before the session's
    # starts. While wineboot -i makes a prefix it starts the prefix's services (MountMgr,
    # PlugPlay, ...) under the load of its own set-up, and on two busy cores they can miss the
    # service manager's start timeout (error 1053); until they have, wine's threads in that
    # server stall (explorer's clipboard thread for some 17 s), and so did the first test's
    # program. `wineserver -w` waits until every process of the making has ended; the session's
    # server then starts the services afresh on the finished prefix, where they take a second.
    if ! wineboot -i </dev/null >>"$session/log" 2>&1; then
        cat "$session/log" >&2
        echo "wineboot could not make the prefix $WINEPREFIX" >&2
        exit 1
    fi
    timeout 120 wineserver -w </dev/null >>"$session/log" 2>&1 ||
        { cat "$session/log" >&2; echo "the prefix's making did not end" >&2; exit 1; }
    wineserver -p </dev/null >>"$session/log" 2>&1
    wineboot </dev/null >>"$session/log" 2>&1
    # Ready once two queries in a row find PlugPlay running: a make test beside the Linux tests
    # and the sanitized build once saw a query find it running and the next one not.
    running_in_a_row=0
    for _ in $(seq 300); do
        if wine sc query PlugPlay 2>/dev/null | grep -q RUNNING; then
            ((++running_in_a_row >= 2)) && break
        else
            running_in_a_row=0
        fi
        sleep 0.1
    done
    if ((running_in_a_row < 2)); then
        cat "$session/log" >&2
        echo "wine's PlugPlay service did not start; sc query says:" >&2
        wine sc query PlugPlay >&2 || true
        exit 1
    fi
    echo "$(wine --version 2>/dev/null) in $WINEPREFIX, DISPLAY=$DISPLAY"
    ;;
*)
    echo "usage: wine_session.sh start|stop SESSION_FOLDER" >&2
    exit 2
    ;;
esac
