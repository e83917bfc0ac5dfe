#!/usr/bin/env bash
# The school morning heard in another room: the speakers of the hall hang on a second sound
# server, and the default output of the server the program uses is a tunnel to the hall's sink,
# made with the sound server's own network transport. The program knows nothing of it: its
# streams name no output, so every bell goes to the default output and is heard on the hall's
# sink. Runs schoolday.sh with the recording taken on the hall's server, on PulseAudio and on
# PipeWire's pulse server alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

command -v pactl >/dev/null && pactl info >/dev/null 2>&1 || { echo "SKIP: no sound server"; exit 77; }
command -v pulseaudio >/dev/null || { echo "SKIP: pulseaudio is not installed"; exit 77; }

HALL=$(mktemp -d /tmp/morvando-hall.XXXXXX)
mkdir -p "$HALL/runtime" "$HALL/home"
chmod 700 "$HALL/runtime"
HALL_SERVER="unix:$HALL/runtime/pulse/native"
HALL_PID=""
HALL_RECORDER_PID=""
MODULE=""

cleanup() {
    local status=$?
    set +e
    [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null
    pactl set-default-sink bell 2>/dev/null
    [ -n "$HALL_RECORDER_PID" ] && kill "$HALL_RECORDER_PID" 2>/dev/null
    [ -n "$HALL_PID" ] && kill "$HALL_PID" 2>/dev/null && wait "$HALL_PID" 2>/dev/null
    rm -rf "$HALL"
    exit $status
}
trap cleanup EXIT

# A command run as a client of the hall's server. An array, not a function: a function run in
# the background is a subshell, and its process id would not be the daemon's.
hall=(env XDG_RUNTIME_DIR="$HALL/runtime" PULSE_RUNTIME_PATH="$HALL/runtime/pulse"
    PULSE_COOKIE="$HALL/cookie" PULSE_SERVER="$HALL_SERVER" HOME="$HALL/home")

"${hall[@]}" pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes \
    --load="module-null-sink sink_name=hall rate=44100" \
    --load="module-native-protocol-unix auth-anonymous=1" >"$HALL/pulse.log" 2>&1 &
HALL_PID=$!
for _ in $(seq 100); do "${hall[@]}" pactl info >/dev/null 2>&1 && break; sleep 0.1; done
"${hall[@]}" pactl info >/dev/null 2>&1 || { cat "$HALL/pulse.log"; echo "FAIL: the hall's server did not start"; exit 1; }
# Keeps the hall's null sink rendering in small blocks (an idle one renders 2-second blocks).
"${hall[@]}" parec -d hall.monitor --latency-msec=10 --raw >/dev/null 2>&1 &
HALL_RECORDER_PID=$!

# The default source first: otherwise the new default sink's monitor becomes the default source
# and the server moves the recorders there.
pactl set-default-source bell.monitor
# PulseAudio's current tunnel is "module-tunnel-sink-new"; PipeWire's pulse server serves the
# same as "module-tunnel-sink".
for module in module-tunnel-sink-new module-tunnel-sink; do
    MODULE=$(pactl load-module "$module" server="$HALL_SERVER" sink=hall sink_name=tohall 2>/dev/null) &&
        break
done
[ -n "$MODULE" ] || { echo "FAIL: the sound server has no tunnel module"; exit 1; }
tunnel_up() { pactl list short sinks | grep -q '[[:space:]]tohall[[:space:]]'; }
for _ in $(seq 100); do tunnel_up && break; sleep 0.1; done
tunnel_up || { pactl list short sinks; echo "FAIL: the tunnel to the hall did not appear"; exit 1; }
pactl set-default-sink tohall
# The hall's stream of the tunnel, once it is there, is what the bells will be heard through.
hall_stream() { "${hall[@]}" pactl list short sink-inputs | grep -q .; }
for _ in $(seq 100); do hall_stream && break; sleep 0.1; done
sleep 2 # the idle sink's large blocks give way to the recorder's small ones
echo "default output: $(pactl get-default-sink), tunnel to sink hall of $HALL_SERVER"

# A bell readied ahead is placed by the latency the tunnel reports, so its error in the hall is
# how far that report is off, and the program's own part of it is what is left once the report's
# error is taken away. schoolday.sh measures that error beside the bells, as the program meets it:
# a plain player clicks through the tunnel a quarter of a second before every second, placed by
# the same reports, and its clicks are dated in the hall too (REC_PROBE).
# PulseAudio's tunnel reports its latency within a few ms. PipeWire 0.3's overstates it, by an
# amount that changes from one tunnel to the next (the benchmark's tunnel part and
# docs/rooms-and-buildings.md give the figures); PipeWire 1.4's leaves the tunnel's own latency
# out. Judged against its second moved by that error, a bell must be heard within 20 ms of it, as
# on a local output; on PipeWire it may still come up to 200 ms early. TUNNEL_EARLY and
# TUNNEL_TOLERANCE (late) set other bounds. The network transport may leave a short gap inside a
# sound on a busy machine: a sound ends after 0.1 s of silence here.
if pactl info | grep -q 'Server Name: .*PipeWire'; then
    early=0.200
else
    early=0.020
fi
REC_SERVER="$HALL_SERVER" REC_SINK=hall REC_PROBE="$PULSE_SERVER tohall" \
    BELL_LATE=${TUNNEL_TOLERANCE:-0.020} BELL_EARLY=${TUNNEL_EARLY:-$early} BELL_MAX_LEN=0.6 \
    SOUND_GAP=0.1 bash "$here/schoolday.sh"
