# Sourced by the scripts (from the repository's root): a virtual X display, a warm Wine server
# and the test browser's Chromium bridge for one build folder.
#   wine_env_start BUILD_DIR   exports WINEPREFIX, WINEDEBUG, DISPLAY, HOME; starts Xvfb, wineserver
#                              and the desktop; starts the Chromium bridge when Node.js, Chromium and
#                              the bridge's modules are there and exports VANTOREL_TB_BRIDGE
#                              (127.0.0.1:PORT), else VANTOREL_TB_BRIDGE_UNAVAILABLE (the reason)
#   wine_env_stop              stops them again
# The pieces, for a script that needs a display, a server or a prefix of its own:
#   wine_env_prefix PREFIX HOME      exports WINEPREFIX, HOME (made) and the settings every Wine
#                                    start here gets (no install dialogs, no messages, UTF-8)
#   wine_env_private_prefix WORK     a copy of the current WINEPREFIX as WORK/wineprefix, exported
#   wine_env_display SIZE            a virtual display WIDTHxHEIGHT (or WIDTHxHEIGHTxDEPTH; depth 24
#                                    otherwise), exported as DISPLAY; wine_env_display_stop ends it
#   wine_env_server_start            the prefix (made when it has none yet), a persistent server,
#                                    warm helpers and the default desktop's process
#   wine_env_server_stop             ends the server and every program of the prefix, and waits
# Wine's helper processes outlive the programs that start them and keep every inherited
# descriptor open, so they are started here with all of them redirected; otherwise a
# test that starts them holds CTest's output pipe open and CTest never ends.

wine_env_start() {
    wine_env_prefix "$1/wineprefix" "$1/home"
    export WINE_ENV_HOME="$1/home"
    # Chromium starts while Wine does; its port is waited for at the end.
    wine_env_bridge_start "$1"
    [ -n "${VANTOREL_REAL_DISPLAY:-}" ] || wine_env_display "${WINE_ENV_SCREEN:-1920x1080x24}"
    [ -f "$WINEPREFIX/system.reg" ] || echo "wine-env: creating the Wine prefix (once per build folder)"
    wine_env_server_start
    wine_env_bridge_wait
}

wine_env_stop() {
    wine_env_bridge_stop
    wine_env_server_stop
    wine_env_display_stop
}

wine_env_prefix() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    # No Mono or Gecko install dialogs when the prefix is created, and no desktop menu
    # entries written into HOME (which Wine also takes for the user's Pictures folder).
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    mkdir -p "$2"
    export HOME="$2"
    export LC_ALL=C.UTF-8
}

# The copy keeps the original's links to the user's folders (Pictures among them): a program
# run in it stores its pictures where one run in the original does.
wine_env_private_prefix() {
    mkdir -p "$1"
    rm -rf "$1/wineprefix"
    cp -a "$WINEPREFIX" "$1/wineprefix"
    export WINEPREFIX="$1/wineprefix"
}

wine_env_display() {
    case "$1" in *x*x*) screen=$1 ;; *) screen="$1x24" ;; esac
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
    WINE_ENV_XVFB=$!
    n=0
    while [ ! -s "$displayfile" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
    export DISPLAY=":$(cat "$displayfile")"
    rm -f "$displayfile"
}

wine_env_display_stop() {
    [ -n "${WINE_ENV_XVFB:-}" ] || return 0
    kill "$WINE_ENV_XVFB" 2>/dev/null || true
    wait "$WINE_ENV_XVFB" 2>/dev/null || true
    WINE_ENV_XVFB=
}

wine_env_server_start() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 || true
        # The new prefix's registry is on disk once the server that made it has ended (a
        # running server writes it only now and then): a copy of the prefix then has it.
        wineserver -w </dev/null >/dev/null 2>&1 || true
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

# Ending the server ends every program of the prefix; the wait lets it write the registry.
wine_env_server_stop() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
}

