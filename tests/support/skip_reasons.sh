#!/bin/sh
# Prints each test that CTest counted as skipped, with the reason the test gave, from
# CTest's log of the last run (Testing/Temporary/LastTest.log in the build folder): the
# end of the test command's output, where CTest itself names the skipped tests only.
#   skip_reasons.sh LAST_TEST_LOG
# A skipped GoogleTest case prints "FILE:LINE: Skipped", its message, then "[  SKIPPED ]";
# CTest then notes "Skip regular expression found in output." after the output.
set -eu
log=$1
[ -f "$log" ] || exit 0
tr -d '\r' <"$log" | awk '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; next }
    /^Output:$/ { output = 1; reading = 0; reason = ""; next }
    output && /^<end of output>$/ { output = 0; next }
    output {
        if (/^\[  SKIPPED \] /) { reading = 0; next }
        if (/: Skipped$/) { reading = 1; next }
        if (reading && $0 != "") reason = reason (reason == "" ? "" : " ") $0
        next
    }
    /^Skip regular expression found in output\./ {
        if (count++ == 0) print "\nSkipped tests and their reasons:"
        print "  " name ": " (reason == "" ? "(no reason given)" : reason)
    }
'
