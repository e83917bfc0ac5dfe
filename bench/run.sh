#!/usr/bin/env bash
# The benchmark: builds the Release configuration into build-bench, starts its own virtual
# display and sound servers, and prints for this machine and this run the bells' timing (the
# product's scheduler beside a naive one, and again with both cores kept busy) and the window
# thread while the sound server hangs, on PulseAudio and on PipeWire side by side; then the idle
# cost, the sink's configured latency with and without the program, the memory and the start-up
# time, each beside a bare Qt window where that makes sense, the memory with a sound chosen, and
# the targets met or missed.
# Usage: bench/run.sh [PART...]  with PART one of timing, holes, tunnel, idle, latency, startup,
# day, sound-memory; no part runs them all (the targets are judged only then).
# Environment: BENCH_BATCHES (24 bells each per design, default 5), HANG_SECONDS (the sound
# server stopped, default 10), HOLE_BELLS (bells per player for the holes, default 500), TUNNEL_RUNS (school mornings
# through a tunnel per server, default 5), HICCUP_MS (the server held up before each bell, default 15), IDLE_SECONDS (default 60), STARTUP_RUNS (default 10); BENCH_LOGS
# (a folder) keeps each timing run's output and its bell log there, with BENCH_VERBOSE=1 every
# bell's two datings, Play call and onset too.
set -euo pipefail
if [ -n "${BENCH_LOGS:-}" ]; then
    mkdir -p "$BENCH_LOGS"
    BENCH_LOGS=$(cd "$BENCH_LOGS" && pwd)
fi
cd "$(dirname "$0")/.."
root=$PWD
build=build-bench
IDLE_SECONDS=${IDLE_SECONDS:-60}
HANG_SECONDS=${HANG_SECONDS:-10}
HICCUP_MS=${HICCUP_MS:-15}
HOLE_BELLS=${HOLE_BELLS:-500}
TUNNEL_RUNS=${TUNNEL_RUNS:-5}
STARTUP_RUNS=${STARTUP_RUNS:-10}
parts=" ${*:-timing holes tunnel idle latency startup day sound-memory} "
for part in $parts; do
    case $part in
        timing | holes | tunnel | idle | latency | startup | day | sound-memory) ;;
        *) echo "unknown part: $part (timing, holes, tunnel, idle, latency, startup, day, sound-memory)" >&2; exit 2 ;;
    esac
done
wanted() { [[ $parts == *" $1 "* ]]; }
all_parts() { wanted timing && wanted holes && wanted tunnel && wanted idle && wanted latency && wanted startup && wanted day && wanted sound-memory; }

echo "Building $build (Release)..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANDO_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target morvando morvando_bell_dates bench_bell_timing bench_bell_holes bench_day_memory \
    bench_bare_window bench_startup morvando_fake_wall_clock >/dev/null
bin=$root/$build/bin

. scripts/services.sh
services_start
MORVANDO_BIN=$bin/morvando
. tests/e2e/lib.sh # the window helpers; its clean-up runs before the services stop
trap 'e2e_cleanup || true; services_stop' EXIT
work=$E2E_TMP
sox -n -r 44100 -c 1 -b 16 "$work/bell.wav" synth 0.3 sine 1000 vol 0.5

echo
echo "Morvando benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) cores," \
    "$(awk -F': ' '/model name/{print $2; exit}' /proc/cpuinfo), load average" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
echo

