# Sourced by the scripts: a virtual X display and a warm Wine server for one build folder.
#   wine_env_start BUILD_DIR   exports WINEPREFIX, WINEDEBUG, DISPLAY, HOME; starts Xvfb, wineserver
#                              and the desktop
#   wine_env_stop              stops both again
# Wine's helper processes outlive the programs that start them and keep every inherited
# descriptor open, so they are started here with all of them redirected; otherwise a
# test that starts them holds CTest's output pipe open and CTest never ends.

wine_env_start() {
    export WINEPREFIX="$1/wineprefix"
    export WINEDEBUG=-all
    # No Mono or Gecko install dialogs when the prefix is created, and no desktop menu
    # entries written into HOME (which Wine also takes for the user's Pictures folder).
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export WINE_ENV_HOME="$1/home"
    mkdir -p "$WINE_ENV_HOME"
    export HOME="$WINE_ENV_HOME"
    export LC_ALL=C.UTF-8
    if [ -z "${VANTOREL_REAL_DISPLAY:-}" ]; then
        displayfile=$(mktemp)
        Xvfb -displayfd 3 -screen 0 "${WINE_ENV_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
        WINE_ENV_XVFB=$!
        n=0
        while [ ! -s "$displayfile" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
        export DISPLAY=":$(cat "$displayfile")"
        rm -f "$displayfile"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-env: creating the Wine prefix (once per build folder)"
        wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    fi
    # A persistent server and warm helpers: a test program then starts in milliseconds.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    # The default desktop's process, which Wine starts for the first window and which then
    # holds that program's descriptors until the server ends: started here by rundll32's
    # window, with none of ours, so no test's first window starts it. Wine alone starts it,
    # once; a second one started by hand beside it could race Wine's own.
    wine rundll32.exe user32.dll,MessageBeep </dev/null >/dev/null 2>&1 || true
}

wine_env_stop() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ -n "${WINE_ENV_XVFB:-}" ]; then
        kill "$WINE_ENV_XVFB" 2>/dev/null || true
        wait "$WINE_ENV_XVFB" 2>/dev/null || true
    fi
}
