#!/usr/bin/env bash
# Builds the plug-in, the test host and the host-level tests with sanitizers
# and runs them:
#
#     build-asan/   AddressSanitizer + UndefinedBehaviorSanitizer, halting at the
#                   first error: every host-level test (CTest label "host", the
#                   validator and its control plug-ins among them; not the DAW,
#                   whose Ardour is not instrumented)
#     build-tsan/   ThreadSanitizer: the validator's cases that use threads
#
#     bash tools/sanitize.sh [asan|tsan|all]      (default: all)
#
# Reports about JUCE's own internals are suppressed by name in
# tests/sanitizers/juce-tsan.supp, each entry explained there.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-all}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# Optimised a little, with symbols and frame pointers for readable reports.
configure() {
    local dir=$1 sanitizer=$2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVANE_SANITIZE="$sanitizer" \
        -DKALVANE_BUILD_TESTS=ON -DKALVANE_BUILD_BENCH=OFF -DKALVANE_WINDOWS_TESTS=OFF > /dev/null
}

hostTargets=(Kalvane_VST kalvane_validate vsthost kalvane_host_tests host_tests
             kalvane_control_clean kalvane_control_nan kalvane_control_allocating kalvane_control_chunk)

if [[ $which == asan || $which == all ]]; then
    start=$(date +%s)
    configure build-asan address
    cmake --build build-asan -j "$jobs" --target "${hostTargets[@]}"

    asan=halt_on_error=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

    # Third-party plug-ins (the ABI checks) are not built with the sanitizers
    # and some leave memory behind at exit, in frames that can't be named for a
    # suppression: their tests run without the leak check, all others with it.
    thirdParty='ThirdParty|LspCompressor|DpfPlugins|ZamPlugins'
    ASAN_OPTIONS=$asan:detect_leaks=1 ctest --test-dir build-asan -L host -LE daw -E "$thirdParty" --output-on-failure -j "$jobs"
    ASAN_OPTIONS=$asan:detect_leaks=0 ctest --test-dir build-asan -L host -LE daw -R "$thirdParty" --output-on-failure -j "$jobs"
    unset UBSAN_OPTIONS
    echo "address and undefined-behaviour sanitizers: $(($(date +%s) - start)) s"
fi

if [[ $which == tsan || $which == all ]]; then
    start=$(date +%s)
    configure build-tsan thread
    cmake --build build-tsan -j "$jobs" --target Kalvane_VST kalvane_validate

    plugin=$(find build-tsan/Kalvane_artefacts -name Kalvane.so | head -n 1)
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/sanitizers/juce-tsan.supp" \
        build-tsan/kalvane_validate "$plugin" \
            --case "parameter thread safety" \
            --case "state saved and restored on a background thread" \
            --case "editor opened while processing"
    echo "thread sanitizer: $(($(date +%s) - start)) s"
fi