# The bridge of a build folder: BUILD/chromium-bridge.pid and .port, its output in
# BUILD/chromium-bridge.log, Chromium's profile and everything else it writes (HOME, TMPDIR,
# the XDG folders) below BUILD/chromium-bridge. A bridge left by a killed run (it ends by
# itself when its parent does, but may not have yet) is ended first.
wine_env_bridge_start() {
    WINE_ENV_BRIDGE_DIR="$1/chromium-bridge"
    WINE_ENV_BRIDGE_PIDFILE="$1/chromium-bridge.pid"
    WINE_ENV_BRIDGE_PORTFILE="$1/chromium-bridge.port"
    WINE_ENV_BRIDGE_LOG="$1/chromium-bridge.log"
    WINE_ENV_BRIDGE=
    unset VANTOREL_TB_BRIDGE VANTOREL_TB_BRIDGE_UNAVAILABLE
    wine_env_bridge_kill
    rm -f "$WINE_ENV_BRIDGE_PORTFILE"
    root=$PWD
    modules="$root/build/tools/chromium-bridge/node_modules"
    reason=
    if ! command -v node >/dev/null 2>&1; then
        reason="no Node.js (node) on PATH"
    elif [ ! -x /usr/bin/chromium ] && ! command -v chromium >/dev/null 2>&1; then
        reason="no Chromium (/usr/bin/chromium, or chromium on PATH)"
    elif [ ! -f "$modules/puppeteer-core/package.json" ]; then
        reason="the bridge's npm packages are not installed in $modules (scripts/setup installs them)"
    elif [ ! -f "$root/tests/testbrowser/chromium/bridge.cjs" ]; then
        reason="no bridge program $root/tests/testbrowser/chromium/bridge.cjs"
    fi
    if [ -n "$reason" ]; then
        export VANTOREL_TB_BRIDGE_UNAVAILABLE="$reason"
        return 0
    fi
    for d in profile home tmp config cache data; do mkdir -p "$WINE_ENV_BRIDGE_DIR/$d"; done
    # Chromium's singleton socket lies in TMPDIR, and a socket's path has at most 107 bytes:
    # below a deep build folder, a temporary folder of its own instead, removed at the stop.
    WINE_ENV_BRIDGE_TMP="$WINE_ENV_BRIDGE_DIR/tmp"
    WINE_ENV_BRIDGE_OWNTMP=
    if [ ${#WINE_ENV_BRIDGE_TMP} -gt 60 ]; then
        WINE_ENV_BRIDGE_OWNTMP=$(mktemp -d /tmp/vantorel-bridge.XXXXXX)
        WINE_ENV_BRIDGE_TMP=$WINE_ENV_BRIDGE_OWNTMP
        echo "$WINE_ENV_BRIDGE_OWNTMP" >"$1/chromium-bridge.tmp"
    fi
    # A child of this shell: when the shell goes, the bridge notices and ends.
    (
        export NODE_PATH="$modules" HOME="$WINE_ENV_BRIDGE_DIR/home" TMPDIR="$WINE_ENV_BRIDGE_TMP"
        export XDG_CONFIG_HOME="$WINE_ENV_BRIDGE_DIR/config" XDG_CACHE_HOME="$WINE_ENV_BRIDGE_DIR/cache"
        export XDG_DATA_HOME="$WINE_ENV_BRIDGE_DIR/data"
        exec node "$root/tests/testbrowser/chromium/bridge.cjs" --port-file "$WINE_ENV_BRIDGE_PORTFILE" \
            --profile "$WINE_ENV_BRIDGE_DIR/profile"
    ) </dev/null >"$WINE_ENV_BRIDGE_LOG" 2>&1 &
    WINE_ENV_BRIDGE=$!
    echo "$WINE_ENV_BRIDGE" >"$WINE_ENV_BRIDGE_PIDFILE"
}

# Waits (at most 30 s) for the started bridge's port.
wine_env_bridge_wait() {
    [ -n "${WINE_ENV_BRIDGE:-}" ] || return 0
    n=0
    while [ ! -s "$WINE_ENV_BRIDGE_PORTFILE" ] && kill -0 "$WINE_ENV_BRIDGE" 2>/dev/null && [ $n -lt 300 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    port=$(head -n 1 "$WINE_ENV_BRIDGE_PORTFILE" 2>/dev/null || true)
    case "$port" in
        '' | *[!0-9]*)
            export VANTOREL_TB_BRIDGE_UNAVAILABLE="the Chromium bridge did not start (its output: $WINE_ENV_BRIDGE_LOG)"
            echo "wine-env: $VANTOREL_TB_BRIDGE_UNAVAILABLE"
            wine_env_bridge_kill
            ;;
        *) export VANTOREL_TB_BRIDGE="127.0.0.1:$port" ;;
    esac
}

# Whether the process runs (an ended one whose parent has not collected it yet does not).
wine_env_running() {
    state=$({ cut -d ' ' -f 3 <"/proc/$1/stat"; } 2>/dev/null || true)
    [ -n "$state" ] && [ "$state" != Z ]
}

# Ends the bridge named by the pid file, when that process is a bridge, and removes its
# temporary folder outside the build folder, if it had one.
wine_env_bridge_kill() {
    wine_env_bridge_end
    tmpfile="${WINE_ENV_BRIDGE_PIDFILE%.pid}.tmp"
    old=$(cat "$tmpfile" 2>/dev/null || true)
    case "$old" in /tmp/vantorel-bridge.?*) rm -rf "$old" ;; esac
    rm -f "$tmpfile"
    WINE_ENV_BRIDGE_OWNTMP=
}

wine_env_bridge_end() {
    [ -f "$WINE_ENV_BRIDGE_PIDFILE" ] || return 0
    old=$(cat "$WINE_ENV_BRIDGE_PIDFILE" 2>/dev/null || true)
    rm -f "$WINE_ENV_BRIDGE_PIDFILE"
    case "$old" in '' | *[!0-9]*) return 0 ;; esac
    { tr '\0' ' ' <"/proc/$old/cmdline"; } 2>/dev/null | grep -q "bridge.cjs" || return 0
    kill "$old" 2>/dev/null || true
    n=0
    while wine_env_running "$old" && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
    ! wine_env_running "$old" || kill -9 "$old" 2>/dev/null || true
}

wine_env_bridge_stop() {
    [ -n "${WINE_ENV_BRIDGE:-}" ] || return 0
    wine_env_bridge_kill
    wait "$WINE_ENV_BRIDGE" 2>/dev/null || true
    rm -f "$WINE_ENV_BRIDGE_PORTFILE"
    WINE_ENV_BRIDGE=
}
