#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh <build-dir> [--target <name>]... [cmake options...]
set -euo pipefail

cd "$(dirname "$0")/.."
dir="$1"; shift

targets=()
while [ $# -gt 0 ] && [ "$1" = "--target" ]; do
    targets+=(--target "$2"); shift 2
done

cmake -S . -B "$dir" "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$(nproc)" "${targets[@]}" > "$dir.build.log" 2>&1 ||
    { grep -E "error|Error" -A3 "$dir.build.log" | head -80; exit 1; }
