#!/bin/sh
# CTest's emulator for the test programs: runs one under Wine and, when it fails, says how
# it ended. A program that dies before it prints anything (Wine failing to start it, a
# crash in its start-up) would otherwise show as a failure with no output at all; here the
# exit code and Wine's last error messages follow it.
#   run_under_wine.sh SCRATCH_DIR EMULATOR... PROGRAM.exe [ARGUMENTS...]
# SCRATCH_DIR is where the tests make their scratch folders (VANTOREL_TEST_SCRATCH, unless
# already set), outside the windows-tests folder a maintainer copies to Windows.
# Wine's error channel goes to a file of its own (the program's own standard error is passed
# on after it ends), so the output CTest shows is what the program printed.
set -u
scratch=$1
shift
if [ -z "${VANTOREL_TEST_SCRATCH:-}" ]; then
    # The Windows path of the Unix folder, through the drive Wine maps to /.
    VANTOREL_TEST_SCRATCH="Z:$(printf '%s' "$scratch" | tr / '\\')"
    export VANTOREL_TEST_SCRATCH
fi
messages=$(mktemp "${TMPDIR:-/tmp}/run_under_wine.XXXXXX")
trap 'rm -f "$messages"' EXIT
# Wine's messages start with the thread id (none yet while a process starts) and the class:
# "0124:err:module:...".
wine_line='^\([0-9a-f]\{4,8\}:\)\{0,1\}\(err\|fixme\|warn\|trace\):'
# Error messages of every Wine channel, and nothing else of Wine's. Now and then Wine's
# loader finds the fixed address of the shared user data taken by the Unix process's own
# random layout and ends the new process before any of its code runs ("failed to map the
# shared user data", exit code 1): nothing of the test ran, so the start is made again.
attempt=1
while :; do
    WINEDEBUG="${WINEDEBUG:+$WINEDEBUG,}err+all" "$@" 2>"$messages"
    status=$?
    [ "$status" -ne 0 ] && [ "$attempt" -lt 3 ] && grep -q "failed to map the shared user data" "$messages" || break
    echo "run_under_wine: Wine could not start the program (attempt $attempt): $(grep -m1 "failed to map the shared user data" "$messages"); starting it again" >&2
    attempt=$((attempt + 1))
done
grep -v "$wine_line" "$messages" >&2
if [ "$status" -ne 0 ]; then
    how="exit code $status"
    # The shell reports a program ended by a Unix signal as 128 + the signal.
    [ "$status" -gt 128 ] && how="$how (if from a signal: signal $((status - 128)))"
    echo "run_under_wine: $* ended with $how" >&2
    errors=$(grep -c "$wine_line" "$messages")
    if [ "$errors" -gt 0 ]; then
        echo "run_under_wine: Wine's last error messages (of $errors):" >&2
        grep "$wine_line" "$messages" | tail -n 20 | sed 's/^/    /' >&2
    else
        echo "run_under_wine: Wine printed no error message" >&2
    fi
fi
exit "$status"
