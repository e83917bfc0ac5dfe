#!/usr/bin/env bash
# The program in a Wayland session (weston). With an X server at hand (XWayland) it runs through
# it and keeps its window rules: the welcome window centred, the main window owned by it. On
# Wayland alone it runs without a word on stderr, and a close request never leaves it running
# with no window. Headless weston gives the screenshots; weston nested in an Xvfb gives a seat,
# so that keys and clicks sent to that Xvfb reach the program.
. "$(dirname "$0")/lib.sh"

for tool in weston Xwayland weston-screenshooter Xvfb xdotool xdpyinfo xwininfo convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q 'install ok installed' ||
    { echo "SKIP: qt6-wayland is not installed"; exit 77; }

RUNTIME="$E2E_TMP/runtime"
mkdir -p "$RUNTIME" "$E2E_TMP/shots"
chmod 700 "$RUNTIME"
# Where XWayland puts its socket; Xvfb makes it too, but the headless phase starts no Xvfb.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
WIDTH=1024
HEIGHT=768
DAEMONS=()

wl_cleanup() {
    local status=$? p
    set +e
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
    for ((p = ${#DAEMONS[@]} - 1; p >= 0; p--)); do
        kill "${DAEMONS[p]}" 2>/dev/null
        wait "${DAEMONS[p]}" 2>/dev/null
    done
    rm -rf "$E2E_TMP"
    exit $status
}
trap wl_cleanup EXIT
# A signal ends the script through the same clean-up, so no compositor outlives it.
trap 'exit 1' INT TERM HUP PIPE

# Starts weston with XWayland on a socket of the private runtime folder; sets XDISPLAY to its
# XWayland display. Arguments: socket name, backend, then environment (DISPLAY for x11).
weston_start() {
    local socket=$1 backend=$2 log="$E2E_TMP/$1.log"
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$RUNTIME" "$@" \
        weston --backend="$backend" --use-pixman --xwayland --debug --idle-time=0 \
        --socket="$socket" --width=$WIDTH --height=$HEIGHT >"$log" 2>&1 &
    DAEMONS+=($!)
    wait_for 10 grep -q "xserver listening on display" "$log" &&
        wait_for 10 test -S "$RUNTIME/$socket" ||
        fail "weston ($backend) did not start: $(tail -n 3 "$log")"
    XDISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)
    wait_for 10 xdpyinfo -display "$XDISPLAY" || fail "XWayland $XDISPLAY did not answer"
}

weston_stop() {
    kill "${DAEMONS[-1]}" 2>/dev/null || true
    wait "${DAEMONS[-1]}" 2>/dev/null || true
    unset 'DAEMONS[-1]'
}

# Starts the program with only the display variables given: VAR=value..., then -- and its
# arguments.
run_app() {
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        vars+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    # The slow unwinder, so that a leak's stack reaches past a library unloaded at exit (the
    # suppressions in tests/support/lsan.supp name the caller).
    vars+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0")
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$RUNTIME" "${vars[@]}" \
        "$MORVANDO_BIN" "$@" >"$E2E_TMP/app.out" 2>"$APP_LOG" &
    APP_PID=$!
}

stop_app() {
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
}

quiet() {
    [ ! -s "$APP_LOG" ] || fail "$1 wrote on stderr"
}

# A screenshot of the compositor's output (the compositor must run with --debug).
wl_shot() {
    local socket=$1 out=$2
    rm -f "$E2E_TMP"/shots/*.png
    (cd "$E2E_TMP/shots" && XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY="$socket" \
        weston-screenshooter >/dev/null 2>&1) || fail "weston-screenshooter failed"
    mv "$E2E_TMP"/shots/*.png "$out"
    [ -n "${E2E_KEEP:-}" ] && cp "$out" "$E2E_KEEP/"
    return 0
}

# The box around the pixels of a colour in a screenshot, "W H X Y", or "0 0 0 0" if none.
colour_box() {
    local box
    box=$(convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format "%@" info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || { echo "0 0 0 0"; return; }
    echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
}

AQUA="rgb(0,255,255)"     # the welcome window
SKY="rgb(166,202,240)"    # the main window

# Succeeds when a new screenshot (kept as $E2E_TMP/now.png) has a colour covering at least a
# W x H box; with W 0, when it has the colour in no box 50 pixels wide.
colour_on_screen() {
    local socket=$1 colour=$2 w=$3 h=$4 bw bh
    wl_shot "$socket" "$E2E_TMP/now.png"
    read -r bw bh _ _ < <(colour_box "$E2E_TMP/now.png" "$colour")
    if [ "$w" = 0 ]; then
        [ "$bw" -lt 50 ]
    else
        [ "$bw" -ge "$w" ] && [ "$bh" -ge "$h" ]
    fi
}
# Waits up to 15 s for a screenshot in which a colour covers at least a W x H box.
wait_colour() {
    WAIT_EVERY=0.2 wait_for 15 colour_on_screen "$1" "$2" "$3" "$4" ||
        fail "$5 is not on screen"
}
wait_no_colour() {
    WAIT_EVERY=0.2 wait_for 15 colour_on_screen "$1" "$2" 0 0 || fail "$3 is still on screen"
}

alive() {
    kill -0 "$APP_PID" 2>/dev/null || fail "$1: the program ended"
}

# --- Headless weston: which platform the program picks, and where the welcome window is ---
weston_start hl headless-backend.so
export DISPLAY=$XDISPLAY # for lib.sh's window_of

# Both an X server and Wayland: the program is an X client, its welcome window centred.
# Now and then weston's X window manager drops the position a window asks for (its map request
# races the window's surface) and puts the window in its own corner: the program's request is
# checked at every start, the placement on a start where the compositor kept to it.
centre="$(((WIDTH - 314) / 2)) $(((HEIGHT - 110) / 2))"
for attempt in 1 2 3 4 5; do
    run_app DISPLAY="$XDISPLAY" WAYLAND_DISPLAY=hl
    wait_window Form1
    welcome=$(window_of Form1)
    asked=$(xprop -id "$welcome" WM_NORMAL_HINTS | sed -n 's/.*user specified location: \([0-9]*\), \([0-9]*\)/\1 \2/p')
    [ "$asked" = "$centre" ] || fail "welcome window asks for '$asked', not the centre $centre"
    sleep 0.5 # nothing tells from outside when weston's window manager has placed it
    read -r x y < <(window_origin "$welcome")
    [ "$x $y" = "$centre" ] && break
    echo "note: start $attempt: weston put the welcome window at $x $y, not where it asked"
    stop_app
done
[ "$x $y" = "$centre" ] || fail "welcome window at $x $y, not centred"
wait_colour hl "$AQUA" 280 90 "welcome window on XWayland"
read -r bw bh bx by < <(colour_box "$E2E_TMP/now.png" "$AQUA")
cx=$((bx + bw / 2)) cy=$((by + bh / 2))
((cx >= WIDTH / 2 - 3 && cx <= WIDTH / 2 + 3 && cy >= HEIGHT / 2 - 3 && cy <= HEIGHT / 2 + 3)) ||
    fail "welcome window drawn around $cx,$cy, not the centre"
cp "$E2E_TMP/now.png" "$E2E_TMP/xcb.png"
quiet "the program on XWayland"
stop_app

# A platform the user names stands: Wayland although an X server is at hand.
for how in env arg; do
    if [ $how = env ]; then
        run_app DISPLAY="$XDISPLAY" WAYLAND_DISPLAY=hl QT_QPA_PLATFORM=wayland
    else
        run_app DISPLAY="$XDISPLAY" WAYLAND_DISPLAY=hl -- -platform wayland
    fi
    wait_colour hl "$AQUA" 280 90 "welcome window on Wayland ($how)"
    window_of Form1 >/dev/null && fail "the user's Wayland choice ($how) was not kept"
    alive "Wayland chosen by $how"
    quiet "the program on Wayland chosen by $how"
    stop_app
done

# Wayland alone: the program runs and shows its window without a word.
run_app WAYLAND_DISPLAY=hl
wait_colour hl "$AQUA" 280 90 "welcome window on Wayland alone"
sleep 1 # a fixed time: the program must stay up and quiet
alive "Wayland alone"
quiet "the program on Wayland alone"
stop_app
weston_stop

# --- weston nested in an Xvfb: keys and clicks from that Xvfb reach the program ---
n=120
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
DAEMONS+=($!)
OUTER=":$n"
wait_for 10 xdpyinfo -display "$OUTER" || fail "Xvfb $OUTER did not start"
weston_start nest x11-backend.so DISPLAY="$OUTER"
export DISPLAY=$XDISPLAY

# The nested compositor turns pointer moves into relative ones: leave its window, then enter
# it at the point wanted (output and Xvfb coordinates are the same, the output at 0,0).
# Nothing outside shows when the compositor has taken a move in, hence the fixed pauses.
point_at() {
    DISPLAY=$OUTER xdotool mousemove $((WIDTH + 100)) $((HEIGHT + 100))
    sleep 0.2
    DISPLAY=$OUTER xdotool mousemove "$1" "$2"
    sleep 0.3
}
press() {
    DISPLAY=$OUTER xdotool key "$@"
}

mkdir -p "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/xdg-open" <<EOF
#!/bin/sh
{ env; echo "OPENED=\$1"; } >"$E2E_TMP/opener.part" && mv "$E2E_TMP/opener.part" "$E2E_TMP/opener.env"
EOF
chmod +x "$E2E_TMP/bin/xdg-open"

# On XWayland: Enter on the welcome window opens the main window, owned by the welcome window.
run_app DISPLAY="$XDISPLAY" WAYLAND_DISPLAY=nest PATH="$E2E_TMP/bin:$PATH"
wait_window Form1
welcome=$(window_of Form1)
point_at $((WIDTH / 2)) $((HEIGHT - 50))
# A key pressed before the compositor has given the window the focus would be lost.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
wait_for 5 focused "$welcome" || true
press Return
wait_window Form2
wait_gone Form1
main=$(window_of Form2)
owner=$(xprop -id "$main" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
if [ -z "$owner" ] || [ $((owner)) != "$welcome" ]; then
    fail "main window owned by '$owner', not by the welcome window $welcome"
fi
# A link of the about window starts the desktop's opener, which must not inherit the program's
# platform order: a stand-in opener records its environment.
wait_colour nest "$SKY" 440 220 "main window on XWayland"
read -r x y < <(window_origin "$main")
point_at $((x + 415)) $((y + 22)) # "HELP"
DISPLAY=$OUTER xdotool click 1
wait_window Form3
about=$(window_of Form3)
wait_colour nest "$AQUA" 60 10 "about window's heading"
read -r x y < <(window_origin "$about")
point_at $((x + 154)) $((y + 495)) # the web site's address
DISPLAY=$OUTER xdotool click 1
wait_for 5 test -s "$E2E_TMP/opener.env" || true
grep -q '^OPENED=' "$E2E_TMP/opener.env" 2>/dev/null || fail "the link did not start the opener"
grep -q '^QT_QPA_PLATFORM=' "$E2E_TMP/opener.env" &&
    fail "the opener inherited $(grep '^QT_QPA_PLATFORM=' "$E2E_TMP/opener.env")"
quiet "the program on XWayland"
stop_app

# Wayland alone: the main window's close box leaves the welcome window on screen, from which
# Enter leads back to the main window, whose "Chiqish" ends the program.
run_app WAYLAND_DISPLAY=nest
wait_colour nest "$AQUA" 280 90 "welcome window on Wayland alone"
sleep 1 # nothing tells from outside when the compositor has given it the focus
point_at $((WIDTH / 2)) $((HEIGHT - 50))
press Return
wait_colour nest "$SKY" 440 220 "main window on Wayland alone"
wait_no_colour nest "$AQUA" "welcome window after Enter"
cp "$E2E_TMP/now.png" "$E2E_TMP/wayland-main.png"
read -r bw bh bx by < <(colour_box "$E2E_TMP/wayland-main.png" "$SKY")
# The close box of the title bar the toolkit draws: at the right end, above the client area.
point_at $((bx + bw - 8)) $((by - 20))
DISPLAY=$OUTER xdotool click 1
wait_colour nest "$AQUA" 280 90 "welcome window after the close request"
wait_no_colour nest "$SKY" "main window after the close request"
cp "$E2E_TMP/now.png" "$E2E_TMP/wayland-closed.png"
alive "the close request"
point_at $((WIDTH / 2)) $((HEIGHT - 50))
press Return
wait_colour nest "$SKY" 440 220 "main window back from the welcome window"
press space # "Chiqish" holds the focus
wait_exit 100
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
quiet "the program on Wayland alone"
[ -n "${E2E_KEEP:-}" ] && cp "$E2E_TMP"/*.png "$E2E_KEEP"/
echo "wayland: passed"
