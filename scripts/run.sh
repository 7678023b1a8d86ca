#!/usr/bin/env bash
# Sets up, builds a release, installs the VST3 into ~/.vst3 and starts the standalone app.
set -euo pipefail

cd "$(dirname "$0")/.."

bash scripts/setup.sh

mkdir -p build
echo "run: building the release (log in build/release.build.log)"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DVANTRO500_BUILD_BENCH=OFF

artefacts=build/release/Vantro500_artefacts/Release
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/OSK VANTRO 500.vst3"
cp -r "$artefacts/VST3/OSK VANTRO 500.vst3" "$HOME/.vst3/"
echo "run: installed $HOME/.vst3/OSK VANTRO 500.vst3"

echo "run: starting the standalone app"
exec "$artefacts/Standalone/OSK VANTRO 500"
