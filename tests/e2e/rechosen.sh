#!/usr/bin/env bash
# A sound chosen again while the bells run, heard on the sound server's "bell" sink. The wall
# clock is faked to start just before 08:00:00; the operator types bells three seconds apart,
# chooses a 0.5 s tone, presses "Boshlash", opens the settings window again and double-clicks
# another tone at each of these moments:
#   - just after a bell ended (08:00:03.55, the bell ended at .50);
#   - while a bell sounds, the next one readied behind it (08:00:06.25);
#   - while the next bell is readied and its stream plays silence (08:00:08.08): the bell
#     readied again on the new sound waits for the preview's end, some 0.4 s before its second,
#     and must then ring the new tone on its second, readied as any bell;
#   - while the next bell is readied, 0.12 s before its second (08:00:11.88): the preview still
#     sounds then, and plays on over the bell.
# Each tone has a pitch of its own. After each double-click the first sound heard must be the
# tone just chosen, whole, and no sound starting after it may be of another tone until the next
# choice. Pitches are counted on the recording of the sink's monitor.
. "$(dirname "$0")/lib.sh"
need_display
need_sound_server

FAKE_CLOCK_LIB=$(dirname "$MORVANDO_BIN")/libmorvando_fake_wall_clock.so
[ -r "$FAKE_CLOCK_LIB" ] || fail "the fake wall clock not found at $FAKE_CLOCK_LIB"
RATE=44100
TONE=0.5                                # every tone's length, s
FAKE_START=$((7 * 3600 + 59 * 60 + 25)) # 07:59:25: time for a slow machine to do the set-up
# The bells: entry 1 at 08:00:00 (its built-in time), entries 2 to 6 three seconds apart.
BELLS=(28800 28803 28806 28809 28812 28815)
# The bell readied again behind the preview of the choice made in its second before.
READIED_BELL=28809
# The files of the list, in its order, and each tone's pitch; the first is chosen before Start.
FILES=(a880.wav b660.wav c550.wav d440.wav e770.wav)
PITCH=(880 660 550 440 770)
# Each choice again: the file's row in the list, and the fake second its handler is aimed at.
CHOICES=(1 2 3 4)
MOMENTS=(28803.55 28806.25 28808.08 28811.88)

cd "$E2E_TMP"
for i in "${!FILES[@]}"; do
    sox -n -r "$RATE" -c 1 -b 16 "${FILES[$i]}" synth "$TONE" sine "${PITCH[$i]}" vol 0.5
done

# The sounds of a recording, one line each: "START LENGTH HZ", seconds from the recording's
# start. A sound ends after 50 ms under the threshold, or where its pitch changes (a sound cut
# short by the next one); its pitch is counted by its rising zero crossings.
sounds_of() {
    sox "$1" -t dat -c 1 - | awk '
        /^;/ { next }
        {
            t = $1; v = $2; a = v < 0 ? -v : v
            if (a > 0.05) {
                if (!on) { on = 1; start = t; zc = 0 }
                last = t
            }
            if (on) {
                if (prev < 0 && v >= 0) {
                    # A period more than 10 % off the mean period so far starts another sound.
                    if (zc >= 3 && (t - lastzc - period) ^ 2 > 0.01 * period ^ 2) {
                        end = lastzc; emit(); start = lastzc; zc = 1; first = lastzc
                    }
                    if (zc == 0) first = t
                    ++zc; lastzc = t
                    if (zc > 1) period = (lastzc - first) / (zc - 1)
                }
                if (t - last > 0.05) { end = last; emit(); on = 0 }
            }
            prev = v
        }
        function emit() {
            if (end - start >= 0.03 && zc > 1)
                printf "%.4f %.4f %.1f\n", start, end - start, (zc - 1) / (lastzc - first)
        }
        END { if (on) { end = last; emit() } }'
}

today=$(date -d "today 00:00:00" +%s)
now=${EPOCHREALTIME%.*}
OFFSET=$((today + FAKE_START - now))
fake_now() { awk -v t="$EPOCHREALTIME" -v o="$OFFSET" -v d="$today" 'BEGIN{printf "%.3f", t + o - d}'; }
sleep_until_fake() {
    local wait
    wait=$(awk -v s="$1" -v n="$(fake_now)" 'BEGIN{w = s - n; printf "%.3f", (w > 0 ? w : 0)}')
    sleep "$wait"
}

REC_PID=""
stop_recording() {
    [ -n "$REC_PID" ] && kill "$REC_PID" 2>/dev/null && { wait "$REC_PID" 2>/dev/null || true; }
    REC_PID=""
}
trap 'stop_recording; e2e_cleanup' EXIT

asan=$(ldd "$MORVANDO_BIN" | awk '/libasan/{print $3}')
start_app LD_PRELOAD="${asan:+$asan:}$FAKE_CLOCK_LIB" MORVANDO_FAKE_CLOCK="$OFFSET"

open_settings
unlock_times
# Entries 2 to 6 of shift 1: where each field is.
FIELDS=("130 119" "59 149" "129 149" "60 179" "130 179")
for i in 1 2 3 4 5; do
    # shellcheck disable=SC2086
    type_time ${FIELDS[$((i - 1))]} "$(date -u -d "@${BELLS[$i]}" +%H%M%S)"
