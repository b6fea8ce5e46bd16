#!/bin/sh
# Builds the player's package twice from scratch in separate folders: the two ZIPs must
# be byte for byte the same and hold exactly the program, Microsoft's loader (the vendored
# file, by checksum) with its licence, the www note and the README.
set -eu
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
for run in a b; do
    RELEASE_DIR="$work/release-$run" PACKAGE_OUT="$work/$run.zip" "$source_dir/scripts/package" >/dev/null
done
cmp "$work/a.zip" "$work/b.zip"
echo "two builds give the same ZIP: $(sha256sum "$work/a.zip" | cut -d' ' -f1)"
entries=$(unzip -Z1 "$work/a.zip" | tr '\n' ' ')
expected="Vantorel-0.3.0-win64/ Vantorel-0.3.0-win64/README.txt Vantorel-0.3.0-win64/Vantorel.exe Vantorel-0.3.0-win64/WebView2Loader-LICENSE.txt Vantorel-0.3.0-win64/WebView2Loader.dll Vantorel-0.3.0-win64/www/ Vantorel-0.3.0-win64/www/README.txt "
if [ "$entries" != "$expected" ]; then
    echo "unexpected entries: $entries"
    exit 1
fi
status=0
vendored=$(sed -n 's|  x64/WebView2Loader.dll$||p' "$source_dir/third_party/webview2/SHA256SUMS")
shipped=$(unzip -p "$work/a.zip" Vantorel-0.3.0-win64/WebView2Loader.dll | sha256sum | cut -d' ' -f1)
if [ -z "$vendored" ] || [ "$shipped" != "$vendored" ]; then
    echo "FAIL: the shipped WebView2Loader.dll ($shipped) is not Microsoft's vendored one ($vendored)"
    status=1
fi
# The licence text as vendored, with Windows line endings.
if ! unzip -p "$work/a.zip" Vantorel-0.3.0-win64/WebView2Loader-LICENSE.txt | tr -d '\r' |
    cmp -s - "$source_dir/third_party/webview2/LICENSE.txt"; then
    echo "FAIL: WebView2Loader-LICENSE.txt is not Microsoft's licence text"
    status=1
fi
readme=$(unzip -p "$work/a.zip" Vantorel-0.3.0-win64/README.txt)
for needed in "WebView2Loader.dll" "WebView2 Runtime" "Windows 10" "Windows 11" "Die Seite des Spiels fehlt" "The game's page is missing"; do
    case "$readme" in
        *"$needed"*) ;;
        *) echo "FAIL: README.txt does not mention $needed"; status=1 ;;
    esac
done
case "$readme" in
    *NuGet*) echo "FAIL: README.txt still sends players to NuGet"; status=1 ;;
esac
echo "entries: $entries"
exit $status
