#!/bin/sh
# Checks that the sources' includes run one way: storage <- gamefiles <- bridge <- browser <- app.
# A file may include its own folder's headers and those of the folders before it; app/app.h
# (the window and close state) may be included from anywhere and includes nothing of the
# project; the seam headers storage/fileplatform.h and storage/base64paths.h only from storage,
# browser/externalopen.h only from the navigation guard, browser/navigation.cpp, and
# gamefiles/foundfiles.h only from the catalogue, gamefiles/catalogue.cpp.
set -eu
src=$1
[ -d "$src/storage" ] || { echo "no sources at $src"; exit 1; }
layers="storage gamefiles bridge browser app"
status=0
rank() {
    n=0
    for layer in $layers; do
        [ "$layer" = "$1" ] && { echo $n; return; }
        n=$((n + 1))
    done
    echo -1
}
checked=0
for layer in $layers; do
    own=$(rank "$layer")
    for file in "$src/$layer"/*.h "$src/$layer"/*.cpp; do
        [ -f "$file" ] || continue
        checked=$((checked + 1))
        name=${file#"$src/"}
        for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            folder=${included%%/*}
            [ "$folder" = "$included" ] && { echo "FAIL: $name includes \"$included\", which names no folder"; status=1; continue; }
            if [ "$name" = "app/app.h" ]; then
                echo "FAIL: app/app.h includes \"$included\"; it includes nothing of the project"; status=1
                continue
            fi
            case "$included" in
                app/app.h) continue ;;
                storage/fileplatform.h | storage/base64paths.h)
                    [ "$layer" = storage ] || { echo "FAIL: $name includes \"$included\", which is storage's own"; status=1; }
                    continue ;;
                gamefiles/foundfiles.h)
                    [ "$name" = gamefiles/catalogue.cpp ] || { echo "FAIL: $name includes \"$included\", which is the catalogue's own"; status=1; }
                    continue ;;
                browser/externalopen.h)
                    [ "$name" = browser/navigation.cpp ] || { echo "FAIL: $name includes \"$included\", which is the navigation guard's own"; status=1; }
                    continue ;;
            esac
            other=$(rank "$folder")
            if [ "$other" -lt 0 ]; then
                echo "FAIL: $name includes \"$included\" from no layer"; status=1
            elif [ "$other" -gt "$own" ]; then
                echo "FAIL: $name includes \"$included\": $layer may not include $folder"; status=1
            fi
        done
    done
done
[ "$checked" -gt 0 ] || { echo "FAIL: no source file found"; exit 1; }
echo "$checked files checked"
exit $status
