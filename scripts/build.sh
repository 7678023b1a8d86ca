#!/usr/bin/env bash
# Configures a build tree once, then builds it, printing the build's progress:
#   scripts/build.sh <build-dir> [--target <name>]... [cmake options...]
# The cmake options count when the tree is first configured (remove the tree to change
# them). Later builds leave the configure step to the build itself, which re-runs CMake
# when a CMakeLists.txt changed: configuring for nothing rewrites generated inputs and
# relinks every program.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/phase.sh
dir="$1"; shift
log="$dir.build.log"

targets=()
while [ $# -gt 0 ] && [ "$1" = "--target" ]; do
    targets+=(--target "$2"); shift 2
done

if [ ! -f "$dir/build.ninja" ] && [ ! -f "$dir/Makefile" ]; then
    options=()
    # Ninja checks an unchanged tree in a blink and prints its progress as [done/total].
    [ -f "$dir/CMakeCache.txt" ] || options+=(-G Ninja)
    # ccache makes a tree built again on the same machine cheap (a removed build folder, a
    # switched branch) and costs a first build next to nothing.
    if command -v ccache > /dev/null; then
        options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    echo "build: configuring $dir (log in $dir.configure.log)"
    cmake -S . -B "$dir" "${options[@]}" "$@" > "$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log"; exit 1; }
fi

# progress: keeps the build tool's output in the log and prints its percentage when it
# passes a tenth, or every 30 s in a slow stretch, so a long build is seen to move; at
# most one line per 10 s, so a build that is over within seconds prints none.
progress() {
    local line shown=-1 at=$SECONDS percent
    while IFS= read -r line; do
        printf '%s\n' "$line" >> "$log"
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && [ $((SECONDS - at)) -ge 10 ] || continue
        percent=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
        if [ $((percent / 10)) -gt $((shown / 10)) ] ||
           { [ "$percent" -gt "$shown" ] && [ $((SECONDS - at)) -ge 30 ]; }; then
            echo "build: $dir $percent% after $(took "$SECONDS")"
            shown=$percent at=$SECONDS
        fi
    done
}

: > "$log"
echo "build: building $dir (log in $log)"
if ! cmake --build "$dir" -j "$(nproc)" "${targets[@]}" 2>&1 | progress; then
    grep -E "error|FAILED" -A3 "$log" | head -80
    echo "build: $dir failed; the build's whole output is in $log"
    exit 1
fi

# A build with nothing changed must link nothing; the count shows it.
linked=$(grep -c "Linking" "$log" || true)
echo "build: $dir built in $(took "$SECONDS"), $linked link steps"
