#!/usr/bin/env bash
# Each window as the operator sees it on a real display with a window manager: colours and
# glyphs at known places, sizes from the window system, each window centred by its outer size,
# minimise and restore with their taskbar entries, the about window's fixed size, and real keys
# after "Boshlash".
. "$(dirname "$0")/lib.sh"
need_display
need_sound_server

# The file list shows the *.wav of the program's working directory.
cd "$E2E_TMP"
sox -n -r 44100 -c 1 -b 16 bell.wav synth 0.3 sine 1000 vol 0.5

start_app
wait_window Form1
welcome=$(window_of Form1)
wait_colour_of "$welcome" 12 12 20 10 "rgb(0,255,255)" 0.95 "the welcome window"
shot="$E2E_TMP/welcome.png"
screenshot "$shot"
[ -n "${E2E_KEEP:-}" ] && cp "$shot" "$E2E_KEEP/"
[ "$(window_size "$welcome")" = "314 110" ] || fail "welcome window size $(window_size "$welcome")"
expect_centred "$welcome" "welcome window"
expect_colour "$shot" "$welcome" 12 12 20 10 "rgb(0,255,255)" 0.95 "welcome aqua"
expect_colour "$shot" "$welcome" 52 37 94 37 "rgb(0,128,0)" 0.03 "Chiqish glyph and caption"
expect_colour "$shot" "$welcome" 172 37 93 38 "rgb(0,128,0)" 0.03 "OK glyph and caption"

key_to "$welcome" Return
wait_window Form2
main=$(window_of Form2)
wait_colour_of "$main" 205 124 150 8 "rgb(0,255,0)" 0.95 "the main window"
shot="$E2E_TMP/main.png"
screenshot "$shot"
[ -n "${E2E_KEEP:-}" ] && cp "$shot" "$E2E_KEEP/"
[ "$(window_size "$main")" = "471 245" ] || fail "main window size $(window_size "$main")"
expect_centred "$main" "main window"
expect_colour "$shot" "$main" 10 10 40 8 "rgb(166,202,240)" 0.95 "main sky blue"
expect_colour "$shot" "$main" 30 124 150 8 "rgb(0,255,0)" 0.95 "clock panel lime"
expect_colour "$shot" "$main" 205 124 150 8 "rgb(0,255,0)" 0.95 "status panel lime"
expect_colour "$shot" "$main" 364 14 4 14 "rgb(255,0,0)" 0.9 "minimise red"
expect_colour "$shot" "$main" 395 15 6 12 "rgb(192,192,192)" 0.9 "HELP silver"
expect_colour "$shot" "$main" 205 90 160 40 "rgb(255,0,0)" 0.05 "status text red"
expect_colour "$shot" "$main" 20 193 141 37 "rgb(0,128,0)" 0.03 "Chiqish green"

# "-" minimises; the window is brought back from the desktop and "-" minimises it again.
click_at "$main" 374 22
wait_for 10 has_state "$main" _NET_WM_STATE_HIDDEN || fail "not minimised"
skips_taskbar "$main" && fail "the minimised main window has no taskbar entry to bring it back"
xdotool windowactivate --sync "$main" 2>/dev/null || true
wait_for 10 not has_state "$main" _NET_WM_STATE_HIDDEN || fail "not restored"
wait_colour_of "$main" 10 10 40 8 "rgb(166,202,240)" 0.95 "the restored main window"
click_at "$main" 374 22
wait_for 10 has_state "$main" _NET_WM_STATE_HIDDEN || fail "not minimised again"
xdotool windowactivate --sync "$main" 2>/dev/null || true
wait_for 10 not has_state "$main" _NET_WM_STATE_HIDDEN || fail "not restored again"
wait_colour_of "$main" 10 10 40 8 "rgb(166,202,240)" 0.95 "the restored main window"

