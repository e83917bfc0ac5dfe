#!/usr/bin/env bash
# The real program under valgrind's memcheck for about ten seconds on the virtual display of
# scripts/test: the welcome window, Enter, the main window ticking, then "Chiqish". Fails when a
# block is definitely lost where our own code allocated it. Valgrind cannot run the sanitized
# test build, so the program is built plainly (Debug) into a build folder outside the source tree
# (ctest passes one under its own; by hand a folder under $TMPDIR). Exit 77: skipped.
# Usage: valgrind.sh [repository root [build folder]]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
command -v valgrind >/dev/null || { echo "valgrind is not installed: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed: skipped"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display: skipped"; exit 77; }

build=${2:-${TMPDIR:-/tmp}/morvando-build-valgrind}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANDO_SANITIZE=OFF \
      -DMORVANDO_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target morvando >/dev/null
MORVANDO_BIN="$build/bin/morvando"

. "$root/tests/e2e/lib.sh"
log="$E2E_TMP/memcheck.log"
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --num-callers=40 --fullpath-after="$root/" \
    --log-file="$log" "$MORVANDO_BIN" >"$E2E_TMP/app.log" 2>&1 &
APP_PID=$!

wait_window Form1 600 # valgrind starts the program slowly
key_to "$(window_of Form1)" Return
wait_window Form2 300
main=$(window_of Form2)
# The clock and the set-up prompt tick meanwhile: until the window has shown eight different
# times and the prompt has blinked (shown, hidden) four times over, as screenshots of each.
declare -A clock_faces=()
prompt_face="" prompt_changes=0
ticked() {
    local shot="$E2E_TMP/tick.png" face
    import -window "$main" "$shot" || return 1
    face=$(convert "$shot" -crop 180x70+15+80 +repage -format '%#' info:) # the clock panel
    clock_faces[$face]=1
    face=$(convert "$shot" -crop 270x50+60+25 +repage -format '%#' info:) # the prompt
    [ -n "$prompt_face" ] && [ "$face" != "$prompt_face" ] && prompt_changes=$((prompt_changes + 1))
    prompt_face=$face
    [ "${#clock_faces[@]}" -ge 8 ] && [ "$prompt_changes" -ge 4 ]
}
WAIT_EVERY=0.2 wait_for 120 ticked ||
    fail "the clock showed ${#clock_faces[@]} times and the prompt changed $prompt_changes times"
key_to "$main" space
wait_exit 600
[ "$EXIT_STATUS" = 0 ] || { cat "$E2E_TMP/app.log"; fail "exit status $EXIT_STATUS"; }

# A leak is ours when the first frame past the allocator (and past inlined library headers)
# is in the program's sources.
ours=$(awk '
    /definitely lost in loss record/ { inblock = 1; past = 0; decided = 0; head = $0; next }
    inblock && /^==[0-9]+== *$/ { inblock = 0; next }
    inblock && !decided && /(at|by) 0x/ {
        if ($0 ~ /(malloc|calloc|realloc|operator new|memalign)/ && !past) next
        past = 1
        if ($0 ~ /\/usr\/include\//) next
        decided = 1
        if ($0 ~ /\((app|forms|components|schedule|sound|desktop)\/[^:]+:[0-9]+\)/) { print head; print }
    }' "$log")
cp "$log" "$build/memcheck.log" # kept for a look after the run
grep -E "definitely lost:|ERROR SUMMARY" "$log" | sed 's/^==[0-9]*== //'
if [ -n "$ours" ]; then
    echo "$ours"
    fail "memory definitely lost in the program's own code (log: $build/memcheck.log)"
fi
echo "1 passed, 0 failed"
