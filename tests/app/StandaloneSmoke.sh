#!/usr/bin/env bash
# Starts the standalone application on a private X display with a fresh HOME, waits for
# its main window titled "OSK VANTRO 500", then ends it by its PID.
#   StandaloneSmoke.sh <path-to-standalone-executable>
set -euo pipefail

app="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

export HOME="$home"
unset XDG_CONFIG_HOME

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" > "$HOME/app.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"OSK VANTRO 500\""; then
            echo "window \"OSK VANTRO 500\" is up (pid $pid)"
            kill "$pid"
            for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
            echo "the app did not end"; kill -9 "$pid"; exit 1
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the app exited early:"; cat "$HOME/app.log"; exit 1; }
        sleep 0.1
    done
    echo "no window titled \"OSK VANTRO 500\" within 30 s"; kill -9 "$pid"; exit 1
' _ "$app"
