#!/bin/sh
# Builds the player's package twice from scratch in separate folders: the two ZIPs must
# be byte for byte the same and hold exactly the program, the www note and the README.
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
expected="Vantorel-0.3.0-win64/ Vantorel-0.3.0-win64/README.txt Vantorel-0.3.0-win64/Vantorel.exe Vantorel-0.3.0-win64/www/ Vantorel-0.3.0-win64/www/README.txt "
if [ "$entries" != "$expected" ]; then
    echo "unexpected entries: $entries"
    exit 1
fi
unzip -p "$work/a.zip" Vantorel-0.3.0-win64/README.txt | grep -q "WebView2Loader.dll"
echo "entries: $entries"
