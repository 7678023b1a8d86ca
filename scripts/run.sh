#!/usr/bin/env bash
# Sets up, builds a release, installs the VST3 into ~/.vst3 and starts the standalone app.
#   scripts/run.sh              all of it
#   scripts/run.sh --vst3-only  without the app, for a machine without an X display
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/phase.sh

app=yes
case "${1:-}" in
    "") ;;
    --vst3-only) app=no ;;
    *) echo "usage: scripts/run.sh [--vst3-only]" >&2; exit 2 ;;
esac

# Run through sudo, the plug-in and the app belong to the user who ran sudo: that user's
# hosts look in their own ~/.vst3, and the app keeps its settings in their ~/.config.
as_user=()
home="$HOME"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    as_user=(runuser -u "$SUDO_USER" --)
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
fi

# The app opens its window at once and cannot do without one: say so before a long build.
# xdpyinfo tells whether the display answers; before the first setup it may not be there yet.
check_display() {
    [ $app = yes ] || return 0
    if [ -n "${DISPLAY:-}" ] &&
       { ! command -v xdpyinfo > /dev/null || "${as_user[@]}" xdpyinfo > /dev/null 2>&1; }; then
        return 0
    fi
    echo "run: the standalone app needs an X display and none is usable here" \
         "(DISPLAY=\"${DISPLAY:-}\"); to build and install only the VST3 plug-in, run: scripts/run.sh --vst3-only" >&2
    exit 1
}

artefacts=build/release/Vantro500_artefacts/Release
bundle="OSK VANTRO 500.vst3"

install_vst3() {
    mkdir -p "$home/.vst3" &&
        rm -rf "$home/.vst3/$bundle" &&
        cp -r "$artefacts/VST3/$bundle" "$home/.vst3/" || return
    if [ ${#as_user[@]} -gt 0 ]; then
        chown "$SUDO_USER:" "$home/.vst3" && chown -R "$SUDO_USER:" "$home/.vst3/$bundle" || return
    fi
    echo "run: installed $home/.vst3/$bundle"
}

check_display
phase "setup" bash scripts/setup.sh
check_display    # again, now that setup has installed xdpyinfo
mkdir -p build
# The release tree holds the product only: the tests are built and run by test.sh.
phase "release build (build/release)" bash scripts/build.sh build/release \
    -DCMAKE_BUILD_TYPE=Release -DVANTRO500_BUILD_BENCH=OFF -DVANTRO500_BUILD_TESTS=OFF
phase "install the VST3 plug-in" install_vst3
[ $app = yes ] || exit 0
phase "standalone app (close its window to end)" "${as_user[@]}" "$artefacts/Standalone/OSK VANTRO 500"
