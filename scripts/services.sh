# Sourced by scripts/test (and the benchmark): starts a virtual display with a window manager
# and a private PulseAudio server with a null sink "bell", each stopped again by its own
# process id. Sets DISPLAY, PULSE_SERVER, XDG_RUNTIME_DIR, MORVANDO_SCRATCH.

services_start() {
    MORVANDO_SCRATCH=$(mktemp -d /tmp/morvando-test.XXXXXX)
    export MORVANDO_SCRATCH
    export XDG_RUNTIME_DIR="$MORVANDO_SCRATCH/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" "$MORVANDO_SCRATCH/home"
    chmod 700 "$XDG_RUNTIME_DIR"
    SERVICE_PIDS=()

    local n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$MORVANDO_SCRATCH/xvfb.log" 2>&1 &
    SERVICE_PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; return 1; }
    openbox --sm-disable >"$MORVANDO_SCRATCH/openbox.log" 2>&1 &
    SERVICE_PIDS+=($!)

    pulse_start || return 1
}

pulse_start() {
    export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
    export PULSE_COOKIE="$MORVANDO_SCRATCH/pulse-cookie"
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    HOME="$MORVANDO_SCRATCH/home" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
        --use-pid-file=no --disable-shm=yes \
        --load="module-null-sink sink_name=bell rate=44100" \
        --load="module-native-protocol-unix auth-anonymous=1" \
        >>"$MORVANDO_SCRATCH/pulse.log" 2>&1 &
    PULSE_PID=$!
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start"; return 1; }
    pactl set-default-sink bell >/dev/null
    # Keeps the null sink rendering in small blocks (an idle one renders 2-second blocks).
    parec -d bell.monitor --latency-msec=10 --raw >/dev/null 2>&1 &
    RECORDER_PID=$!
    sleep 2
    export PULSE_PID
}

pulse_stop() {
    # Stopping is best effort: a daemon that is already gone is no error.
    set +e
    [ -n "${RECORDER_PID:-}" ] && kill "$RECORDER_PID" 2>/dev/null
    [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null
    [ -n "${PULSE_PID:-}" ] && wait "$PULSE_PID" 2>/dev/null
    RECORDER_PID=""
    PULSE_PID=""
    return 0
}

services_stop() {
    local status=$?
    pulse_stop
    local p
    for p in "${SERVICE_PIDS[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${SERVICE_PIDS[@]}"; do wait "$p" 2>/dev/null; done
    SERVICE_PIDS=()
    [ -n "${MORVANDO_SCRATCH:-}" ] && rm -rf "$MORVANDO_SCRATCH"
    # As an EXIT trap it keeps the status the script was ending with.
    return $status
}
