# Sourced by scripts/test (and the benchmark): starts a virtual display with a window manager
# and a private PulseAudio server with a null sink "bell", each stopped again by its own process
# id. Sets DISPLAY, PULSE_SERVER, XDG_RUNTIME_DIR, MORVANDO_SCRATCH, and DBUS_SESSION_BUS_ADDRESS
# to a bus that is not there.
# pipewire_start (below) puts a private PipeWire session in front of it for the clients started
# afterwards, until pipewire_stop.

services_start() {
    MORVANDO_SCRATCH=$(mktemp -d /tmp/morvando-test.XXXXXX)
    export MORVANDO_SCRATCH
    export XDG_RUNTIME_DIR="$MORVANDO_SCRATCH/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" "$MORVANDO_SCRATCH/home"
    chmod 700 "$XDG_RUNTIME_DIR"
    SERVICE_PIDS=()

    # Xvfb picks a free display number itself and writes it once it listens, so that two runs
    # started at the same moment never share a display.
    local displayfile="$MORVANDO_SCRATCH/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" \
        >"$MORVANDO_SCRATCH/xvfb.log" 2>&1 &
    SERVICE_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
    [ -s "$displayfile" ] || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$(head -n1 "$displayfile")"
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; return 1; }
    openbox --sm-disable >"$MORVANDO_SCRATCH/openbox.log" 2>&1 &
    SERVICE_PIDS+=($!)

    # No test reaches the machine's session bus, and none is started on demand: the program
    # asks the session bus's services to keep the machine awake, and a sound server refuses to
    # start where another one holds its name on the same bus. A test that needs a bus starts
    # its own (tests/support/session-bus.conf).
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$MORVANDO_SCRATCH/no-session-bus"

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
    recorder_wait "$RECORDER_PID" || return 1
    export PULSE_PID
}

# Waits up to 10 s until the recorder with process id $1 records from the sink's monitor and the
# sink "bell" renders in small blocks: PulseAudio's null sink finishes the 2-second block it was
# rendering first, and until then says so in its latency. (PipeWire says 0 there, and its sink
# follows the recorder at once.)
recorder_wait() {
    local pid=$1 _
    for _ in $(seq 200); do
        _recorder_recording "$pid" && _sink_in_small_blocks && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "the recorder on bell.monitor did not start, or the sink still renders large blocks:"
    LC_ALL=C pactl list sinks 2>&1 | grep -E '^\s*(Name|State|Latency):'
    return 1
}
_recorder_recording() {
    pactl list source-outputs 2>/dev/null | grep -q "application.process.id = \"$1\""
}
# "Latency: N usec, configured M usec" of the sink "bell", both under 50 ms.
_sink_in_small_blocks() {
    LC_ALL=C pactl list sinks 2>/dev/null | awk '
        /^[ \t]*Name: / { bell = ($2 == "bell") }
        bell && /^[ \t]*Latency: / { small = ($2 < 50000 && $5 < 50000) }
        END { exit !small }'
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

# A private PipeWire session serving the PulseAudio protocol: a session bus, pipewire with the
# null sink "bell" in its own configuration (so the sink outlives pipewire-pulse), wireplumber
# and pipewire-pulse, each with a private runtime, home, configuration and state folder. The
# process ids are kept in files under PIPEWIRE_SCRATCH, so that another process (a test that
# kills a daemon) can use the functions below too. Clients find it through PULSE_SERVER.
pipewire_start() {
    PIPEWIRE_SCRATCH=$(mktemp -d /tmp/morvando-pipewire.XXXXXX)
    export PIPEWIRE_SCRATCH
    local d=$PIPEWIRE_SCRATCH
    mkdir -p "$d/runtime" "$d/home" "$d/config/pipewire/pipewire.conf.d" "$d/state"
    chmod 700 "$d/runtime"
    cat >"$d/config/pipewire/pipewire.conf.d/bell.conf" <<'CONF'
context.objects = [
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = bell
          node.description = bell
          media.class = Audio/Sink
          audio.position = [ FL FR ]
          monitor.channel-volumes = true
      }
    }
]
CONF
    # What the clients had before, given back by pipewire_stop.
    PIPEWIRE_SAVED_ENV=$(declare -p PULSE_SERVER PULSE_RUNTIME_PATH XDG_RUNTIME_DIR 2>/dev/null |
        sed 's/^declare /declare -g /' || true)
    export PULSE_SERVER="unix:$d/runtime/pulse/native"
    export PULSE_RUNTIME_PATH="$d/runtime/pulse"
    export PIPEWIRE_RUNTIME_DIR="$d/runtime"
    export XDG_RUNTIME_DIR="$d/runtime"

    env -u PULSE_SERVER -u PULSE_COOKIE HOME="$d/home" \
        dbus-daemon --session --address="unix:path=$d/runtime/bus" --nofork --nopidfile \
        >>"$d/dbus.log" 2>&1 &
    echo $! >"$d/dbus.pid"
    disown
    local _
    for _ in $(seq 100); do [ -S "$d/runtime/bus" ] && break; sleep 0.05; done
    [ -S "$d/runtime/bus" ] || { echo "dbus-daemon did not start"; return 1; }
    pipewire_start_daemon && pipewire_start_pulse
}

# Runs a daemon of the session in the background with the session's environment; "NAME ARGS".
_pipewire_spawn() {
    local d=$PIPEWIRE_SCRATCH name=$1
    shift
    env -u PULSE_SERVER -u PULSE_COOKIE -u DISPLAY -u WAYLAND_DISPLAY \
        HOME="$d/home" XDG_RUNTIME_DIR="$d/runtime" PULSE_RUNTIME_PATH="$d/runtime/pulse" \
        XDG_CONFIG_HOME="$d/config" XDG_STATE_HOME="$d/state" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$d/runtime/bus" "$@" >>"$d/$name.log" 2>&1 &
    echo $! >"$d/$name.pid"
    disown # ended through its pid file, without the shell's notice of a killed job
}