# The stream latency PipeWire granted the program's bells (pactl says 0 there): the node.latency
# values of its playback streams, from pw-dump as each stream appears or changes. Ends (and its
# pw-dump with it) on SIGTERM.
watch_granted() {
    local dump sampler
    exec 3< <(exec pw-dump --monitor 2>/dev/null)
    dump=$!
    awk '
        /^  [{]/ { cls = ""; app = ""; lat = "" }
        /"media.class": "Stream\/Output\/Audio"/ { cls = 1 }
        /"application.name": "Morvando"/ { app = 1 }
        /"node.latency":/ { lat = $2; gsub(/[",]/, "", lat) }
        /^  [}]/ { if (cls && app && lat != "") { print lat; fflush() } }' <&3 &
    sampler=$!
    trap 'kill "$dump" "$sampler" 2>/dev/null' TERM
    wait "$sampler"
}

# The bell timing on the sound server of the environment, into FILE-PREFIX-{bells,busy,hiccup,
# hang}.txt: the product beside the naive design, the product beside two processes spinning at
# normal priority (as many as this machine has cores here: 2), the server held up for a moment
# before each bell, and the sound server stopped.
# The bell log's line for every rung bell is left out of what is shown; the rest of standard
# error (the failures, the error boxes) stays.
quiet_log() {
    if [ -n "${BENCH_LOGS:-}" ]; then tee -a "$BENCH_LOGS/$1-log.txt"; else cat; fi |
        grep --line-buffered -Ev '(^| )morvando\.bell: ' >&2 || true
}
# What a run prints, less its RESULT line and the listings of BENCH_VERBOSE.
shown() { grep -Ev '^(RESULT|onset|play|click|bell) ' || true; }

bell_runs() {
    local out=$1
    echo "- idle machine"
    "$bin/bench_bell_timing" "$work" 2> >(quiet_log "$(basename "$out")-bells") | tee "$out-bells.txt" | shown
    echo "- idle machine, each sound started at its Play call (before the bells were readied ahead)"
    "$bin/bench_bell_timing" --no-cue "$work" 2> >(quiet_log "$(basename "$out")-before") | tee "$out-before.txt" | shown
    echo "- both cores kept busy"
    "$bin/bench_bell_timing" --busy 2 "$work" 2> >(quiet_log "$(basename "$out")-busy") | tee "$out-busy.txt" | shown
    echo "- both cores kept busy, each sound started at its Play call"
    "$bin/bench_bell_timing" --busy 2 --no-cue "$work" 2> >(quiet_log "$(basename "$out")-busy-before") | tee "$out-busy-before.txt" | shown
    echo "- the sound server held up $HICCUP_MS ms at a random point of the quarter second before each bell"
    "$bin/bench_bell_timing" --hiccup "$HICCUP_MS" "$work" 2> >(quiet_log "$(basename "$out")-hiccup") | tee "$out-hiccup.txt" | shown
    echo "- the sound server hung"
    "$bin/bench_bell_timing" --hang "$HANG_SECONDS" "$work" 2> >(quiet_log "$(basename "$out")-hang") | tee "$out-hang.txt" | shown
}

if wanted timing; then
echo "== Bell timing (real windows, timers and sound service; the sink's monitor recorded)"
echo "-- on PulseAudio"
bell_runs "$work/pulse"
echo
echo "-- on PipeWire (pipewire, wireplumber and pipewire-pulse of its own; pipewire-pulse hung)"
pipewire_start
trap 'e2e_cleanup || true; pipewire_stop; services_stop' EXIT
watch_granted >"$work/granted.txt" &
watch_pid=$!
bell_runs "$work/pipewire"
[ -z "${BENCH_LOGS:-}" ] || cp "$work"/pulse-*.txt "$work"/pipewire-*.txt "$BENCH_LOGS"/
kill "$watch_pid"
wait "$watch_pid" 2>/dev/null || true
granted=$(sort -u "$work/granted.txt" | awk -F/ 'NF == 2 && $2 > 0 {
    printf "%s%s (%.1f ms)", sep, $0, 1000 * $1 / $2; sep = ", " }')
echo "  stream latency PipeWire granted the bells: ${granted:-none seen}"
pipewire_stop
echo

# Both servers side by side, from the RESULT lines. Bells: design bells missed doubled heard
# play-median play-p99 play-max heard-median heard-p99 heard-max heard-error-p99, then the same
# against the reference player: median p99 max error-p99, how far its clicks beside a bell
# agreed at most, and the bells it dated; hang: longest-stall less-cpu-wait reported
# first-heard-after normal-stall normal-less-cpu-wait.
echo "-- side by side                                       PulseAudio        PipeWire"
# "LABEL RUN KIND FIELD..." with the fields of both servers' RESULT lines joined by " / ".
side() {
    local label=$1 run=$2 kind=$3 server values=()
    shift 3
    for server in pulse pipewire; do
        values+=("$(awk -v d="$kind" -v f="$*" '$1 == "RESULT" && $2 == d {
            n = split(f, k, " "); for (i = 1; i <= n; ++i) printf "%s%s", (i > 1 ? " / " : ""), $k[i] }' \
            "$work/$server-$run.txt")")
    done
    printf '  %-50s %14s  %14s\n' "$label" "${values[0]:--}" "${values[1]:--}"
}
for kind in product naive busy; do
    run=bells
    [ "$kind" = busy ] && run=busy
    side "$kind: bells / missed / rung twice" "$run" "$kind" 3 4 5
    side "$kind: Play after the second, median / p99 ms" "$run" "$kind" 7 8
    side "$kind: first sample heard, median / p99 ms" "$run" "$kind" 10 11
    side "$kind: first sample heard, max ms" "$run" "$kind" 12
done
# The first sample on the second: |heard - second|, with the bells readied a second ahead and,
# from the same run, with each sound started at its Play call as before.
side "idle: heard, |error| p99 ms" bells product 13
side "idle, before: heard, |error| p99 ms" before before 13
side "busy: heard, |error| p99 ms" busy busy 13
side "busy, before: heard, |error| p99 ms" busy-before busy-before 13
# The same against the reference player on the sink, which is not held up by the server's
# delivery to the recorder (a 5.3 ms period on PipeWire).
side "idle: against the reference, median / |error| p99" bells product 14 17
side "idle, before: against the reference, the same" before before 14 17
side "busy: against the reference, the same" busy busy 14 17
side "busy, before: against the reference, the same" busy-before busy-before 14 17
side "held up before each bell: missed / rung twice" hiccup hiccup 4 5
side "held up: against the reference, median / |error| p99" hiccup hiccup 14 17
side "idle / busy: bells the reference dated" bells product 19
side "" busy busy 19
side "held up: bells the reference dated" hiccup hiccup 19
side "idle / busy: its clicks beside a bell agree, ms" bells product 18
side "" busy busy 18
side "hung: longest window stall / less CPU wait, ms" hang hang 3 4
side "hung: the same before the stop, ms" hang hang 7 8
side "hung: failures reported" hang hang 5
side "hung: first bell after it runs again heard, ms" hang hang 6
read -r _ _ bells missed doubled _ _ play_p99 _ _ heard_p99 _ < <(grep '^RESULT product' "$work/pulse-bells.txt")
read -r _ _ pw_bells pw_missed pw_doubled _ _ pw_play_p99 _ _ pw_heard_p99 _ < <(grep '^RESULT product' "$work/pipewire-bells.txt")
read -r _ _ busy_bells busy_missed busy_doubled _ _ _ _ _ busy_heard_p99 _ < <(grep '^RESULT busy ' "$work/pulse-busy.txt")
read -r _ _ pw_busy_bells pw_busy_missed pw_busy_doubled _ _ _ _ _ pw_busy_heard_p99 _ < <(grep '^RESULT busy ' "$work/pipewire-busy.txt")
error_p99() { awk -v d="$2" '$1 == "RESULT" && $2 == d {print $13}' "$work/$1.txt"; }
err_p99=$(error_p99 pulse-bells product)
pw_err_p99=$(error_p99 pipewire-bells product)
busy_err_p99=$(error_p99 pulse-busy busy)
pw_busy_err_p99=$(error_p99 pipewire-busy busy)
ref_p99() { awk -v d="$2" '$1 == "RESULT" && $2 == d {print $17, $19}' "$work/$1.txt"; }
read -r ref_err_p99 ref_dated < <(ref_p99 pulse-bells product)
read -r pw_ref_err_p99 pw_ref_dated < <(ref_p99 pipewire-bells product)
read -r busy_ref_err_p99 busy_ref_dated < <(ref_p99 pulse-busy busy)
read -r pw_busy_ref_err_p99 pw_busy_ref_dated < <(ref_p99 pipewire-busy busy)
read -r _ _ _ hang_held hang_reported _ _ _ < <(grep '^RESULT hang' "$work/pulse-hang.txt")
read -r _ _ _ pw_hang_held pw_hang_reported _ _ _ < <(grep '^RESULT hang' "$work/pipewire-hang.txt")
echo
fi

if wanted holes; then
# A hole inside a bell: a run of near-zero samples of 1 ms or more on the monitor, for the
# program's sound service and for paplay ringing the same file in turn (bench_bell_holes).
echo "== Holes inside bells, $HOLE_BELLS bells per player and server"
holes_run() {
    "$bin/bench_bell_holes" --bells "$HOLE_BELLS" "$work/bell.wav" 2> >(quiet_log "holes-$1") |
        tee "$work/$1-holes.txt" | grep -v '^RESULT'
}
echo "-- on PulseAudio"
holes_run pulse
echo "-- on PipeWire"
pipewire_start
trap 'e2e_cleanup || true; pipewire_stop; services_stop' EXIT
holes_run pipewire
pipewire_stop
# "per 1000 bells" from RESULT holes BELLS HEARD HOLES LONGEST DRY-INSIDE PLAIN-BELLS HEARD HOLES
# LONGEST DRY-IN-FRONT DRY-AFTER SHORTEST-SILENCE.
per_mille() { awk -v f="$2" '$1 == "RESULT" && $2 == "holes" {
    split(f, k, " "); printf "%.1f (%d of %d, longest %.1f ms)", 1000 * $k[2] / $k[1], $k[2], $k[1], $k[3] }' \
    "$work/$1-holes.txt"; }
printf '  %-34s %s\n' "PulseAudio, the program:" "$(per_mille pulse '3 5 6')" \
    "PulseAudio, paplay:" "$(per_mille pulse '8 10 11')" \
    "PipeWire, the program:" "$(per_mille pipewire '3 5 6')" \
    "PipeWire, paplay:" "$(per_mille pipewire '8 10 11')"
# Where the program's stream ran dry, by its log: inside / in front of / after a sound.
dry() { awk '$1 == "RESULT" && $2 == "holes" { printf "%d / %d / %d", $7, $12, $13 }' "$work/$1-holes.txt"; }
printf '  %-34s %s\n' "ran dry inside / in front / after:" \
    "the program on PulseAudio $(dry pulse), on PipeWire $(dry pipewire)"
echo
fi

if wanted tunnel; then
# The school morning of tests/e2e/tunnel.sh, TUNNEL_RUNS times per server: the default output is
# a tunnel to a second PulseAudio server's sink, where each bell's first sample is dated against
# clicks played there. A bell readied ahead is placed by the latency the tunnel reports, so its
# error at the far end is how far that report is off. The bounds are opened for the runs.
echo "== A bell through a tunnel, dated at the far end ($TUNNEL_RUNS mornings of 3 bells per server)"
tunnel_runs() {
    local i
    for i in $(seq "$TUNNEL_RUNS"); do
        MORVANDO_BIN=$bin/morvando TUNNEL_TOLERANCE=5 TUNNEL_EARLY=5 bash tests/e2e/tunnel.sh 2>&1 |
            awk '$1 == "bell" && $3 == "heard" {print $4}' || true
    done >"$work/$1-tunnel.txt"
    sort -n "$work/$1-tunnel.txt" | awk '{v[NR] = $1} END {
        if (NR == 0) { print "no bell dated"; exit }
        printf "%d bells: median %+.1f ms, earliest %+.1f ms, latest %+.1f ms\n", NR,
            (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}
printf '  %-12s %s\n' "PulseAudio:" "$(tunnel_runs pulse)"
pipewire_start
trap 'e2e_cleanup || true; pipewire_stop; services_stop' EXIT
printf '  %-12s %s\n' "PipeWire:" "$(tunnel_runs pipewire)"
pipewire_stop
echo
fi

# CPU time in ns (the scheduler's own count, finer than the clock ticks of /proc/PID/stat) and
# context switches of a process, summed over its threads: "NS SWITCHES".
usage() {
    local pid=$1 ns switches
    ns=$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{s += $1} END{printf "%.0f", s}')
    switches=$(cat /proc/"$pid"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches/{s += $2} END{print s}')
    echo "$ns $switches"
}
resident_kb() { awk '/^VmRSS:/{print $2}' "/proc/$1/status"; }
# Idle figures of a process over IDLE_SECONDS: "CPU% WAKEUPS/S RSS-KB".
idle() {
    local pid=$1 t0 s0 t1 s1
    read -r t0 s0 < <(usage "$pid")
    sleep "$IDLE_SECONDS"
    read -r t1 s1 < <(usage "$pid")
    awk -v dt=$((t1 - t0)) -v ds=$((s1 - s0)) -v s="$IDLE_SECONDS" -v rss="$(resident_kb "$pid")" \
        'BEGIN{printf "%.3f %.1f %d\n", 100 * dt / 1e9 / s, ds / s, rss}'
}

# The program as the operator leaves it after "OK" on the welcome window and the tools icon: the
# settings window shown with the file list of the working directory.
open_settings() {
    wait_window Form1 300
    # "OK" by a click: a key sent to a window just mapped can be lost before it has the focus.
    click_at "$(window_of Form1)" 218 55
    wait_window Form2 300
    main=$(window_of Form2)
    click_at "$main" 415 64 # the tools icon
    wait_window Form4 300
    settings=$(window_of Form4)
    wait_colour_of "$settings" 10 10 100 4 "rgb(166,202,240)" 0.95 "the settings window"
}
# Double-clicks the first file of the list (the sound is chosen, its preview plays).
choose_first_file() {
    local ox oy
    read -r ox oy < <(window_origin "$settings")
    xdotool mousemove --sync $((ox + 400)) $((oy + 224)) click --repeat 2 --delay 60 1
}
stop_app() {
    kill "$APP_PID"
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
}

# The program as the operator leaves it: bell.wav chosen in the settings window, "Boshlash"
# pressed, main window shown, its wall clock shifted by $1 seconds.
start_waiting() {
    cd "$work" # the file list shows the WAV files of the working directory
    start_app LD_PRELOAD="$bin/libmorvando_fake_wall_clock.so" MORVANDO_FAKE_CLOCK="$1"
    cd "$root"
    open_settings
    choose_first_file # bell.wav
    # The program takes the clicks in order: the sound is chosen before "Ok" is handled.
    click_at "$settings" 90 317 # "Ok"
    wait_window Form2 100
    click_at "$main" 88 162 # "Boshlash"
    # Start has been handled once the bell log tells who keeps the machine awake: the last
    # answer Start waits for.
    wait_for 10 grep -q 'morvando\.desktop: ' "$E2E_TMP/app.log" || fail "Boshlash was not handled"
}

if wanted idle; then
echo "== Idle, $IDLE_SECONDS s each, and a bell's wake"
# Its wall clock is shifted to reach 08:00:00 after the idle figure, so that the bell of 08:00:00
# then wakes the output: the program and the sound server are measured over that wake too.
today=$(date -d "today 00:00:00" +%s)
now=${EPOCHREALTIME%.*}
wake_offset=$((today + 28800 - IDLE_SECONDS - 45 - now))
start_waiting "$wake_offset"
read -r server_idle0 _ < <(usage "$PULSE_PID")
read -r app_cpu app_wakeups app_idle_kb < <(idle "$APP_PID")
read -r server_idle1 _ < <(usage "$PULSE_PID")
# The wake: from 6 s before the bell to 2 s after it, less what the same span costs idle.
wake_span=8
sleep "$(awk -v t="$EPOCHREALTIME" -v o="$wake_offset" -v b=$((today + 28800 - 6)) \
    'BEGIN{w = b - (t + o); if (w < 0) w = 0; printf "%.3f", w}')"
read -r app_wake0 _ < <(usage "$APP_PID")
read -r server_wake0 _ < <(usage "$PULSE_PID")
sleep "$wake_span"
read -r app_wake1 _ < <(usage "$APP_PID")
read -r server_wake1 _ < <(usage "$PULSE_PID")
grep -q 'entry 1 (08:00:00) rung' "$E2E_TMP/app.log" || echo "  (the bell of 08:00:00 was not logged rung)"
wake_ms() { # CPU ms of a wake: the span's less the idle rate over it
    awk -v w=$(($2 - $1)) -v i=$(($4 - $3)) -v s="$wake_span" -v is="$IDLE_SECONDS" \
        'BEGIN{printf "%.1f", (w - i * s / is) / 1e6}'
}
app_wake_ms=$(awk -v w=$((app_wake1 - app_wake0)) -v c="$app_cpu" -v s="$wake_span" \
    'BEGIN{printf "%.1f", w / 1e6 - c / 100 * s * 1000}')
server_wake_ms=$(wake_ms "$server_wake0" "$server_wake1" "$server_idle0" "$server_idle1")
stop_app
"$bin/bench_bare_window" &
bare_pid=$!
for _ in $(seq 100); do xdotool search --onlyvisible --pid "$bare_pid" >/dev/null 2>&1 && break; sleep 0.1; done
bare=$(xdotool search --onlyvisible --pid "$bare_pid" | head -n1)
wait_colour_of "$bare" 10 10 100 4 "rgb(239,239,239)" 0.95 "the bare window"
read -r bare_cpu bare_wakeups bare_idle_kb < <(idle "$bare_pid")
kill "$bare_pid"
wait "$bare_pid" 2>/dev/null || true
printf '  %-40s %8s %% of a core  %6s wake-ups/s  %7s kB resident\n' \
    "Morvando, bells running:" "$app_cpu" "$app_wakeups" "$app_idle_kb" \
    "bare window:" "$bare_cpu" "$bare_wakeups" "$bare_idle_kb"
printf '  %-40s %8s ms of CPU, the sound server %s ms; 24 a day: %s s\n' \
    "a bell with its wake (5 s of silence):" "$app_wake_ms" "$server_wake_ms" \
    "$(awk -v a="$app_wake_ms" -v s="$server_wake_ms" 'BEGIN{printf "%.2f", 24 * (a + s) / 1000}')"
echo
fi

if wanted latency; then
# The latency the sink "bell" is configured to, as pactl list sinks tells it ("Latency: N usec,
# configured M usec"): with no program connected, with the program waiting between bells, and
# while its bell of 08:00:00 is readied and sounds (its wall clock shifted to reach it soon).
# PipeWire's pulse server says 0 there: beside it, the period its graph runs in, from the
# profiler's driver column of each cycle (the sink drives the graph: the recorder keeps it
# running).
echo "== The sink's configured latency: no program, the program waiting, a bell sounding"
configured_us() {
    LC_ALL=C pactl list sinks 2>/dev/null | awk -v sink="$latency_sink" '
        /^[ \t]*Name: / { bell = ($2 == sink) }
        bell && /^[ \t]*Latency: / { print $5; exit }'
}
# The program's streams on the server and those of them playing: "STREAMS PLAYING".
program_streams() {
    LC_ALL=C pactl list sink-inputs 2>/dev/null | awk -v pid="$APP_PID" '
        /^Sink Input #/ { corked = "" }
        /^[ \t]*Corked: / { corked = $2 }
        index($0, "application.process.id = \"" pid "\"") { n++; if (corked == "no") playing++ }
        END { printf "%d %d\n", n, playing }'
}
# Until the real time $2 (µs), every $3 s, a line "SECONDS-FROM-THE-BELL CONFIGURED-µs STREAMS
# PLAYING" into $work/latency-$1.txt; on PipeWire, the graph's period of each cycle meanwhile into
# $work/period-$1.txt (µs).
latency_poll() {
    local state=$1 until=$2 every=$3 now profiler=""
    if [ -n "${PIPEWIRE_SCRATCH:-}" ]; then
        # It leaves its plot scripts in the folder it runs in.
        mkdir -p "$work/profiler"
        (cd "$work/profiler" && exec pw-profiler -o "$work/profile-$state.log" >/dev/null 2>&1) &
        profiler=$!
    fi
    : >"$work/latency-$state.txt"
    while now=${EPOCHREALTIME/[.,]/} && [ "$now" -lt "$until" ]; do
        echo "$(((now - bell_at * 1000000) / 10000)) $(configured_us) $(program_streams)" |
            awk '{ printf "%.2f %s %s %s\n", $1 / 100, $2, $3, $4 }' >>"$work/latency-$state.txt"
        sleep "$every"
    done
    if [ -n "$profiler" ]; then
        kill -TERM "$profiler" 2>/dev/null || true
        wait "$profiler" 2>/dev/null || true
        awk -F'\t' '$4 > 0 { print $4 }' "$work/profile-$state.log" >"$work/period-$state.txt"
    fi
}
# "MIN ms" or "MIN-MAX ms" of the numbers (µs) on standard input; "-" with none.
ms_range() {
    sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END {
        if (NR == 0) print "-"; else if (lo == hi) printf "%.1f ms", lo / 1000;
        else printf "%.1f-%.1f ms", lo / 1000, hi / 1000 }'
}
# "LABEL STATE [COLUMN]": the configured latency over the lines of the state whose COLUMN (3: the
# program's streams, 4: those playing) is not 0, all lines without one (least-most); with a
# column, the span of those lines around the bell too.
latency_line() {
    local label=$1 state=$2 column=${3:-} span=""
    [ -z "$column" ] || span=$(awk -v c="$column" '$c > 0 { if (n++ == 0) first = $1; last = $1 }
        END { if (n) printf " (from %+.1f s to %+.1f s of the bell)", first, last }' \
        "$work/latency-$state.txt")
    printf '  %-44s %s%s\n' "$label:" \
        "$(awk -v c="${column:-0}" 'c == 0 || $c > 0 { print $2 }' "$work/latency-$state.txt" | ms_range)" "$span"
}
# The program's streams at most and the graph's period over a state: "  (...)" or nothing.
latency_notes() {
    local state=$1 notes=""
    [ "$state" = none ] || notes=$(awk '{ if ($3 > n) n = $3; if ($4 > p) p = $4 } END {
        printf "the program'"'"'s streams on the sink: %d, %d of them playing", n, p }' "$work/latency-$state.txt")
    [ -s "$work/period-$state.txt" ] &&
        notes+="${notes:+; }the graph's period $(ms_range <"$work/period-$state.txt")"
    [ -z "$notes" ] || printf '  %-44s (%s)\n' "" "$notes"
}
latency_run() {
    local today now offset
    bell_at=0
    latency_poll none $((${EPOCHREALTIME/[.,]/} + 2000000)) 0.1
    latency_line "no program connected" none
    latency_notes none
    # 08:00:00 on the program's clock comes 40 s from now: time to choose the sound and press
    # "Boshlash", then to wait, before its bell is readied about 6 s ahead.
    today=$(date -d "today 00:00:00" +%s)
    now=${EPOCHREALTIME%.*}
    offset=$((today + 28800 - 40 - now))
    bell_at=$((today + 28800 - offset))
    start_waiting "$offset"
    sleep 1
    [ "${EPOCHREALTIME%.*}" -lt $((bell_at - 10)) ] || fail "the program was not waiting 10 s before its bell"
    latency_poll waiting $(((bell_at - 8) * 1000000)) 0.2
    latency_line "the program waiting between bells" waiting
    latency_notes waiting
    latency_poll bell $(((bell_at + 2) * 1000000)) 0.05
    grep -q 'entry 1 (08:00:00) rung' "$E2E_TMP/app.log" || echo "  (the bell of 08:00:00 was not logged rung)"
    stop_app
    latency_line "a bell: while the program had a stream" bell 3
    latency_line "a bell: while a stream of it played" bell 4
    latency_notes bell
}
# On PulseAudio the bench's own recorder on bell.monitor holds that sink at 10 ms: the program's
# own effect is read on a second null sink, made the default, that nothing else plays into or
# records.
echo "-- on PulseAudio (a null sink of its own, \"quiet\", nothing recording it)"
quiet_module=$(pactl load-module module-null-sink sink_name=quiet rate=44100)
pactl set-default-sink quiet
latency_sink=quiet
latency_run
pactl set-default-sink bell
pactl unload-module "$quiet_module"
latency_sink=bell
pipewire_start
trap 'e2e_cleanup || true; pipewire_stop; services_stop' EXIT
echo "-- on PipeWire (its graph at $(pw-metadata -n settings 0 clock.rate 2>/dev/null |
    awk -F"'" '$2 == "clock.rate" { print $4 }') Hz)"
latency_run
pipewire_stop
echo
fi

if wanted startup; then
echo "== Start-up (exec to first window mapped, median of $STARTUP_RUNS) and memory 1 s after"
# The runs' lines are kept in files, shown when a run gave no result.
"$bin/bench_startup" "$STARTUP_RUNS" 1000 "$bin/morvando" >"$work/startup-app.txt" 2>&1 ||
    cat "$work/startup-app.txt"
"$bin/bench_startup" "$STARTUP_RUNS" 1000 "$bin/bench_bare_window" >"$work/startup-bare.txt" 2>&1 ||
    cat "$work/startup-bare.txt"
read -r _ _ app_start_ms app_start_kb < <(grep '^RESULT' "$work/startup-app.txt")
read -r _ _ bare_start_ms bare_start_kb < <(grep '^RESULT' "$work/startup-bare.txt")
printf '  %-40s %8s ms  %7s kB resident\n' "Morvando (welcome window):" "$app_start_ms" "$app_start_kb" \
    "bare window:" "$bare_start_ms" "$bare_start_kb"
echo
fi

if wanted day; then
echo "== Memory over a simulated day (86400 clock and scheduler ticks on a fake clock)"
read -r _ _ day_before day_after day_bells day_errors day_ms < <("$bin/bench_day_memory" "$work" 2>/dev/null | grep '^RESULT')
printf '  resident %s kB after start, %s kB after the day (%+d kB); %s bells, %s errors, %s ms\n' \
    "$day_before" "$day_after" $((day_after - day_before)) "$day_bells" "$day_errors" "$day_ms"
echo
fi

if wanted sound-memory; then
# The chosen sound is decoded into memory: 16-bit integers for 16-bit files, floats for 24-bit.
# Each case is a fresh program whose working directory holds that one file; the resident set is
# read with the settings window shown, then once the program's stream for the chosen sound is on
# the server (decoded, its preview started).
echo "== Memory with a sound chosen (resident once its preview starts, median of 3 runs)"
# Whether the program has a stream on the sound server.
has_stream() { pactl list sink-inputs | grep -q "application.process.id = \"$APP_PID\""; }
sound_cases=(
    "0.3 s 44.1 kHz mono 16-bit (the bench's bell)|-r 44100 -c 1 -b 16|0.3"
    "10 s 48 kHz stereo 16-bit|-r 48000 -c 2 -b 16|10"
    "5 min 48 kHz stereo 16-bit (the bound)|-r 48000 -c 2 -b 16|300"
    "5 min 48 kHz stereo 24-bit (the bound, as floats)|-r 48000 -c 2 -b 24|300"
)
median() { sort -n | awk '{v[NR] = $1} END{print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for case in "${sound_cases[@]}"; do
    IFS='|' read -r label format seconds <<<"$case"
    folder="$work/sound-memory-$seconds-${format//[^0-9]/}"
    mkdir -p "$folder"
    # shellcheck disable=SC2086 # the format is a list of sox options
    sox -n $format "$folder/bell.wav" synth "$seconds" sine 1000 vol 0.5
    before=() after=()
    for _ in 1 2 3; do
        cd "$folder"
        start_app
        cd "$root"
        open_settings
        before+=("$(resident_kb "$APP_PID")")
        choose_first_file
        wait_for 30 has_stream || fail "the chosen sound did not reach the sound server"
        after+=("$(resident_kb "$APP_PID")")
        stop_app
    done
    kb_before=$(printf '%s\n' "${before[@]}" | median)
    kb_after=$(printf '%s\n' "${after[@]}" | median)
    printf '  %-52s %7s kB resident (%7s kB before the choice, %+d kB)\n' "$label:" "$kb_after" \
        "$kb_before" $((kb_after - kb_before))
    [ "$seconds" = 10 ] && ten_second_cost=$((kb_after - kb_before))
done
echo
fi

all_parts || exit 0

verdict() { if awk "BEGIN{exit !($2)}"; then printf '  %-58s PASS\n' "$1"; else printf '  %-58s MISS\n' "$1"; fi; }
echo "== Targets"
verdict "Play within 10 ms of the second, p99 ($play_p99 / $pw_play_p99 ms)" \
    "$play_p99 <= 10 && $pw_play_p99 <= 10"
verdict "heard within 20 ms, p99, on PulseAudio ($heard_p99 ms)" "$heard_p99 <= 20"
verdict "heard within 20 ms, p99, on PipeWire ($pw_heard_p99 ms)" "$pw_heard_p99 <= 20"
# The first sample on the second, dated against the reference player (the recorder's own
# dating adds PipeWire's delivery period, shown for information).
verdict "heard on the second, |error| p99 <= 3 ms ($ref_err_p99 / $pw_ref_err_p99 ms)" \
    "$ref_err_p99 <= 3 && $pw_ref_err_p99 <= 3"
verdict "cores busy: |error| p99 <= 10 ms ($busy_ref_err_p99 / $pw_busy_ref_err_p99 ms)" \
    "$busy_ref_err_p99 <= 10 && $pw_busy_ref_err_p99 <= 10"
echo "  (bells the reference dated: $ref_dated / $pw_ref_dated of $bells / $pw_bells, busy $busy_ref_dated / $pw_busy_ref_dated)"
echo "  (dated by arrival at the recorder, |error| p99: $err_p99 / $pw_err_p99 ms, busy $busy_err_p99 / $pw_busy_err_p99 ms)"
verdict "$bells + $pw_bells bells: 0 missed ($missed + $pw_missed), 0 rung twice ($doubled + $pw_doubled)" \
    "$missed + $pw_missed == 0 && $doubled + $pw_doubled == 0"
verdict "busy: $busy_bells + $pw_busy_bells bells, 0 missed ($busy_missed + $pw_busy_missed), 0 twice ($busy_doubled + $pw_busy_doubled)" \
    "$busy_missed + $pw_busy_missed == 0 && $busy_doubled + $pw_busy_doubled == 0"
echo "  (cores busy, heard p99: $busy_heard_p99 / $pw_busy_heard_p99 ms, for information)"
echo "  (server hung, longest window-thread stall less CPU wait: $hang_held / $pw_hang_held ms, for information)"
verdict "server hung: failure reported once ($hang_reported / $pw_hang_reported)" \
    "$hang_reported == 1 && $pw_hang_reported == 1"
verdict "idle under 0.2 % of a core ($app_cpu %)" "$app_cpu < 0.2"
verdict "resident at most 1.3 x the bare window's ($app_start_kb / $bare_start_kb kB)" \
    "$app_start_kb <= 1.3 * $bare_start_kb"
verdict "choosing a 10 s bell adds at most 4 MB (+$ten_second_cost kB)" \
    "$ten_second_cost <= 4096"
verdict "start-up at most 1.5 x the bare window's ($app_start_ms / $bare_start_ms ms)" \
    "$app_start_ms <= 1.5 * $bare_start_ms"