# The tools icon: the settings window in the main window's place.
click_at "$main" 414 62
wait_window Form4
wait_gone Form2
settings=$(window_of Form4)
wait_colour_of "$settings" 10 10 100 4 "rgb(166,202,240)" 0.95 "the settings window"
shot="$E2E_TMP/settings.png"
screenshot "$shot"
[ -n "${E2E_KEEP:-}" ] && cp "$shot" "$E2E_KEEP/"
[ "$(window_size "$settings")" = "574 362" ] || fail "settings size $(window_size "$settings")"
expect_centred "$settings" "settings window"
expect_colour "$shot" "$settings" 10 10 100 4 "rgb(166,202,240)" 0.95 "settings sky blue"
expect_colour "$shot" "$settings" 30 110 50 16 "rgb(128,128,128)" 0.5 "time field gray"
expect_colour "$shot" "$settings" 20 300 140 36 "rgb(0,128,0)" 0.03 "Ok green"
# A time changed to an incomplete one survives another window coming and going: Tab then shows
# the field's error, the focus comes back to the field and Escape gives back the time.
click_at "$settings" 250 317 # "Taxrirlash"
click_at "$settings" 59 179  # entry 5, 09:40:00
xdotool key Home 0 9 Delete  # 09:_0:00
xmessage -center "another window" &
other=$!
other_active() { is_active "$(xdotool search --onlyvisible --class xmessage | head -n 1)"; }
wait_for 10 other_active || fail "the other window did not take the focus"
kill "$other"
wait "$other" 2>/dev/null || true
click_at "$settings" 450 20 # the settings window's background
xdotool key Tab
wait_error_box
xdotool key Return
wait_active "$settings" "the settings window after the error box"
xdotool key Escape Tab
sleep 0.7 # a fixed time: no error box may come
[ "$(xdotool getactivewindow)" = "$settings" ] || fail "Escape did not give back the time"
# The program takes the clicks in order: the sound is chosen before "Ok" is handled.
double_click_at "$settings" 400 224 # bell.wav, the first file: the sound is chosen
click_at "$settings" 90 318 # "Ok"
wait_window Form2
main=$(window_of Form2)

# "HELP": the about window beside the main window; its frame does not resize it.
click_at "$main" 415 22
wait_window Form3
about=$(window_of Form3)
wait_colour_of "$about" 570 200 40 60 "rgb(40,25,15)" 0.1 "the about window"
[ "$(window_size "$about")" = "617 569" ] || fail "about size $(window_size "$about")"
expect_centred "$about" "about window"
xdotool windowsize "$about" 800 700 2>/dev/null || true
sleep 0.5 # a fixed time: the size must not change
[ "$(window_size "$about")" = "617 569" ] || fail "about resized to $(window_size "$about")"
shot="$E2E_TMP/about.png"
screenshot "$shot"
[ -n "${E2E_KEEP:-}" ] && cp "$shot" "$E2E_KEEP/"
expect_colour "$shot" "$about" 570 200 40 60 "rgb(40,25,15)" 0.1 "dark wooden background"
expect_colour "$shot" "$about" 32 145 90 18 "rgb(0,255,255)" 0.05 "aqua heading"
expect_colour "$shot" "$about" 130 480 250 30 "rgb(0,255,0)" 0.03 "lime contacts"
window_of Form2 >/dev/null || fail "the main window went away"

# Minimised from its own title bar, the about window gets no taskbar entry; "HELP" brings it back.
xdotool windowminimize --sync "$about" 2>/dev/null || true
wait_for 10 has_state "$about" _NET_WM_STATE_HIDDEN || fail "about not minimised"
skips_taskbar "$about" || fail "the minimised about window got a taskbar entry"
click_at "$main" 415 22
wait_for 10 not has_state "$about" _NET_WM_STATE_HIDDEN ||
    fail "HELP left the about window minimised"

# A close request from the window manager hides it; the main window stays.
xdotool windowactivate --sync "$about" 2>/dev/null || true
xdotool key alt+F4
wait_gone Form3
window_of Form2 >/dev/null || fail "the main window went away with the about window"

# "Boshlash" clicked, then keys as the operator presses them: it disables itself and no button
# holds the focus, so neither Enter (the disabled default button) nor Space does anything; Tab
# then reaches "Chiqish" and Space ends the program.
click_at "$main" 88 162 # "Boshlash"
xdotool key Return
expect_running "Enter after Boshlash"
xdotool key space
expect_running "Space after Boshlash"
xdotool key Tab space
wait_exit 100
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"

# A key that reaches the new welcome window before the desktop has activated it never chooses
# "Chiqish": the program goes on, on the main window when the key chose "OK". (A key sent to a
# window at the moment it is mapped is now and then lost.)
chose_ok=0
for run in 1 2 3 4; do
    start_app
    welcome=""
    # Looked for every 10 ms: the key is to reach the window as soon as it is mapped.
    for _ in $(seq 1000); do welcome=$(window_of Form1) && break; sleep 0.01; done
    [ -n "$welcome" ] || fail "window Form1 did not appear"
    xdotool key --window "$welcome" Return
    # xdotool presses through the window system when the window already has the focus, and
    # releases straight to the window when it no longer has it: the key would stay down.
    xdotool keyup Return
    wait_for 2 window_of Form2 || true
    expect_running "Enter on the new welcome window (start $run)" 0.3
    window_of Form2 >/dev/null && chose_ok=$((chose_ok + 1))
    kill "$APP_PID"
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
done
[ "$chose_ok" -ge 2 ] || fail "Enter on the new welcome window chose OK only $chose_ok times of 4"
echo "1 passed, 0 failed"
