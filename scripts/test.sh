#!/usr/bin/env bash
# Sets up, builds and runs every test suite through ctest; ends with ctest's summary.
set -euo pipefail

cd "$(dirname "$0")/.."

bash scripts/setup.sh
mkdir -p build

echo "test: building (log in build/main.build.log)"
bash scripts/build.sh build/main -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "test: building the engine with ThreadSanitizer (log in build/tsan.build.log)"
bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRO500_TSAN=ON

echo "test: building the state fuzzer with clang (log in build/fuzz.build.log)"
CC=clang CXX=clang++ bash scripts/build.sh build/fuzz --target state_fuzzer \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRO500_FUZZ=ON

status=0
echo "test: engine under ThreadSanitizer"
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure -L engine) || status=1

echo "test: state fuzzing"
(cd build/fuzz && ctest --output-on-failure -L fuzz) || status=1

echo "test: all suites"
(cd build/main && ctest --output-on-failure -j 2) || status=1

exit $status
