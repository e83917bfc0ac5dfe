# Helpers for the end-to-end tests: the built program on the virtual display that scripts/test
# started (DISPLAY, PULSE_SERVER), driven from outside with xdotool and checked by screenshots.
set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/morvando-e2e.XXXXXX)
APP_PID=""
# Where the program started last wrote its stderr (a script that starts it itself uses it too).
APP_LOG="$E2E_TMP/app.log"

# The processors' stolen and whole time so far, in clock ticks: on a virtual machine the host
# may take the processors away now and then, and a failure tells how much it took meanwhile.
processor_times() { awk '/^cpu / { print $9, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9 }' /proc/stat; }
E2E_PROCESSOR_TIMES=$(processor_times)

e2e_cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Ends the test as failed. The end of what the program wrote on stderr goes with the message:
# a sanitizer's report or the program's own complaint is the cause more often than not, and the
# file is deleted with the rest of the test's folder.
fail() {
    echo "FAIL: $*" >&2
    # shellcheck disable=SC2086 # two numbers each
    set -- $E2E_PROCESSOR_TIMES $(processor_times)
    [ "$4" -gt "$2" ] && awk -v s=$(($3 - $1)) -v a=$(($4 - $2)) 'BEGIN {
        printf "while it ran, the host took %.1f %% of the processors'"'"' time\n", 100 * s / a }' >&2
    if [ -s "$APP_LOG" ]; then
        echo "--- the program's stderr, last 80 lines ($APP_LOG) ---" >&2
        tail -n 80 "$APP_LOG" >&2
        echo "---" >&2
    elif [ -e "$APP_LOG" ]; then
        echo "(the program wrote nothing on stderr)" >&2
    fi
    exit 1
}

# Run from plain ctest without the display or sound server that scripts/test starts, the test
# says it was skipped (exit 77) rather than failing.
skip() {
    echo "SKIP: $*"
    exit 77
}
need_display() {
    command -v xdotool >/dev/null || skip "xdotool is not installed"
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || skip "no X display (DISPLAY=${DISPLAY:-})"
}
need_sound_server() {
    command -v pactl >/dev/null || skip "pactl is not installed"
    pactl info >/dev/null 2>&1 || skip "no sound server"
}

