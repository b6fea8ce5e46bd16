#!/bin/sh
# Kills the real program at random moments while its page writes saves (up to 3 MiB),
# a game file through legeAb, and, in some runs, window.txt through the close; the page also
# imports the DOS edition of one of two source folders (A, B) over and over. Half the kills
# are TerminateProcess (taskkill /F), half SIGKILL of the Wine process from outside. Then
# IMPORT_KILLS more runs are each killed by SIGKILL just as the import's replace of the
# edition's files begins, or a moment later. After every kill each file must hold one complete
# version, the DOS edition must hold the files of one import (unless the replace's journal
# lies there, which the next start finishes), and the next run's writes must succeed. Each
# start must have removed the temporaries ("~vv" + 8 hex digits + ".tmp") that the kill
# before it left in Saves, Game\windows and Game\dos before its page runs, and the page must
# find the edition whole. A last run ends by itself; then nothing of the kills is left.
#   crash_safety.sh BIN_DIR WORK_DIR [KILLS [IMPORT_KILLS [SEED]]]
# SEED shifts the random moments, so that runs of the script side by side kill at moments of
# their own.
set -eu
bin=$1
work=$2
kills=${3:-200}
import_kills=${4:-100}
seed=${5:-0}
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/www"
# A name of the run's own: a kill by name (taskkill /IM) must never reach the program of
# another run of this script beside it.
program=Kill_$(basename "$work").exe
cp "$bin/Vantorel.exe" "$work/$program"
cp "$bin/WebView2Loader.dll" "$work/WebView2Loader.dll"
cp "$here/crash_page.html" "$work/www/index.html"
log="$work/browser.log"
dos=$work/Game/dos
journal=$dos/replace.journal
dos_files="VANTOREL.EXE HCEOKRU.DAT HCEOKRU.NDX SHARED.DAT SHARED.NDX LANGUAGE.DAT LANGUAGE.NDX"
bad=0
saves=0
game_files=0
window_states=0
leftovers=0
game_leftovers=0
editions=0
pending=0
before_run=""
done_kills=0
clean_ends=0
runs=0
import_runs=0
killed_old=0
killed_pending=0
killed_new=0
killed_midway=0

# The two sources, outside the program folder (which a search of dateien may look through):
# each file of A holds "A" repeated, of B "B", in sizes of their own.
sources=$work.sources
rm -rf "$sources"
for letter in A B; do
    mkdir -p "$sources/$letter"
    size=4000
    for name in $dos_files; do
        head -c "$size" /dev/zero | tr '\0' "$letter" >"$sources/$letter/$name"
        size=$((size + 2345))
    done
done
source_a=$(winepath -w "$sources/A" 2>/dev/null)
source_b=$(winepath -w "$sources/B" 2>/dev/null)
[ -n "$source_a" ] && [ -n "$source_b" ] || { echo "winepath names no Windows path of $sources"; exit 1; }
source=$source_a
letter_now=A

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

# The DOS edition: each file one letter throughout, all files the same letter (or none there
# yet), unless the replace's journal lies there for the next start to finish.
check_edition() {
    if [ -e "$journal" ]; then
        pending=$((pending + 1))
        return 0
    fi
    letters=""
    count=0
    for name in $dos_files; do
        file=$dos/$name
        [ -f "$file" ] || continue
        count=$((count + 1))
        letter=$(head -c 1 "$file")
        others=$(tr -d "$letter" <"$file" | wc -c)
        [ "$others" -eq 0 ] || fail "edition: $name torn"
        case "$letters" in *"$letter"*) ;; *) letters="$letters$letter" ;; esac
    done
    [ "$count" -eq 0 ] && return 0
    editions=$((editions + 1))
    [ "$count" -eq 7 ] && [ "${#letters}" -eq 1 ] || fail "edition mixed: $count files of $letters"
    edition_letter=$letters
}

# What the start of the run just begun had to remove before its page ran.
check_start() {
    for old in $before_run; do
        [ ! -e "$old" ] || fail "run $runs: $(basename "$old") outlived the next start"
    done
    if grep -q "^page edition-mixed" "$log"; then
        fail "run $runs: $(grep "^page edition-mixed" "$log" | head -1)"
    fi
}

# Starts a run in the background (pid), importing from source when test mode is on.
start_run() {
    : >"$log"
    # The temporaries that earlier kills left, as this run starts.
    before_run=$(find "$work/Saves" "$work/Game/windows" "$dos" -maxdepth 1 -name '~vv*.tmp' 2>/dev/null | sort)
    if [ "$1" = mute ]; then
        env -u VANTOREL_TEST VANTOREL_TB_LOG="$log" wine "$work/$program" --mute \
            </dev/null >/dev/null 2>&1 &
    else
        # Each run imports from the other source than the run before, so that its first
        # import replaces every file of the edition.
        if [ "$letter_now" = A ]; then
            source=$source_b letter_now=B
        else
            source=$source_a letter_now=A
        fi
        VANTOREL_TEST=$source VANTOREL_TB_LOG="$log" wine "$work/$program" </dev/null >/dev/null 2>&1 &
    fi
    pid=$!
}

