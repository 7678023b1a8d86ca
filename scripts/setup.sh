#!/usr/bin/env bash
# Installs everything the build, the app and the tests need: Debian packages and the
# page's npm packages. Idempotent; quiet when everything is already there. Run it as the
# user who builds: it calls apt-get through sudo only when a Debian package is missing.
set -euo pipefail

cd "$(dirname "$0")/.."

packages=(
    # build
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
    libxrandr-dev libxrender-dev libgl-dev
    # web view helper program
    libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
    # page build: fonts are converted from the npm packages' WOFF files
    nodejs python3-fonttools python3-brotli
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev
    python3 xvfb xauth x11-utils chromium ardour fonts-dejavu-core
    # the page tests' WebGL: Mesa's software Vulkan (lavapipe)
    mesa-vulkan-drivers
    # editor end-to-end tests: real pointer and key events on the embedded view
    libxtst-dev
    clang libclang-rt-14-dev
)

# One query for all packages, so that a re-run costs next to nothing; it fails when one
# is unknown to dpkg, which only means that one is missing.
installed=" $( { dpkg-query -W -f='${db:Status-Abbrev}${Package} \n' "${packages[@]}" 2>/dev/null || true; } |
    sed -n 's/^ii *//p' | tr -d '\n')"
missing=()
for p in "${packages[@]}"; do
    [[ $installed == *" $p "* ]] || missing+=("$p")
done

# The machine's Node.js may come with its own npm; Debian's npm is only for one without.
command -v npm > /dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo > /dev/null ||
            { echo "setup: missing Debian packages, and no sudo to install them; as root, run: apt-get install ${missing[*]}"; exit 1; }
        echo "setup: installing Debian packages needs root: running apt-get through sudo"
        as_root=(sudo)
    fi
    echo "setup: installing ${missing[*]} (log in build/setup-apt.log)"
    mkdir -p build
    log=build/setup-apt.log
    : > "$log"
    apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >> "$log" 2>&1; }
    { apt_get update -qq && apt_get install -y -qq "${missing[@]}"; } ||
        { tail -40 "$log"; echo "setup: apt-get failed; its whole output is in $log"; exit 1; }
fi

# The page's packages, pinned by the lock file; reinstalled only when the lock changes.
if [ -f web/package-lock.json ]; then
    stamp=web/node_modules/.vantro500-lock
    if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
        echo "setup: installing the page's npm packages"
        (cd web && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error > /dev/null)
        cp web/package-lock.json "$stamp"
    fi
fi
