#!/usr/bin/env bash
# A school morning on the real program, heard on the sound server's "bell" sink: the wall clock
# is faked to start just before 08:00:00 and the operator types entry 2 = 08:00:15 and entries
# 3 and 4 = 08:00:30 (a start and an end at one second), double-clicks a WAV file, presses
# "Boshlash" and then Enter and Space. The bells of 08:00:00, 08:00:15 and 08:00:30 must each
# sound once, their first sample heard from BELL_EARLY seconds before to BELL_LATE after the turn
# of their second, nothing else but the preview may sound, and the status must follow the bells; "Chiqish" then ends the program with
# status 0. A stand-in desktop portal on a session bus of the test's own must have been asked
# once to hold off suspend, after Start and not before, and told to let go at the end.
# The bells are heard on REC_SINK of REC_SERVER (default: "bell" of the server the program uses);
# tunnel.sh points them at another server's sink. When each was heard is read off the recording
# of that sink's monitor against clicks played on the same sink at known times between the bells
# (morvando_bell_dates), not from when the recorder got it nor from the server's reports.
# With REC_PROBE ("SERVER SINK", tunnel.sh: the program's server and the tunnel to REC_SINK), a
# plain player clicks on that sink a quarter of a second before every second, placed by that
# server's reports as a bell is. How much later than those reports its clicks are heard on
# REC_SINK is the error of the reports; each bell is judged against its second moved by the
# median of that error over the clicks within 1.5 s of it.
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
need_display
need_sound_server

FAKE_CLOCK_LIB=$(dirname "$MORVANDO_BIN")/libmorvando_fake_wall_clock.so
BELL_EARLY=${BELL_EARLY:-0.020}
BELL_LATE=${BELL_LATE:-0.020}
# A bell sounds once, whole: 0.3 s long, give or take. A sound ends after SOUND_GAP seconds of
# silence; a network transport may leave short gaps inside a sound and needs a longer one.
BELL_MAX_LEN=${BELL_MAX_LEN:-0.36}
SOUND_GAP=${SOUND_GAP:-0.05}
RATE=44100
BELL_DATES=$(dirname "$MORVANDO_BIN")/morvando_bell_dates
FAKE_START=$((7 * 3600 + 59 * 60 + 20)) # 07:59:20: time for a slow machine to do the set-up
BELLS=(28800 28815 28830)                # 08:00:00, 08:00:15, 08:00:30

[ -r "$FAKE_CLOCK_LIB" ] || fail "the fake wall clock not found at $FAKE_CLOCK_LIB"
[ -x "$BELL_DATES" ] || fail "morvando_bell_dates not found beside the program"

# The file list shows the *.wav of the program's working directory: one 0.3 s 1 kHz tone.
cd "$E2E_TMP"
sox -n -r "$RATE" -c 1 -b 16 bell.wav synth 0.3 sine 1000 vol 0.5

# The sink's monitor recorded and the clicks played from now to the end: the clicks settle over
# the seconds before the first bell.
PULSE_SERVER=${REC_SERVER:-${PULSE_SERVER:-}} "$BELL_DATES" "${REC_SINK:-bell}" "$SOUND_GAP" \
    ${REC_PROBE:-} >dates.txt 2>dates.log &
DATES_PID=$!
stop_recording() {
    [ -n "$DATES_PID" ] && kill "$DATES_PID" 2>/dev/null && { wait "$DATES_PID" 2>/dev/null || true; }
    DATES_PID=""
}
PORTAL_PID=""
BUS_PID=""
stop_portal() {
    local p
    for p in "$PORTAL_PID" "$BUS_PID"; do
        [ -n "$p" ] && kill "$p" 2>/dev/null && { wait "$p" 2>/dev/null || true; }
    done
    PORTAL_PID=""
    BUS_PID=""
}
trap 'stop_recording; stop_portal; e2e_cleanup' EXIT
wait_for 10 grep -qx ready dates.txt || fail "the sink could not be recorded or clicked: $(cat dates.log)"

# The fake clock is the real one shifted by whole seconds: its seconds turn with the real ones.
today=$(date -d "today 00:00:00" +%s)
now=${EPOCHREALTIME%.*}
OFFSET=$((today + FAKE_START - now))
# Seconds of the fake day, with a fraction: "28800.012".
fake_now() { awk -v t="$EPOCHREALTIME" -v o="$OFFSET" -v d="$today" 'BEGIN{printf "%.3f", t + o - d}'; }
# Sleeps until the fake clock reads the given second of the day (with a fraction).
sleep_until_fake() {
    local wait
    wait=$(awk -v s="$1" -v n="$(fake_now)" 'BEGIN{w = s - n; printf "%.3f", (w > 0 ? w : 0)}')
    sleep "$wait"
}

