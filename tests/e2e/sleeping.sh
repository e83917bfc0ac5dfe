#!/usr/bin/env bash
# A bell on an output that sleeps between bells, through the real program: the default output is
# a null sink "sleepy" that the server suspends after 1 s idle (PulseAudio's
# module-suspend-on-idle, PipeWire's session.suspend-timeout-seconds on the node), as desktops
# suspend theirs after a few. The wall clock is faked to start before 08:00:00. The operator
# chooses the sound while the output is held suspended (pactl suspend-sink) and let go 2.5 s
# later, as an output that is slow to start would be: the preview plays once it starts, with no
# error box. After "Boshlash" the output sleeps again, is woken by the program at least 3 s
# before 08:00:00, and the bell of 08:00:00 is logged "rung" and heard on its second, dated
# against clicks on the same sink by a recording started only once the output is awake (a
# recorded monitor keeps its sink awake). Afterwards the output sleeps again.
. "$(dirname "$0")/lib.sh"
need_display
need_sound_server

FAKE_CLOCK_LIB=$(dirname "$MORVANDO_BIN")/libmorvando_fake_wall_clock.so
BELL_DATES=$(dirname "$MORVANDO_BIN")/morvando_bell_dates
FAKE_START=$((7 * 3600 + 59 * 60 + 30)) # 07:59:30
BELL=28800                              # 08:00:00
[ -r "$FAKE_CLOCK_LIB" ] || fail "the fake wall clock not found at $FAKE_CLOCK_LIB"
[ -x "$BELL_DATES" ] || fail "morvando_bell_dates not found beside the program"

cd "$E2E_TMP"
sox -n -r 44100 -c 1 -b 16 bell.wav synth 0.3 sine 1000 vol 0.5

# The new output, the default; the default source is set first, or a new output's monitor may
# become it and the server moves the session's recorder of "bell" over.
SUSPEND_MODULE=""
SLEEPY_MODULE=""
STATES_PID=""
DATES_PID=""
stop_pid() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null
        wait "$1" 2>/dev/null
    fi
    return 0
}
# Keeps the test's status: a step of the clean-up that fails does not change it.
sleeping_cleanup() {
    local status=$?
    set +e
    stop_pid "$STATES_PID"
    stop_pid "$DATES_PID"
    [ -n "${MORVANDO_SOUND_SERVER_CONTROL:-}" ] && "$MORVANDO_SOUND_SERVER_CONTROL" unpin-recorder
    pactl set-default-sink bell >/dev/null 2>&1
    [ -n "$SLEEPY_MODULE" ] && pactl unload-module "$SLEEPY_MODULE" >/dev/null 2>&1
    [ -n "$SUSPEND_MODULE" ] && pactl unload-module "$SUSPEND_MODULE" >/dev/null 2>&1
    e2e_cleanup
    exit "$status"
}
trap sleeping_cleanup EXIT
pactl set-default-source bell.monitor
# PipeWire's session manager moves the recorder that keeps "bell" awake to the new default
# sink's monitor all the same, unless it is pinned to "bell".
[ -n "${MORVANDO_SOUND_SERVER_CONTROL:-}" ] && "$MORVANDO_SOUND_SERVER_CONTROL" pin-recorder
if ! pactl info | grep -q PipeWire; then
    SUSPEND_MODULE=$(pactl load-module module-suspend-on-idle timeout=1)
fi
SLEEPY_MODULE=$(pactl load-module module-null-sink sink_name=sleepy rate=44100 \
    sink_properties=session.suspend-timeout-seconds=1)
pactl set-default-sink sleepy

# The sink's state every 50 ms: "EPOCH STATE".
sink_state() { pactl list short sinks | awk '$2 == "sleepy" { print $NF }'; }
(while :; do echo "$EPOCHREALTIME $(sink_state)"; sleep 0.05; done) >states.txt 2>/dev/null &
STATES_PID=$!
asleep() { [ "$(tail -n 1 states.txt | cut -d' ' -f2)" = SUSPENDED ]; }
awake() { [ "$(tail -n 1 states.txt | cut -d' ' -f2)" = RUNNING ]; }

