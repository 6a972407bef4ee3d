#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { echo "== $1: $(($(date +%s) - stageStart)) s"; stageStart=$(date +%s); }
stageStart=$(date +%s)

bash tools/install-deps.sh --tests
stage "packages"

# The two Windows libraries first: the Linux build's windows tests run them under Wine.
bash tools/windows/build.sh
stage "Windows builds"

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVANE_BUILD_TESTS=ON -DKALVANE_BUILD_BENCH=ON -DKALVANE_WINDOWS_TESTS=ON
cmake --build build -j "$jobs"
stage "Linux build"

ctest --test-dir build --output-on-failure -j "$jobs"
stage "tests"

# The host-level tests again, with the address, undefined-behaviour and thread sanitizers.
bash tools/sanitize.sh
stage "sanitizers"

# The state restore takes chunks from project files: a bounded fuzzing run.
bash tools/fuzz.sh 60
stage "fuzzing"
