#!/usr/bin/env bash
# The program starts on its welcome window; Enter confirms it and the main window appears;
# "Chiqish" ends the program with status 0.
. "$(dirname "$0")/lib.sh"
need_display

start_app
wait_window Form1
welcome=$(window_of Form1)
xprop -id "$welcome" _NET_WM_NAME | grep -q '"Morvando  v.3.3"' || fail "welcome window title"
screenshot "$E2E_TMP/welcome.png"
read -r x y < <(window_origin "$welcome")
[ "$(pixel "$E2E_TMP/welcome.png" $((x + 20)) $((y + 20)))" = "0,255,255" ] || fail "welcome window is not aqua"

key_to "$welcome" Return
wait_window Form2
wait_gone Form1
main=$(window_of Form2)
main_sky_blue() {
    screenshot "$E2E_TMP/main.png"
    read -r x y < <(window_origin "$main")
    [ "$(pixel "$E2E_TMP/main.png" $((x + 12)) $((y + 12)))" = "166,202,240" ]
}
wait_for 15 main_sky_blue || fail "main window is not sky blue"
[ -n "${E2E_KEEP:-}" ] && cp "$E2E_TMP"/*.png "$E2E_KEEP"/

# "Chiqish" holds the focus at the first showing: Space ends the program.
key_to "$main" space
wait_exit 50
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
echo "1 passed, 0 failed"