# Waits up to 10 s for a command to succeed.
_pipewire_until() {
    local _
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}
_pipewire_sink_linked() { pw-cli ls Port 2>/dev/null | grep -q monitor_FL; }
_pipewire_pulse_ready() { pactl info 2>/dev/null | grep -q 'on PipeWire'; }

# pipewire and wireplumber (wireplumber restarted alone never links the sink again).
pipewire_start_daemon() {
    _pipewire_spawn pipewire pipewire
    _pipewire_until pw-cli info 0 || { echo "pipewire did not start"; return 1; }
    _pipewire_spawn wireplumber wireplumber
    _pipewire_until _pipewire_sink_linked || { echo "wireplumber did not set up the sink"; return 1; }
}

# pipewire-pulse, then the recorder on the sink's monitor that keeps the sink rendering and
# the sink the default.
pipewire_start_pulse() {
    _pipewire_spawn pipewire-pulse pipewire-pulse
    _pipewire_until _pipewire_pulse_ready || { echo "pipewire-pulse did not start"; return 1; }
    _pipewire_start_recorder
}
_pipewire_start_recorder() {
    pactl set-default-sink bell >/dev/null
    # 25 ms, as a desktop's own period is about 21: a client's latency sets the period of the
    # whole graph, and one of a few milliseconds makes a busy machine lose cycles, and with them
    # the sink's time.
    parec -d bell.monitor --latency-msec=25 --raw >/dev/null 2>&1 &
    local pid=$!
    echo "$pid" >"$PIPEWIRE_SCRATCH/recorder.pid"
    disown
    recorder_wait "$pid"
}

# The session manager moves the session's recorder on bell.monitor to a new default sink's
# monitor, even though it was started with -d, and keeps that output awake: pinned to "bell",
# the recorder leaves a test's other outputs free to sleep (pipewire_pin_recorder), until
# pipewire_unpin_recorder.
_pipewire_recorder_node() {
    local pid
    pid=$(cat "$PIPEWIRE_SCRATCH/recorder.pid")
    pactl list source-outputs | awk -v pid="$pid" '/^Source Output #/ { mine = 0 }
        index($0, "application.process.id = \"" pid "\"") { mine = 1 }
        mine && /object.id = / { gsub(/"/, "", $3); print $3; exit }'
}
pipewire_pin_recorder() {
    local node serial
    node=$(_pipewire_recorder_node)
    serial=$(pactl list sinks | awk '/^[ \t]*Name: / { bell = ($2 == "bell") }
        bell && /object.serial = / { gsub(/"/, "", $3); print $3; exit }')
    [ -n "$node" ] && [ -n "$serial" ] || { echo "no recorder on bell.monitor to pin" >&2; return 1; }
    pw-metadata -n default "$node" target.object "$serial" >/dev/null
}
pipewire_unpin_recorder() {
    local node
    node=$(_pipewire_recorder_node)
    [ -z "$node" ] || pw-metadata -n default -d "$node" target.object >/dev/null
}

# Whether the daemon NAME of the session runs (a zombie does not count).
pipewire_running() {
    local pid
    pid=$(cat "$PIPEWIRE_SCRATCH/$1.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && [ -e "/proc/$pid" ] && ! grep -q '^[^)]*) Z' "/proc/$pid/stat" 2>/dev/null
}

# Ends daemons of the session by their own process ids and waits until they are gone;
# "SIGNAL NAME...". One already gone is no error; one that outlives 5 s gets SIGKILL.
pipewire_kill() {
    local signal=$1 name pid _
    shift
    for name in "$@"; do
        pid=$(cat "$PIPEWIRE_SCRATCH/$name.pid" 2>/dev/null) || continue
        kill "-$signal" "$pid" 2>/dev/null || true
    done
    for name in "$@"; do
        pid=$(cat "$PIPEWIRE_SCRATCH/$name.pid" 2>/dev/null) || continue
        for _ in $(seq 100); do pipewire_running "$name" || break; sleep 0.05; done
        pipewire_running "$name" && kill -KILL "$pid" 2>/dev/null
        rm -f "$PIPEWIRE_SCRATCH/$name.pid"
    done
    return 0
}

# A crash of pipewire-pulse, or of pipewire with its session manager (pipewire-pulse then
# refuses clients until pipewire is back, and reconnects by itself).
pipewire_kill_pulse() { pipewire_kill KILL recorder pipewire-pulse; }
pipewire_kill_daemon() { pipewire_kill KILL recorder wireplumber pipewire; }

# Starts again whatever of the session is not running, and returns once clients are served.
pipewire_restart() {
    if ! pipewire_running pipewire || ! pipewire_running wireplumber; then
        pipewire_kill KILL wireplumber pipewire
        pipewire_start_daemon || return 1
    fi
    if ! pipewire_running pipewire-pulse; then
        pipewire_start_pulse
    elif ! pipewire_running recorder; then
        _pipewire_until _pipewire_pulse_ready || { echo "pipewire-pulse did not come back"; return 1; }
        _pipewire_start_recorder
    fi
}

pipewire_stop() {
    [ -n "${PIPEWIRE_SCRATCH:-}" ] || return 0
    pipewire_kill TERM recorder pipewire-pulse wireplumber pipewire dbus
    rm -rf "$PIPEWIRE_SCRATCH"
    unset PIPEWIRE_SCRATCH PIPEWIRE_RUNTIME_DIR PULSE_SERVER PULSE_RUNTIME_PATH XDG_RUNTIME_DIR
    eval "$PIPEWIRE_SAVED_ENV"
    return 0
}
