#!/bin/sh
# Kills the real program at random moments while its page writes saves (up to 3 MiB),
# a game file through legeAb, and, in some runs, window.txt through the close. Half the
# kills are TerminateProcess (taskkill /F), half SIGKILL of the Wine process from outside.
# After every kill each file must hold one complete version, and the next run's writes
# must succeed despite any leftover temporary. A temporary of legeAb ("~vv" + 8 hex digits +
# ".tmp") that a kill left in Game\windows must be gone once a later run stored a game file
# there: the write removes what no running write holds.
#   crash_safety.sh BIN_DIR WORK_DIR [KILLS]
set -eu
bin=$1
work=$2
kills=${3:-200}
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/www"
cp "$bin/Vantorel.exe" "$work/VantorelKill.exe"
cp "$bin/WebView2Loader.dll" "$work/WebView2Loader.dll"
cp "$here/crash_page.html" "$work/www/index.html"
log="$work/browser.log"
bad=0
saves=0
game_files=0
window_states=0
leftovers=0
game_leftovers=0
before_run=""
done_kills=0
clean_ends=0
runs=0

fail() {
    echo "BAD: $*"
    bad=$((bad + 1))
}

# A save: "S<slot>:<generation>:<length>:" + length times one letter + ":E".
check_save() {
    file=$1
    [ -f "$file" ] || return 0
    saves=$((saves + 1))
    header=$(head -c 40 "$file" | sed -n 's/^\(S[0-9]:[0-9]*:[0-9]*:\).*/\1/p')
    [ -n "$header" ] || { fail "$file: no header"; return 0; }
    length=$(echo "$header" | cut -d: -f3)
    size=$(stat -c %s "$file")
    expected=$((${#header} + length + 2))
    [ "$size" -eq "$expected" ] || { fail "$file: $size bytes, header says $expected"; return 0; }
    [ "$(tail -c 2 "$file")" = ":E" ] || { fail "$file: no end mark"; return 0; }
    letter=$(tail -c +$((${#header} + 1)) "$file" | head -c 1)
    others=$(tail -c +$((${#header} + 1)) "$file" | head -c "$length" | tr -d "$letter" | wc -c)
    [ "$others" -eq 0 ] || fail "$file: mixed content"
}

# The game file: one letter repeated (a multiple of 3 bytes), then "END".
check_game_file() {
    file=$work/Game/windows/SHARED.DAT
    [ -f "$file" ] || return 0
    game_files=$((game_files + 1))
    size=$(stat -c %s "$file")
    [ $((size % 3)) -eq 0 ] && [ "$size" -ge 6 ] || { fail "game file: $size bytes"; return 0; }
    [ "$(tail -c 3 "$file")" = "END" ] || { fail "game file: no end mark"; return 0; }
    letter=$(head -c 1 "$file")
    others=$(head -c $((size - 3)) "$file" | tr -d "$letter" | wc -c)
    [ "$others" -eq 0 ] || fail "game file: mixed content"
}

check_window_state() {
    file=$work/Saves/window.txt
    [ -f "$file" ] || return 0
    window_states=$((window_states + 1))
    content=$(cat "$file")
    [ "$content" = fullscreen ] || [ "$content" = window ] || fail "window.txt: '$content'"
}

while [ "$done_kills" -lt "$kills" ]; do
    runs=$((runs + 1))
    [ "$runs" -le $((kills * 3)) ] || { echo "too many runs without kills"; exit 1; }
    : >"$log"
    # The game file temporaries that earlier kills left, as this run starts.
    before_run=$(find "$work/Game/windows" -maxdepth 1 -name '~vv*.tmp' 2>/dev/null | sort)
    # Every fourth run closes by itself and writes window.txt (not in test mode).
    if [ $((runs % 4)) -eq 0 ]; then
        env -u VANTOREL_TEST VANTOREL_TB_LOG="$log" wine "$work/VantorelKill.exe" --mute \
            </dev/null >/dev/null 2>&1 &
    else
        VANTOREL_TEST=1 VANTOREL_TB_LOG="$log" wine "$work/VantorelKill.exe" </dev/null >/dev/null 2>&1 &
    fi
    pid=$!
    # Wait for the page, then kill at a random moment of its writing.
    n=0
    while ! grep -q "^page started" "$log" 2>/dev/null && [ $n -lt 200 ] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.05
        n=$((n + 1))
    done
    sleep "$(awk -v s="$runs" 'BEGIN { srand(s); printf "%.3f", rand() * 0.8 }')"
    killed=0
    if kill -0 "$pid" 2>/dev/null; then
        if [ $((runs % 2)) -eq 0 ]; then
            kill -9 "$pid" 2>/dev/null && killed=1
        else
            wine taskkill /F /IM VantorelKill.exe </dev/null >/dev/null 2>&1 && killed=1
        fi
    fi
    # The page writes without end: the program must not outlive its round whatever the kill
    # above did (under load taskkill can fail), or the wait below lasts until the program has
    # grown out of the system's memory. After 10 s it is killed for sure.
    rm -f "$work/overdue"
    (sleep 10 && kill -9 "$pid" 2>/dev/null && : >"$work/overdue") </dev/null >/dev/null 2>&1 &
    watchdog=$!
    wait "$pid" 2>/dev/null || true
    kill "$watchdog" 2>/dev/null || true
    if [ -f "$work/overdue" ]; then
        echo "run $runs: the program was still running 10 s after the kill; killed again"
        killed=1
    fi
    if [ "$killed" -eq 1 ]; then done_kills=$((done_kills + 1)); else clean_ends=$((clean_ends + 1)); fi

    if grep -q "failed" "$log"; then
        fail "run $runs: $(grep failed "$log" | head -1)"
    fi
    # Temporaries a kill left behind; the next run must write through them.
    leftovers=$((leftovers + $(find "$work/Saves" "$work/Game" \( -name '*.new' -o -name '~vv*.tmp' \) 2>/dev/null | wc -l)))
    game_leftovers=$((game_leftovers + $(find "$work/Game" -name '~vv*.tmp' 2>/dev/null | wc -l)))
    if grep -q "^page stored" "$log"; then
        for old in $before_run; do
            [ ! -e "$old" ] || fail "run $runs: $(basename "$old") outlived a later write into Game/windows"
        done
    fi
    for slot in 0 1 2; do check_save "$work/Saves/s$slot.json"; done
    check_game_file
    check_window_state
done

echo "crash safety: runs $runs, kills $done_kills, clean ends $clean_ends, leftover temporaries met $leftovers (of legeAb $game_leftovers)"
echo "checked after kills: saves $saves, game files $game_files, window states $window_states; bad files: $bad"
[ "$bad" -eq 0 ]