done
double_click_at "$settings" 400 224 # the first file; its preview plays
# The monitor recorded once the preview has ended, seconds before the first bell: a recording
# just started may leave gaps (PipeWire's). Its time is read off the first bell, heard on its
# second within milliseconds.
sleep 1
parec -d bell.monitor --latency-msec=25 --file-format=wav --rate="$RATE" --channels=1 rec.wav &
REC_PID=$!
close_settings
click_at "$main" 88 162 # "Boshlash"
started=$(fake_now)
awk -v s="$started" -v b="${BELLS[0]}" 'BEGIN{exit !(s < b - 4)}' ||
    fail "the set-up took too long: Start pressed at fake second $started"

# The settings window open again, its file list under the pointer, while the bells go on.
click_at "$main" 415 64
wait_window Form4 300
settings=$(window_of Form4)
wait_active "$settings" "the settings window"

# Before and after each double-click was sent: its handler ran in between.
sent_from=()
sent_to=()
for i in "${!CHOICES[@]}"; do
    row=${CHOICES[$i]}
    pointer_to "$settings" 400 $((224 + 18 * row))
    # The handler runs at the second click, some 60 ms after the first.
    sleep_until_fake "$(awk -v m="${MOMENTS[$i]}" 'BEGIN{printf "%.3f", m - 0.065}')"
    sent_from+=("$(fake_now)")
    xdotool click --repeat 2 --delay 60 1
    sent_to+=("$(fake_now)")
done
sleep_until_fake $((BELLS[${#BELLS[@]} - 1] + 2))
stop_recording
# "Ok", then "Chiqish" ends the program.
click_at "$settings" 90 317
wait_window Form2 100
click_at "$main" 88 210
wait_exit 100
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"

sounds_of rec.wav >sounds.txt
# The recording's start on the fake clock, from the first bell's onset, heard on its second.
first=$(awk -v tone="$TONE" -v hz="${PITCH[0]}" \
    '$2 > tone - 0.02 && $3 > hz - 10 && $3 < hz + 10 {print $1; exit}' sounds.txt)
[ -n "$first" ] || fail "nothing heard"
report=$(awk -v zero="$(awk -v f="$first" -v b="${BELLS[0]}" 'BEGIN{printf "%.4f", b - f}')" \
    -v from="${sent_from[*]}" -v to="${sent_to[*]}" -v choices="${CHOICES[*]}" \
    -v pitch="${PITCH[*]}" -v tone="$TONE" '
    function near(f, want) { return f >= want - 10 && f <= want + 10 }
    BEGIN {
        nc = split(from, t0, " "); split(to, t1, " "); split(choices, choice, " ")
        split(pitch, hz, " ")
        while ((getline line < "sounds.txt") > 0) {
            split(line, f, " ")
            # A click of a cut or of a gap shorter than the silence that ends a sound is no
            # sound: shorter than a tenth of a second.
            if (f[2] < 0.1) continue
            ++n; at[n] = f[1] + zero; len[n] = f[2]; fr[n] = f[3]
            printf "sound at %.3f, %.3f s, %.0f Hz\n", at[n], len[n], fr[n]
        }
        ok = 1
        for (c = 1; c <= nc; ++c) {
            want = hz[choice[c] + 1]
            for (k = 1; k <= n && at[k] < t0[c]; ++k) {}
            if (k > n) { ok = 0; printf "choice %d (%d Hz): nothing heard after it\n", c, want; continue }
            printf "choice %d (%d Hz) sent %.3f-%.3f: heard at %.3f, %.3f s at %.0f Hz\n", c,
                want, t0[c], t1[c], at[k], len[k], fr[k]
            if (!near(fr[k], want)) { ok = 0; print "  not the tone chosen" }
            if (len[k] < tone - 0.02 || len[k] > tone + 0.02) { ok = 0; print "  not heard whole, once" }
            if (at[k] > t1[c] + 0.3) { ok = 0; print "  heard late" }
            # Every sound after it, up to the next choice, is the tone chosen.
            for (; k <= n && (c == nc || at[k] < t0[c + 1]); ++k)
                if (!near(fr[k], want)) {
                    ok = 0; printf "  then at %.3f a sound of %.0f Hz\n", at[k], fr[k]
                }
        }
        print ok ? "OK" : "BAD"
    }')
echo "$report"
[ "$(echo "$report" | tail -n 1)" = OK ] || fail "the sounds chosen again as heard"
# The bell readied again behind the preview was readied: the server reported it heard on its
# second, where a bell played unreadied is heard some milliseconds late.
readied=$(date -u -d "@$READIED_BELL" +%H:%M:%S)
line=$(grep "morvando.bell: entry [0-9]* ($readied) rung" "$APP_LOG" || true)
echo "${line:-no line for the bell of $readied}"
awk -v l="$line" 'BEGIN{ if (!match(l, /heard [-+][0-9.]+ ms/)) exit 1
    h = substr(l, RSTART + 6, RLENGTH - 9) + 0; exit !(h >= -2 && h <= 2) }' ||
    fail "the bell of $readied was not heard on its second"
echo "1 passed, 0 failed"