# The stand-in portal records each call it gets, on a session bus that only it and the program
# use (where the test build's stand-in is there to run).
STANDIN=$(dirname "$MORVANDO_BIN")/morvando_dbus_standin
if [ -x "$STANDIN" ] && command -v dbus-daemon >/dev/null; then
    dbus-daemon --config-file="$here/../support/session-bus.conf" --nofork --nopidfile \
        --address="unix:path=$E2E_TMP/bus" >bus.log 2>&1 &
    BUS_PID=$!
    wait_for 10 test -S "$E2E_TMP/bus" || fail "dbus-daemon did not start: $(cat bus.log)"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/bus"
    "$STANDIN" --portal >portal.log 2>&1 &
    PORTAL_PID=$!
    wait_for 10 grep -qx ready portal.log || fail "the stand-in portal did not start"
fi

# An ASan build must have its runtime first in the preload list.
asan=$(ldd "$MORVANDO_BIN" | awk '/libasan/{print $3}')
start_app LD_PRELOAD="${asan:+$asan:}$FAKE_CLOCK_LIB" MORVANDO_FAKE_CLOCK="$OFFSET"

# Red pixels of the status label (Label2) in a screenshot: "Dars" has far fewer than "Morvando".
# The count is the last line: ImageMagick 7.1.1 (Debian 13) writes a stray "list" line before it
# whenever -fx runs.
status_red() {
    local shot=$1 ox oy
    read -r ox oy < <(window_origin "$main")
    convert "$shot" -crop "157x39+$((ox + 202))+$((oy + 86))" +repage \
        -fx 'r > 0.7 && g < 0.3 && b < 0.3' -format '%[fx:round(mean * w * h)]' info: | tail -n1
}
# The status a screenshot shows, by the nearer of the two reference counts.
status_of() {
    local n
    n=$(status_red "$1")
    if [ $((n > RED_DARS ? n - RED_DARS : RED_DARS - n)) -lt \
        $((n > RED_MORVANDO ? n - RED_MORVANDO : RED_MORVANDO - n)) ]; then
        echo Dars
    else
        echo Morvando
    fi
}

# Settings: unlock, type the new times, choose the sound (its preview plays), lock.
open_settings
unlock_times
type_time 130 119 080015 # entry 2 (end of lesson 1)
type_time 59 149 080030  # entry 3 (start of lesson 2)
type_time 129 149 080030 # entry 4 (end of lesson 2)
# The program takes the clicks in order: the sound is chosen before "Ok" is handled.
double_click_at "$settings" 400 224 # bell.wav, the first file of the list
close_settings

screenshot "$E2E_TMP/before-start.png"
RED_MORVANDO=$(status_red "$E2E_TMP/before-start.png")
[ -z "$PORTAL_PID" ] || ! grep -q portal.Inhibit portal.log || fail "the portal was asked before Start"
click_at "$main" 88 162 # "Boshlash"
started=$(fake_now)
# Enter and Space pressed right after Start: no button holds the focus, the bells go on.
xdotool key Return space
sleep 0.5 # a fixed time: the program must not end, and the status shows Dars meanwhile
kill -0 "$APP_PID" 2>/dev/null || fail "Enter or Space after Boshlash ended the program"
screenshot "$E2E_TMP/started.png"
RED_DARS=$(status_red "$E2E_TMP/started.png")
echo "status red pixels: Morvando $RED_MORVANDO, Dars $RED_DARS; started at fake second $started"
[ "$RED_MORVANDO" -gt $((RED_DARS * 3 / 2)) ] || fail "the status did not change to Dars at Start"
awk -v s="$started" -v b="${BELLS[0]}" 'BEGIN{exit !(s < b - 2)}' ||
    fail "the set-up took too long: Start pressed at fake second $started"

# The status between the bells, in the middle of a second.
statuses=()
for at in 28805 28820 28834; do
    sleep_until_fake "$at.5"
    screenshot "$E2E_TMP/status-$at.png"
    statuses+=("$(status_of "$E2E_TMP/status-$at.png")")
