#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { echo "== $1: $(($(date +%s) - stageStart)) s"; stageStart=$(date +%s); }
stageStart=$(date +%s)

bash tools/install-deps.sh --tests
stage "packages"

# Every build below spends much of its time on a few large JUCE files, one core
# each, so builds that share no tree run side by side. The main test run has
# no build beside it. When this script stops on a failure, the background
# scripts still running are stopped; a build they had started runs to its end.
logs=$(mktemp -d)
trap 'kill $(jobs -p) 2> /dev/null || true; rm -rf "$logs"' EXIT

# waitFor PID LOG NAME: the background job's outcome, with its log.
waitFor() {
    local status=0
    wait "$1" || status=$?
    cat "$2"
    [[ $status == 0 ]] || { echo "$3 failed (exit $status)" >&2; exit "$status"; }
}

# The two Windows libraries beside the Linux build; the Linux build's windows
# tests run them under Wine.
bash tools/windows/build.sh > "$logs/windows" 2>&1 &
windows=$!

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKALVANE_BUILD_TESTS=ON -DKALVANE_BUILD_BENCH=ON -DKALVANE_WINDOWS_TESTS=ON
cmake --build build -j "$jobs"
stage "Linux build"
waitFor "$windows" "$logs/windows" "the Windows builds"
stage "Windows builds, after the Linux build"

ctest --test-dir build --output-on-failure -j "$jobs"
stage "tests"

# The fuzzer's build beside the sanitizer builds.
bash tools/fuzz.sh --build-only > "$logs/fuzz-build" 2>&1 &
fuzzBuild=$!

# The host-level tests again, with the address, undefined-behaviour and thread sanitizers.
bash tools/sanitize.sh
stage "sanitizers"
waitFor "$fuzzBuild" "$logs/fuzz-build" "the fuzzer's build"

# The state restore takes chunks from project files: a bounded fuzzing run.
bash tools/fuzz.sh 60
stage "fuzzing"