today=$(date -d "today 00:00:00" +%s)
now=${EPOCHREALTIME%.*}
OFFSET=$((today + FAKE_START - now))
fake_now() { awk -v t="$EPOCHREALTIME" -v o="$OFFSET" -v d="$today" 'BEGIN{printf "%.3f", t + o - d}'; }
sleep_until_fake() {
    sleep "$(awk -v s="$1" -v n="$(fake_now)" 'BEGIN{w = s - n; printf "%.3f", (w > 0 ? w : 0)}')"
}
asan=$(ldd "$MORVANDO_BIN" | awk '/libasan/{print $3}')
start_app LD_PRELOAD="${asan:+$asan:}$FAKE_CLOCK_LIB" MORVANDO_FAKE_CLOCK="$OFFSET"

# The preview on an output that starts it only 2.5 s after it was asked to.
open_settings
wait_for 10 asleep || fail "the output did not go to sleep"
pactl suspend-sink sleepy 1
double_click_at "$settings" 400 224 # bell.wav, the first file of the list
sleep 2.5
pactl suspend-sink sleepy 0
sleep 1.5 # a fixed time: an error box would be up by now
error_box_active && fail "an error box after the preview on an output slow to start"
grep -q "does not play" "$APP_LOG" && fail "the preview was taken for an output that does not play"
close_settings
click_at "$main" 88 162 # "Boshlash"
started=$(fake_now)
awk -v s="$started" -v b="$BELL" 'BEGIN{exit !(s < b - 8)}' ||
    fail "the set-up took too long: Start pressed at fake second $started"

# Asleep again before the bell; recorded only from its wake on.
wait_for 5 asleep || fail "the output did not go to sleep after the preview"
slept=$EPOCHREALTIME
wait_for 30 awake || fail "the output was not woken for the bell"
"$BELL_DATES" sleepy >dates.txt 2>dates.log &
DATES_PID=$!
sleep_until_fake $((BELL + 1)).6
stop_pid "$DATES_PID"
DATES_PID=""
wait_for 4 asleep || fail "the output was kept awake after the bell"
# On the real clock: when it woke, and when the bell ended.
woke=$(awk -v s="$slept" '$1 > s && $2 == "RUNNING" { print $1; exit }' states.txt)
ended=$(awk -v b="$BELL" -v o="$OFFSET" -v d="$today" 'BEGIN{printf "%.3f", b + 0.3 - o + d}')
ahead=$(awk -v w="$woke" -v e="$ended" 'BEGIN{printf "%.2f", e - 0.3 - w}')
echo "the output woke $ahead s before the bell"
awk -v a="$ahead" 'BEGIN{exit !(a >= 3)}' || fail "the output was woken less than 3 s before the bell"
awk -v w="$woke" -v e="$ended" '$1 >= w && $1 <= e && $2 != "RUNNING" { bad = 1 } END { exit bad }' \
    states.txt || fail "the output did not run from its wake to the bell's end"

grep -E "entry 1 \(08:00:00\)" "$APP_LOG" || true
grep -qE "entry 1 \(08:00:00\) rung" "$APP_LOG" || fail "the bell of 08:00:00 was not logged rung"
cat dates.log
report=$(awk -v o="$OFFSET" -v d="$today" -v b="$BELL" '
    $1 == "sound" {
        at = $2 + o - d
        if ($4 <= 0.045 && at - int(at) >= 0.45) next # a click the dating could not place
        ++n
        if ($3 ~ /nan/) { print "no click beside it dates it"; bad = 1; next }
        error = $3 + o - d - b
        printf "heard %+.1f ms after its second, %.3f s long\n", error * 1000, $4
        if (error < -0.02 || error > 0.02 || $4 < 0.25 || $4 > 0.36) bad = 1
    }
    END { if (n != 1) { printf "%d sounds heard, one expected\n", n; bad = 1 }; print bad ? "BAD" : "OK" }' dates.txt)
echo "$report"
[ "$(echo "$report" | tail -n 1)" = OK ] || fail "the bell as heard"

click_at "$main" 88 210 # "Chiqish"
wait_exit 100
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
echo "1 passed, 0 failed"