done
[ -n "${E2E_KEEP:-}" ] && cp "$E2E_TMP"/*.png "$E2E_KEEP"/
echo "status after the bells: ${statuses[*]}"
[ "${statuses[*]}" = "Dars Morvando Morvando" ] || fail "status after the bells: ${statuses[*]}"

# "Chiqish" ends the program.
click_at "$main" 88 210
wait_exit 100
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
stop_recording
if [ -n "$PORTAL_PID" ]; then
    echo "the stand-in portal's calls:"
    cat portal.log
    inhibits=$(grep -c "^portal.Inhibit (sua{sv}) window='' flags=4 reason='School bells are due'" \
        portal.log || true)
    handle=$(sed -n 's/^portal.Inhibit .* -> //p' portal.log)
    closes=$(grep -cx "portal.Close $handle" portal.log || true)
    [ "$inhibits" = 1 ] && [ "$closes" = 1 ] || fail "the portal got $inhibits Inhibit and $closes Close"
    grep -q "morvando.desktop: the desktop portal keeps the machine awake" "$APP_LOG" ||
        fail "the bell log does not say that the portal keeps the machine awake"
    stop_portal
fi

# The sounds heard: "ARRIVED HEARD SECONDS" (see morvando_bell_dates), the clicks left out.
cat dates.log
sounds=$(awk '$1 == "sound" {print $2, $3, $4}' dates.txt)
# The plain player's clicks, each as "PLACED ERROR": the time its player's reports gave it, and
# how much later it was heard (a short sound, the nearest).
probes=""
if [ -n "${REC_PROBE:-}" ]; then
    probes=$(awk '$1 == "placed" { placed[++np] = $2 }
        $1 == "sound" && $3 !~ /nan/ && $4 <= 0.045 { heard[++nh] = $3 }
        function abs(x) { return x < 0 ? -x : x }
        END {
            for (p = 1; p <= np; ++p) {
                best = ""
                for (h = 1; h <= nh; ++h)
                    if (best == "" || abs(heard[h] - placed[p]) < abs(best)) best = heard[h] - placed[p]
                if (best != "" && abs(best) < 0.4) printf "%.4f %.4f\n", placed[p], best
            }
        }' dates.txt)
    echo "the plain player's clicks: $(grep -c . <<<"$probes") of $(grep -c '^placed' dates.txt) dated," \
        "the error of the report from $(awk 'NR == 1 || $2 < m { m = $2 } END { printf "%+.1f", m * 1000 }' <<<"$probes")" \
        "to $(awk 'NR == 1 || $2 > m { m = $2 } END { printf "%+.1f", m * 1000 }' <<<"$probes") ms"
fi
report=$(awk -v o="$OFFSET" -v d="$today" -v started="$started" -v early="$BELL_EARLY" \
    -v late="$BELL_LATE" -v maxlen="$BELL_MAX_LEN" -v bells="${BELLS[*]}" -v sounds="$sounds" \
    -v probes="$probes" '
    BEGIN {
        nb = split(bells, bell, " ")
        np = split(probes, pr, "\n")
        ns = split(sounds, s, "\n")
        ok = 1; previews = 0
        for (k = 1; k <= ns; ++k) {
            if (s[k] == "") continue
            split(s[k], se, " ")
            at = se[1] + o - d  # fake second of the day it reached the recorder
            len = se[3]
            # A click the dating could not place (its stream still settling, or the server held
            # up) is no bell: as short as a click, in the second half of a second.
            if (len <= 0.045 && at - int(at) >= 0.45) continue
            if (at < started) { ++previews; printf "preview at %.3f, %.3f s long\n", at, len; continue }
            matched = 0
            for (b = 1; b <= nb; ++b) {
                if (at >= bell[b] - 0.5 && at < bell[b] + 0.9) {
                    matched = 1; ++heard[b]
                    if (se[2] ~ /nan/) { ok = 0; printf "bell %d: no click beside it dates it\n", b; continue }
                    after = se[2] + o - d - bell[b]
                    # The error of the report there: the median of the clicks of the plain player
                    # within 1.5 s of the bell (the delay of the tunnel drifts over a morning).
                    shift = 0
                    if (probes != "") {
                        n = 0
                        for (p = 1; p <= np; ++p) {
                            split(pr[p], pe, " ")
                            if (pe[1] + o - d > bell[b] - 1.5 && pe[1] + o - d < bell[b] + 1.5) near[++n] = pe[2]
                        }
                        if (n < 2) { ok = 0; printf "bell %d: %d of the plain player'"'"'s clicks beside it\n", b, n; continue }
                        for (i = 1; i <= n; ++i)
                            for (j = i + 1; j <= n; ++j)
                                if (near[j] < near[i]) { t = near[i]; near[i] = near[j]; near[j] = t }
                        shift = n % 2 ? near[(n + 1) / 2] : (near[n / 2] + near[n / 2 + 1]) / 2
                    }
                    error = after - shift
                    printf "bell %d: heard %+.1f ms after its second", b, after * 1000
                    if (probes != "") printf ", %+.1f ms less the error of the report there (%+.1f ms)", error * 1000, shift * 1000
                    printf ", %.3f s long\n", len
                    if (error < -early || error > late) {
                        ok = 0; printf "  not within -%.0f / +%.0f ms\n", early * 1000, late * 1000
                    }
                    if (len < 0.25 || len > maxlen) { ok = 0; print "  played more or less than once" }
                }
            }
            if (!matched) { ok = 0; printf "unexpected sound at %.3f, %.3f s long\n", at, len }
        }
        if (previews != 1) { ok = 0; printf "%d previews heard, one expected\n", previews }
        for (b = 1; b <= nb; ++b)
            if (heard[b] != 1) { ok = 0; printf "bell %d heard %d times\n", b, heard[b] }
        print ok ? "OK" : "BAD"
    }')
echo "$report"
[ "$(echo "$report" | tail -n 1)" = OK ] || fail "the bells as heard"
echo "1 passed, 0 failed"
