#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# The two Windows libraries first: the Linux build's windows tests run them under Wine.
bash tools/windows/build.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVANE_WINDOWS_TESTS=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"

# The state restore takes chunks from project files: a bounded fuzzing run.
bash tools/fuzz.sh 60