wait_for_page() {
    n=0
    while ! grep -q "^page started" "$log" 2>/dev/null && [ $n -lt 200 ] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.05
        n=$((n + 1))
    done
}

# After a kill: every file whole, temporaries counted.
check_after_kill() {
    if grep -q "failed" "$log"; then
        fail "run $runs: $(grep failed "$log" | head -1)"
    fi
    leftovers=$((leftovers + $(find "$work/Saves" "$work/Game" \( -name '*.new' -o -name '~vv*.tmp' \) 2>/dev/null | wc -l)))
    game_leftovers=$((game_leftovers + $(find "$work/Game" -name '~vv*.tmp' 2>/dev/null | wc -l)))
    for slot in 0 1 2; do check_save "$work/Saves/s$slot.json"; done
    check_game_file
    check_window_state
    check_edition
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
    # Every fourth run closes by itself and writes window.txt (not in test mode, no import).
    if [ $((runs % 4)) -eq 0 ]; then start_run mute; else start_run import; fi
    # Wait for the page, then kill at a random moment of its writing.
    wait_for_page
    check_start
    sleep "$(awk -v s="$((runs + seed))" 'BEGIN { srand(s); printf "%.3f", rand() * 0.8 }')"
    killed=0
    if kill -0 "$pid" 2>/dev/null; then
        if [ $((runs % 2)) -eq 0 ]; then
            kill -9 "$pid" 2>/dev/null && killed=1
        else
            wine taskkill /F /IM "$program" </dev/null >/dev/null 2>&1 && killed=1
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
    check_after_kill
done

# Kills aimed at the replace: once the journal is there or the edition's temporaries begin
# to go (they are renamed onto their targets), and then after a random spin of up to a few
# milliseconds. Only the shell's own commands run in the watch, so that it keeps up.
while [ "$import_runs" -lt "$import_kills" ]; do
    runs=$((runs + 1))
    import_runs=$((import_runs + 1))
    spin=$(awk -v s="$((runs + seed))" 'BEGIN { srand(s); printf "%d", rand() * 3000 }')
    start_run import
    wait_for_page
    check_start
    most=0
    watched=0
    while kill -0 "$pid" 2>/dev/null && [ "$watched" -lt 2000000 ]; do
        watched=$((watched + 1))
        [ -e "$journal" ] && break
        set -- "$dos"/~vv*.tmp
        [ -e "$1" ] || set --
        [ $# -lt "$most" ] && break
        [ $# -gt "$most" ] && most=$#
    done
    i=0
    while [ "$i" -lt "$spin" ]; do i=$((i + 1)); done
    if kill -9 "$pid" 2>/dev/null; then
        done_kills=$((done_kills + 1))
    else
        fail "run $runs: the program ended before its import was killed"
    fi
    wait "$pid" 2>/dev/null || true
    edition_letter=""
    check_after_kill
    if [ -e "$journal" ]; then
        killed_pending=$((killed_pending + 1))
        # Some of the edition's files renamed, some not: the edition on disk is mixed until
        # the next start finishes the replace.
        set -- "$dos"/~vv*.tmp
        [ -e "$1" ] || set --
        [ $# -gt 0 ] && [ $# -lt 7 ] && killed_midway=$((killed_midway + 1))
    elif [ "$edition_letter" = "$letter_now" ]; then
        killed_new=$((killed_new + 1))
    else
        killed_old=$((killed_old + 1))
    fi
done

# A last run that ends by itself: its start finishes what the last kill left.
runs=$((runs + 1))
start_run mute
wait "$pid" 2>/dev/null || fail "the last run did not end cleanly"
check_start
grep -q "^page edition" "$log" || fail "the last run's page did not run"
[ ! -e "$journal" ] || fail "a journal is left after the last run"
rest=$(find "$work/Saves" "$work/Game" -maxdepth 2 \( -name '*.new' -o -name '~vv*.tmp' \) 2>/dev/null | wc -l)
[ "$rest" -eq 0 ] || fail "$rest temporaries left after the last run"
check_edition

echo "crash safety: runs $runs, kills $done_kills, clean ends $clean_ends, leftover temporaries met $leftovers (of Game $game_leftovers)"
echo "checked after kills: saves $saves, game files $game_files, window states $window_states, DOS editions $editions; journals left for the next start $pending"
echo "kills aimed at the replace: $import_runs, edition old $killed_old, replace pending $killed_pending (part renamed $killed_midway), edition new $killed_new"
echo "bad files: $bad"
[ "$bad" -eq 0 ]
