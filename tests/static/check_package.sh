#!/bin/sh
# Builds the player's package twice from scratch in separate folders, under umask 022 and
# 077: the two ZIPs must be byte for byte the same and hold exactly the program with its
# licence, Microsoft's loader (the vendored file, by checksum) with its licence and
# notices, the www note and the README, every text with Windows line endings.
set -eu
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
for run in 022 077; do
    (umask $run && RELEASE_DIR="$work/release-$run" PACKAGE_OUT="$work/$run.zip" "$source_dir/scripts/package" >/dev/null)
done
if ! cmp "$work/022.zip" "$work/077.zip"; then
    echo "FAIL: the ZIPs built under umask 022 and 077 differ:"
    for run in 022 077; do
        echo "umask $run:"
        unzip -Zl "$work/$run.zip"
    done
    exit 1
fi
zip="$work/022.zip"
echo "two builds (umask 022 and 077) give the same ZIP: $(sha256sum "$zip" | cut -d' ' -f1)"
entries=$(unzip -Z1 "$zip" | tr '\n' ' ')
expected="Vantorel-0.3.0-win64/ Vantorel-0.3.0-win64/LICENSE.txt Vantorel-0.3.0-win64/README.txt Vantorel-0.3.0-win64/Vantorel.exe Vantorel-0.3.0-win64/WebView2Loader-LICENSE.txt Vantorel-0.3.0-win64/WebView2Loader-NOTICE.txt Vantorel-0.3.0-win64/WebView2Loader.dll Vantorel-0.3.0-win64/www/ Vantorel-0.3.0-win64/www/README.txt "
if [ "$entries" != "$expected" ]; then
    echo "unexpected entries: $entries"
    exit 1
fi
status=0
# Every line of every text ends in CR LF: the text ends in CR LF, and there are as many
# LFs as CRs as lines ending in CR.
cr=$(printf '\r')
for entry in $(unzip -Z1 "$zip" | grep '\.txt$'); do
    unzip -p "$zip" "$entry" >"$work/text"
    last=$(tail -c 2 "$work/text" | od -An -c | tr -d ' ')
    lf_count=$(tr -cd '\n' <"$work/text" | wc -c)
    cr_count=$(tr -cd '\r' <"$work/text" | wc -c)
    crlf_count=$(grep -c "$cr\$" "$work/text" || true)
    if [ "$last" != '\r\n' ] || [ "$lf_count" -ne "$crlf_count" ] || [ "$cr_count" -ne "$crlf_count" ]; then
        echo "FAIL: not every line of $entry ends in CR LF (ends in '$last'; $lf_count LF, $cr_count CR, $crlf_count CR LF)"
        status=1
    fi
done
vendored=$(sed -n 's|  x64/WebView2Loader.dll$||p' "$source_dir/third_party/webview2/SHA256SUMS")
shipped=$(unzip -p "$zip" Vantorel-0.3.0-win64/WebView2Loader.dll | sha256sum | cut -d' ' -f1)
if [ -z "$vendored" ] || [ "$shipped" != "$vendored" ]; then
    echo "FAIL: the shipped WebView2Loader.dll ($shipped) is not Microsoft's vendored one ($vendored)"
    status=1
fi
# The licence texts and the notices as in the repository, with Windows line endings.
for pair in LICENSE.txt:LICENSE WebView2Loader-LICENSE.txt:third_party/webview2/LICENSE.txt \
    WebView2Loader-NOTICE.txt:third_party/webview2/NOTICE.txt; do
    entry=${pair%%:*} source=${pair#*:}
    unzip -p "$zip" "Vantorel-0.3.0-win64/$entry" | tr -d '\r' >"$work/text"
    # The vendored licence has no final line break, which the package adds.
    if ! { cat "$source_dir/$source"; [ -z "$(tail -c 1 "$source_dir/$source")" ] || echo; } | cmp -s - "$work/text"; then
        echo "FAIL: $entry is not the text of $source"
        status=1
    fi
done
if ! unzip -p "$zip" Vantorel-0.3.0-win64/LICENSE.txt | grep -q "Copyright (c) 2026 The Vantorel Vadud developers"; then
    echo "FAIL: LICENSE.txt lacks the program's copyright line"
    status=1
fi
readme=$(unzip -p "$zip" Vantorel-0.3.0-win64/README.txt)
for needed in "WebView2Loader.dll" "WebView2 Runtime" "Windows 10" "Windows 11" "LICENSE.txt" \
    "Weitere Informationen" "Trotzdem ausführen" "More info" "Run anyway" \
    "https://developer.microsoft.com/microsoft-edge/webview2/" \
    "--window" "--mute" "www\\index.html"; do
    case "$readme" in
        *"$needed"*) ;;
        *) echo "FAIL: README.txt does not mention $needed"; status=1 ;;
    esac
done
# Every message pair of the program (the FATAL_ pairs in app.h) in the README's lists of
# error messages: the German text under "Fehlermeldungen", the English one under "Error
# messages", each quoted whole or cut after a sentence with " ...", and no other message.
LC_ALL=C awk -f "$source_dir/tests/static/message_pairs.awk" "$source_dir/src/app/app.h" >"$work/pairs"
pairs=$(wc -l <"$work/pairs")
[ "$pairs" -eq 7 ] || { echo "FAIL: app.h has $pairs message pairs, not the seven the README explains"; status=1; }
unzip -p "$zip" Vantorel-0.3.0-win64/README.txt | tr -d '\r' >"$work/readme"
if ! LC_ALL=C awk -F '\t' '
    FNR == NR { name[NR] = $1; text["de", NR] = $2; text["en", NR] = $3; count = NR; next }
    /^Fehlermeldungen$/ { section = "de"; next }
    /^Error messages$/ { section = "en"; next }
    /^(ENGLISH|DEUTSCH)$/ { section = ""; next }
    section != "" && /^- "/ {
        quoted = $0
        sub(/^- "/, "", quoted)
        sub(/"$/, "", quoted)
        found = 0
        for (i = 1; i <= count; i++) {
            whole = text[section, i]
            if (quoted == whole) found = i
            else if (quoted ~ / \.\.\.$/) {
                start = substr(quoted, 1, length(quoted) - 4)
                if (substr(whole, 1, length(start) + 1) == start " ") found = i
            }
        }
        if (!found) { print "FAIL: the README quotes a message the program does not have: " $0; bad = 1 }
        else seen[section, found]++
    }
    END {
        for (i = 1; i <= count; i++) {
            if (seen["de", i] != 1) { print "FAIL: " name[i] "'"'"'s German text is under Fehlermeldungen " seen["de", i] + 0 " times: " text["de", i]; bad = 1 }
            if (seen["en", i] != 1) { print "FAIL: " name[i] "'"'"'s English text is under Error messages " seen["en", i] + 0 " times: " text["en", i]; bad = 1 }
        }
        exit bad
    }' "$work/pairs" "$work/readme"; then
    status=1
else
    echo "the README explains the program's $pairs message pairs, in German and in English"
fi
case "$readme" in
    *NuGet*) echo "FAIL: README.txt still sends players to NuGet"; status=1 ;;
esac
echo "entries: $entries"
exit $status
