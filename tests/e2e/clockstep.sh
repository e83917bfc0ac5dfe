#!/usr/bin/env bash
# The wall clock set while a bell is readied, on the real program heard on the "bell" sink: the
# program's clock is faked through a file the test rewrites while it runs. The operator chooses
# the sound and presses "Boshlash"; then, each time in the last half second before a bell:
#   at 07:59:59.5 the clock goes forward 21 s: the bell of 08:00:00 is passed over;
#   the clock is set to 08:44:55: the bell of 08:45:00 rings on its second;
#   the clock is set to 08:49:56;
#   at 08:49:59.5 the clock goes back an hour: nothing sounds at the step;
#   the clock is set to 08:49:57: the bell of 08:50:00 rings on its second, once.
# Nothing may sound at a step, and the bell log must say each thing once: the passed-over bell
# "not rung, the clock jumped over it", the step back, and "rung" for each bell heard (going
# forward again to 08:49:56 passes the bells of 08:00:00 and 08:45:00 once more).
. "$(dirname "$0")/lib.sh"
need_display
need_sound_server

FAKE_CLOCK_LIB=$(dirname "$MORVANDO_BIN")/libmorvando_fake_wall_clock.so
BELL_EARLY=${BELL_EARLY:-0.020}
BELL_LATE=${BELL_LATE:-0.020}
RATE=44100
BELL_DATES=$(dirname "$MORVANDO_BIN")/morvando_bell_dates
[ -r "$FAKE_CLOCK_LIB" ] || fail "the fake wall clock not found at $FAKE_CLOCK_LIB"
[ -x "$BELL_DATES" ] || fail "morvando_bell_dates not found beside the program"

cd "$E2E_TMP"
sox -n -r "$RATE" -c 1 -b 16 bell.wav synth 0.3 sine 1000 vol 0.5

# The sink's monitor recorded and clicks played between the bells from now to the end; each
# sound is dated on the real clock from the clicks beside it (morvando_bell_dates).
"$BELL_DATES" bell 0.05 >dates.txt 2>dates.log &
DATES_PID=$!
stop_recording() {
    [ -n "$DATES_PID" ] && kill "$DATES_PID" 2>/dev/null && { wait "$DATES_PID" 2>/dev/null || true; }
    DATES_PID=""
}
trap 'stop_recording; e2e_cleanup' EXIT
wait_for 10 grep -qx ready dates.txt || fail "the sink could not be recorded or clicked: $(cat dates.log)"

# The fake clock is the real one shifted by whole seconds, so that its seconds turn with the real
# ones. Each shift is written to a new file renamed over the one the program reads, and noted in
# "shifts" as "REAL-TIME SHIFT FAKE-TIME-BEFORE-IN-MICROSECONDS". The waits and steps are shell
# arithmetic on the real clock, with no program started between a wait's end and its step.
today=$(date -d "today 00:00:00" +%s)
OFFSET=0
read_fake() { # FAKE_US: the fake time of day now, in microseconds
    local t=${EPOCHREALTIME/[.,]/}
    FAKE_US=$((t + (OFFSET - today) * 1000000))
}
set_fake() { # the fake second of the day to move to, from the real now (whole seconds apart)
    local now=${EPOCHREALTIME%[.,]*}
    read_fake
    OFFSET=$((today + $1 - now))
    printf '%+ds\n' "$OFFSET" >shift.new
    mv shift.new shift
    echo "$EPOCHREALTIME $OFFSET $FAKE_US" >>shifts
}
fake_now() { read_fake; printf '%d.%03d' $((FAKE_US / 1000000)) $((FAKE_US / 1000 % 1000)); }
sleep_until_fake() { # a fake time of day in milliseconds
    local wait
    read_fake
    wait=$(($1 * 1000 - FAKE_US))
    if [ "$wait" -gt 0 ]; then
        printf -v wait '%d.%06d' $((wait / 1000000)) $((wait % 1000000))
        sleep "$wait"
    fi
}
set_fake $((7 * 3600 + 59 * 60 + 35)) # 07:59:35: time for the set-up

asan=$(ldd "$MORVANDO_BIN" | awk '/libasan/{print $3}')
start_app LD_PRELOAD="${asan:+$asan:}$FAKE_CLOCK_LIB" MORVANDO_FAKE_CLOCK_FILE="$E2E_TMP/shift" \
    QT_LOGGING_RULES="morvando.sound.debug=false"

open_settings
double_click_at "$settings" 400 224 # bell.wav: chosen, its preview plays
close_settings
click_at "$main" 88 162 # "Boshlash"
started=$(fake_now)
awk -v s="$started" 'BEGIN{exit !(s < 28800 - 3)}' || fail "the set-up took too long: $started"