# Runs a command every 50 ms (WAIT_EVERY seconds when set, for a costly look), its output
# discarded, until it succeeds; returns 1 when it has not within the given seconds (a fraction
# allowed: 2.5). "wait_for 10 test -s file || fail ...".
wait_for() {
    local seconds=$1 whole fraction deadline
    shift
    whole=${seconds%%.*}
    fraction=${seconds#"$whole"}
    fraction=${fraction#.}000000
    deadline=$((${EPOCHREALTIME/[.,]/} + 10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
    until "$@" >/dev/null 2>&1; do
        [ "${EPOCHREALTIME/[.,]/}" -lt "$deadline" ] || return 1
        sleep "${WAIT_EVERY:-0.05}"
    done
}

# Starts the program in the background; extra environment as VAR=value arguments.
start_app() {
    env "$@" "$MORVANDO_BIN" >"$APP_LOG" 2>&1 &
    APP_PID=$!
}

# The X window of the program with the given role (the window's name, e.g. Form2), when mapped.
window_of() {
    local role=$1 w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        if xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$role\""; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# The time-outs of the helpers below are in tenths of a second.
tenths() {
    printf '%d.%d' $(($1 / 10)) $(($1 % 10))
}

# Waits up to N tenths of a second for a window to be mapped (or unmapped with "gone").
wait_window() {
    wait_for "$(tenths "${2:-100}")" window_of "$1" || fail "window $1 did not appear"
}
wait_gone() {
    wait_for "$(tenths "${2:-100}")" not window_of "$1" || fail "window $1 did not disappear"
}

# Succeeds when the command fails.
not() {
    ! "$@"
}

# Waits for the program to end and sets EXIT_STATUS (call it directly, not in $(...): only
# this shell can collect its child's status).
wait_exit() {
    wait_for "$(tenths "${1:-100}")" not kill -0 "$APP_PID" || fail "the program did not end"
    EXIT_STATUS=0
    wait "$APP_PID" || EXIT_STATUS=$?
    APP_PID=""
}

# Absolute top-left of a window's client area: "X Y".
window_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'
}

screenshot() {
    import -window root "$1"
}

# The colour of a pixel of a screenshot as "R,G,B".
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Moves the pointer to a point of a window's client area. (mousemove --sync waits for the
# pointer to move, which takes its 15 s time-out when it is there already.)
pointer_to() {
    local w=$1 x=$2 y=$3 ox oy X Y
    read -r ox oy < <(window_origin "$w")
    eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')"
    [ "${X:-}" = $((ox + x)) ] && [ "${Y:-}" = $((oy + y)) ] && return 0
    xdotool mousemove --sync $((ox + x)) $((oy + y))
}

# Clicks at a point of a window's client area.
click_at() {
    pointer_to "$@"
    xdotool click 1
}

double_click_at() {
    pointer_to "$@"
    xdotool click --repeat 2 --delay 60 1
}

# Fails unless the program is still running after a moment: a fixed time, since what it checks
# is that nothing happens.
expect_running() {
    sleep "${2:-0.7}"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after $1"
}

# Succeeds when the window manager has made the window the active one and the program has taken
# the keyboard focus for it (the manager asks, the program sets the focus itself).
has_focus() {
    is_active "$1" && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
activate() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    has_focus "$1"
}

key_to() {
    local w=$1
    shift
    # A key typed before the window has the focus can be lost.
    wait_for 10 activate "$w" || true
    xdotool key --clearmodifiers "$@"
}

# Succeeds when a window manager's state (_NET_WM_STATE_HIDDEN...) is set on a window.
has_state() {
    xprop -id "$1" _NET_WM_STATE | grep -q "$2"
}

# The share (0..1) of a screenshot's rectangle whose pixels are within 15 % of a colour.
colour_share() {
    local shot=$1 x=$2 y=$3 w=$4 h=$5 colour=$6
    convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 15% -fill white -opaque "$colour" \
        -fill black +opaque white -format "%[fx:mean]" info:
}

# Succeeds when at least a share of the rectangle (client coordinates of window $2) has the
# colour; COLOUR_SHARE is set to the share found.
has_colour() {
    local shot=$1 w=$2 x=$3 y=$4 cw=$5 ch=$6 colour=$7 least=$8 ox oy
    read -r ox oy < <(window_origin "$w")
    COLOUR_SHARE=$(colour_share "$shot" $((ox + x)) $((oy + y)) "$cw" "$ch" "$colour")
    awk -v s="$COLOUR_SHARE" -v l="$least" 'BEGIN { exit !(s >= l) }'
}

# Fails unless at least a share of the rectangle (client coordinates of window $2) has the colour.
expect_colour() {
    has_colour "${@:1:8}" || fail "$9: only $COLOUR_SHARE of the area is $7"
}

# Waits until a screenshot shows the colour on the rectangle (has_colour's arguments after the
# screenshot, then what it is); the last screenshot stays in $E2E_TMP/now.png.
shows_colour() {
    screenshot "$E2E_TMP/now.png" && has_colour "$E2E_TMP/now.png" "$@"
}
wait_colour_of() {
    WAIT_EVERY=0.2 wait_for 15 shows_colour "${@:1:7}" || fail "${8} is not drawn"
}

# The client size of a window: "W H".
window_size() {
    xwininfo -id "$1" | awk '/^  Width:/{w=$2} /^  Height:/{h=$2} END{print w, h}'
}

# The outer rectangle of a window, the window manager's frame included: "X Y W H".
frame_rect() {
    local w=$1 x y cw ch l r t b
    read -r x y < <(window_origin "$w")
    read -r cw ch < <(window_size "$w")
    read -r l r t b < <(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
    l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
    echo $((x - l)) $((y - t)) $((cw + l + r)) $((ch + t + b))
}

# Fails unless a window, its frame included, stands in the middle of the screen (the halves
# are rounded, so a pixel either way).
expect_centred() {
    local w=$1 what=$2 x y fw fh sw sh dx dy
    read -r x y fw fh < <(frame_rect "$w")
    read -r sw sh < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
    dx=$((2 * x + fw - sw))
    dy=$((2 * y + fh - sh))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
        fail "$what not centred: outer ${fw}x$fh at $x,$y on a ${sw}x$sh screen"
}

# Succeeds when the window manager keeps a window off the taskbar.
skips_taskbar() {
    has_state "$1" _NET_WM_STATE_SKIP_TASKBAR
}

# Succeeds when the active window is the program's error box.
error_box_active() {
    local w
    w=$(xdotool getactivewindow 2>/dev/null) || return 1
    ! xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"Form' &&
        xdotool getwindowname "$w" 2>/dev/null | grep -qi morvando
}

# Waits for the program's error box to be the active window.
wait_error_box() {
    wait_for "$(tenths "${1:-50}")" error_box_active || fail "no error box"
}

is_active() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

# Waits for a window to be the active one again.
wait_active() {
    wait_for 5 is_active "$1" || fail "$2 is not active again"
}

# The operator's way into the settings: "OK" on the welcome window (a click: a key sent to a
# window just mapped can be lost before it has the focus), then the settings button of the main
# window. Sets `main` and `settings` to their windows.
open_settings() {
    wait_window Form1 600
    click_at "$(window_of Form1)" 218 55
    wait_window Form2 300
    main=$(window_of Form2)
    click_at "$main" 415 64
    wait_window Form4 300
    settings=$(window_of Form4)
    wait_colour_of "$settings" 10 10 100 4 "rgb(166,202,240)" 0.95 "the settings window"
}

# "Taxrirlash": the times in the unlocked fields turn lime.
unlock_times() {
    wait_active "$settings" "the settings window"
    click_at "$settings" 250 317
    wait_colour_of "$settings" 30 110 50 16 "rgb(0,255,0)" 0.05 "the unlocked time fields"
}

# Types a time into the field at client X Y of the settings window (shift 1: 2 px edge + box
# (16,44) + field place); the field takes the digits, jumping the ':'.
type_time() {
    click_at "$settings" "$1" "$2"
    xdotool key --clearmodifiers Home
    # shellcheck disable=SC2046
    xdotool key --clearmodifiers --delay 30 $(echo "$3" | sed 's/./& /g')
}

# "Ok": the settings window goes, and the main window is back.
close_settings() {
    click_at "$settings" 90 317
    wait_gone Form4 100
    wait_window Form2 100
    wait_colour_of "$main" 205 124 150 8 "rgb(0,255,0)" 0.95 "the main window"
}
