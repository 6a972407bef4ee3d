#!/usr/bin/env bash
# Builds the state-chunk fuzzer and runs it for a bounded time.
#
#     bash tools/fuzz.sh [seconds]     (default 60)
#     bash tools/fuzz.sh --build-only
#
# The fuzz build lives in build-fuzz/ (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer on everything) and is reused when present. The
# fuzzer starts from a scratch copy of the committed seed corpus plus the
# committed regression inputs, so neither is changed. Exits non-zero on any
# crash, failed check, leak, timeout or out-of-memory; the input that caused it
# is kept in build-fuzz/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
buildOnly=false
[[ $seconds == --build-only ]] && buildOnly=true
build=build-fuzz
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

bash tools/install-deps.sh --tests

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DKALVANE_BUILD_FUZZ=ON -DKALVANE_BUILD_TESTS=OFF -DKALVANE_BUILD_BENCH=OFF
fi

cmake --build "$build" --target state_chunk_fuzzer -j "$jobs"
$buildOnly && exit 0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp tests/fuzz/corpus/state_chunk/* "$scratch/"

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# One process, one worker: libFuzzer's default, with the report on stderr.
status=0
"$build/state_chunk_fuzzer" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout=5 \
    -rss_limit_mb=2048 \
    -malloc_limit_mb=512 \
    -dict=tests/fuzz/state_chunk.dict \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "$scratch" tests/fuzz/regressions || status=$?

if [ "$status" -ne 0 ]; then
    echo "fuzz: state_chunk_fuzzer failed (exit $status); the input is in $artifacts/" >&2
    echo "fuzz: 0 passed, 1 failed"
    exit "$status"
fi

echo "fuzz: 1 passed, 0 failed"
