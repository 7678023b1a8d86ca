#!/usr/bin/env bash
# Sets up, builds the three build trees and runs every test suite through ctest. Each
# phase prints a line when it starts and one with its duration when it ends; the run
# ends with ctest's summary.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/phase.sh

# watch: passes ctest's output through and, after 30 s without a line, names the tests
# still running, so a long suite is seen to be alive.
watch() {
    local line partial="" name still
    local -A running=()
    while :; do
        if IFS= read -r -t 30 line; then
            line="$partial$line" partial=""
            printf '%s\n' "$line"
            if [[ $line =~ Start\ +[0-9]+:\ (.+)$ ]]; then
                running[${BASH_REMATCH[1]}]=$SECONDS
            elif [[ $line =~ Test\ +#[0-9]+:\ ([^ ]+) ]]; then
                unset "running[${BASH_REMATCH[1]}]"
            fi
        elif [ $? -gt 128 ]; then
            partial+="$line" still=""
            for name in "${!running[@]}"; do
                still+=" $name ($(took $((SECONDS - running[$name]))))"
            done
            echo "test: still running:${still:- (between tests)}"
        else
            [ -z "$partial$line" ] || printf '%s\n' "$partial$line"
            return 0
        fi
    done
}

# suites <build-dir> <ctest options...>: runs ctest there; its output is kept in
# <build-dir>.ctest.log.
suites() {
    local dir="$1"; shift
    (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$dir.ctest.log" | watch
}

# The race checker stops at the first report, with both stacks of a lock-order problem.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"

# Line tables are all the debug information that sanitizer reports and backtraces need;
# full debug information makes the objects four times larger and the build a fifth slower.
optimised=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

phase "setup" bash scripts/setup.sh
mkdir -p build
phase "main build (build/main)" bash scripts/build.sh build/main "${optimised[@]}"
phase "engine build with ThreadSanitizer (build/tsan)" \
    bash scripts/build.sh build/tsan "${optimised[@]}" -DVANTRO500_TSAN=ON
phase "state fuzzer build with clang (build/fuzz)" \
    env CC=clang CXX=clang++ bash scripts/build.sh build/fuzz --target state_fuzzer \
        "${optimised[@]}" -DVANTRO500_FUZZ=ON

status=0
phase "engine suites under ThreadSanitizer" suites build/tsan -L engine || status=1
phase "state fuzzing" suites build/fuzz -L fuzz || status=1
phase "all suites" suites build/main -j 2 || status=1

echo "test: time per phase (all of it: $(took "$SECONDS"))"
printf '    %s\n' "${phase_times[@]}"
# The last lines are ctest's summary of all suites, where a reader looks first.
sed -n '/tests passed/,$p' build/main.ctest.log
exit $status
