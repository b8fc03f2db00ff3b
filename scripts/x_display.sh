# Sourced: a private X server (Xvfb) for the rest of the script, and a work folder; both go
# away on exit, together with the program and window manager a sourcing script may start
# (program_pid, wm_pid) and a wine session of its own (join_wine_session in wine_env.sh).

work=$(mktemp -d)
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
    [[ -n ${own_wine_session:-} ]] && end_own_wine_session
    rm -rf "$work"
}
trap cleanup EXIT

# A caller that already runs an X server for the purpose names it in KESTRINE_X_DISPLAY.
# -noreset: by default Xvfb resets itself whenever its last client disconnects, and a window
# manager that connects during such a reset dies at once ("XIO: fatal IO error 4"); the probes
# that wait for it (wmctrl) are such clients.
if [[ -n ${KESTRINE_X_DISPLAY:-} ]]; then
    export DISPLAY=$KESTRINE_X_DISPLAY
else
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
        </dev/null >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    if [[ ! -s $work/display ]]; then
        echo "FAIL: Xvfb did not start within 10 s; it printed:" >&2
        sed 's/^/Xvfb: /' "$work/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$(cat "$work/display")
fi
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
