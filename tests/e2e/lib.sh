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

# Clicks at a point of a window's client area.
click_at() {
    local w=$1 x=$2 y=$3 ox oy
    read -r ox oy < <(window_origin "$w")
    xdotool mousemove --sync $((ox + x)) $((oy + y)) click 1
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
