# Helpers for the end-to-end tests: the built program on the virtual display that scripts/test
# started (DISPLAY, PULSE_SERVER), driven from outside with xdotool and checked by screenshots.
set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/morvando-e2e.XXXXXX)
APP_PID=""

e2e_cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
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

# Starts the program in the background; extra environment as VAR=value arguments.
start_app() {
    env "$@" "$MORVANDO_BIN" >"$E2E_TMP/app.log" 2>&1 &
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

# Waits up to N tenths of a second for a window to be mapped (or unmapped with "gone").
wait_window() {
    local role=$1 tenths=${2:-100} i
    for ((i = 0; i < tenths; i++)); do
        window_of "$role" >/dev/null && return 0
        sleep 0.1
    done
    fail "window $role did not appear"
}
wait_gone() {
    local role=$1 tenths=${2:-100} i
    for ((i = 0; i < tenths; i++)); do
        window_of "$role" >/dev/null || return 0
        sleep 0.1
    done
    fail "window $role did not disappear"
}

# Waits for the program to end and sets EXIT_STATUS (call it directly, not in $(...): only
# this shell can collect its child's status).
wait_exit() {
    local tenths=${1:-100} i
    for ((i = 0; i < tenths; i++)); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            EXIT_STATUS=0
            wait "$APP_PID" || EXIT_STATUS=$?
            APP_PID=""
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not end"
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

# Fails unless the program is still running after a moment.
expect_running() {
    sleep "${2:-0.7}"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after $1"
}

key_to() {
    local w=$1 i
    shift
    # A key typed before the window manager has made the window active can be lost.
    for ((i = 0; i < 30; i++)); do
        xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$w" ] && break
        sleep 0.1
    done
    sleep 0.2
    xdotool key --clearmodifiers "$@"
}

# The share (0..1) of a screenshot's rectangle whose pixels are within 15 % of a colour.
colour_share() {
    local shot=$1 x=$2 y=$3 w=$4 h=$5 colour=$6
    convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 15% -fill white -opaque "$colour" \
        -fill black +opaque white -format "%[fx:mean]" info:
}

# Fails unless at least a share of the rectangle (client coordinates of window $2) has the colour.
expect_colour() {
    local shot=$1 w=$2 x=$3 y=$4 cw=$5 ch=$6 colour=$7 least=$8 what=$9 ox oy share
    read -r ox oy < <(window_origin "$w")
    share=$(colour_share "$shot" $((ox + x)) $((oy + y)) "$cw" "$ch" "$colour")
    awk -v s="$share" -v l="$least" 'BEGIN { exit !(s >= l) }' ||
        fail "$what: only $share of the area is $colour"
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
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR
}

# Waits for the program's error box to be the active window.
wait_error_box() {
    local w i
    for ((i = 0; i < ${1:-50}; i++)); do
        w=$(xdotool getactivewindow 2>/dev/null) || w=""
        if [ -n "$w" ] && ! xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"Form' &&
            xdotool getwindowname "$w" 2>/dev/null | grep -qi morvando; then
            return 0
        fi
        sleep 0.1
    done
    fail "no error box"
}

# Waits for a window to be the active one again.
wait_active() {
    local w=$1 what=$2 i
    for ((i = 0; i < 50; i++)); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$w" ] && return 0
        sleep 0.1
    done
    fail "$what is not active again"
}
