#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and renders the demo loop through it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVANE_BUILD_TESTS=OFF -DKALVANE_BUILD_BENCH=OFF
cmake --build build --target Kalvane_VST vsthost demosignal -j "$(nproc)"

plugin=build/Kalvane_artefacts/Release/VST/Kalvane.so
mkdir -p out
build/demosignal out/demo-in.wav
build/vsthost render "$plugin" out/demo-in.wav out/demo-out.wav --program 4
echo "plug-in: $(pwd)/$plugin"
echo "demo input: $(pwd)/out/demo-in.wav"
echo "demo output (program \"Voice\"): $(pwd)/out/demo-out.wav"