sleep_until_fake 28799500
set_fake 28820 # forward 21 s, the bell of 08:00:00 readied
sleep 1.5
set_fake $((8 * 3600 + 44 * 60 + 55))
sleep_until_fake $(((8 * 3600 + 45 * 60 + 2) * 1000))
set_fake $((8 * 3600 + 49 * 60 + 56))
sleep_until_fake $(((8 * 3600 + 49 * 60 + 59) * 1000 + 500))
set_fake $((7 * 3600 + 49 * 60 + 59)) # back an hour, the bell of 08:50:00 readied
sleep 1.5
set_fake $((8 * 3600 + 49 * 60 + 57))
sleep_until_fake $(((8 * 3600 + 50 * 60 + 2) * 1000))

click_at "$main" 88 210 # "Chiqish"
wait_exit 100
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS: $(cat "$E2E_TMP/app.log")"
stop_recording

# Each step meant for a bell's last half second came in it: a step the machine held up past its
# bell tests nothing, and the failure says that it was the test that was late.
held=$(awk 'NR == 2 { bell = 28800 } NR == 5 { bell = 31800 }
    NR == 2 || NR == 5 {
        before = $3 / 1e6
        if (before < bell - 0.6 || before > bell - 0.1)
            printf "the step meant for %d.5 came at fake %.3f; ", bell - 1, before
    }' shifts)
[ -z "$held" ] || fail "the test itself was held up: $held the program was not tested"

echo "the bell log:"
grep -E "morvando\.(bell|clock|sound):" app.log || true
# The bell lines in order: the bell passed over by the step forward, the next one heard, the two
# a return from the hour back passes over again, and the bell after the step back heard once.
bells=$(grep -oE 'morvando\.bell: .*' app.log | sed -E 's/(Play|heard) [-+][0-9.]+ ms/\1 T ms/g')
expected="morvando.bell: entry 1 (08:00:00) not rung, the clock jumped over it
morvando.bell: entry 2 (08:45:00) rung, Play T ms, heard T ms
morvando.bell: entry 1 (08:00:00) not rung, the clock jumped over it
morvando.bell: entry 2 (08:45:00) not rung, the clock jumped over it
morvando.bell: entry 3 (08:50:00) rung, Play T ms, heard T ms"
[ "$bells" = "$expected" ] || fail "the bell lines are not as expected"
[ "$(grep -cE 'morvando\.clock: back from 08:49:59 to 07:50:00 \(3599 s\)$' app.log)" = 1 ] ||
    fail "the bell log does not say once that the clock went back"

# The sounds heard, "ARRIVED HEARD SECONDS" on the real clock, the clicks left out; each dated
# on the fake clock in force when it was heard.
cat dates.log
sounds=$(awk '$1 == "sound" {print $2, $3, $4}' dates.txt)
report=$(awk -v d="$today" -v started="$started" -v early="$BELL_EARLY" -v late="$BELL_LATE" \
    -v sounds="$sounds" -v shifts="$(cat shifts)" '
    function fake(t,   k, o) {
        for (k = 1; k <= nsh; ++k) if (shift_at[k] <= t) o = shift_by[k]
        return t + o - d
    }
    BEGIN {
        nsh = split(shifts, line, "\n")
        for (k = 1; k <= nsh; ++k) { split(line[k], f, " "); shift_at[k] = f[1]; shift_by[k] = f[2] }
        bell[1] = 8 * 3600 + 45 * 60; bell[2] = 8 * 3600 + 50 * 60
        ns = split(sounds, s, "\n")
        ok = 1
        for (k = 1; k <= ns; ++k) {
            if (s[k] == "") continue
            split(s[k], se, " ")
            at = fake(se[1])
            # A click the dating could not place is no bell: as short as a click.
            if (se[3] <= 0.045) continue
            if (at < started) continue # the preview
            matched = 0
            for (b = 1; b <= 2; ++b)
                if (at >= bell[b] - 0.5 && at < bell[b] + 0.9) {
                    matched = 1; ++heard[b]
                    if (se[2] ~ /nan/) { ok = 0; printf "bell %d: no click beside it dates it\n", b; continue }
                    error = fake(se[2]) - bell[b]
                    printf "bell at %d: heard %+.1f ms after its second\n", bell[b], error * 1000
                    if (error < -early || error > late) {
                        ok = 0; printf "  not within -%.0f / +%.0f ms\n", early * 1000, late * 1000
                    }
                }
            if (!matched) { ok = 0; printf "a sound at fake second %.3f\n", at }
        }
        for (b = 1; b <= 2; ++b)
            if (heard[b] != 1) { ok = 0; printf "bell %d heard %d times\n", b, heard[b] }
        print ok ? "OK" : "BAD"
    }')
echo "$report"
[ "$(echo "$report" | tail -n 1)" = OK ] || fail "the bells as heard"
echo "1 passed, 0 failed"
