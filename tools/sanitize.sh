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
cores=$(( $(nproc) < 8 ? $(nproc) : 8 ))

case "$which" in
    asan|tsan) builds=("$which") ;;
    all) builds=(asan tsan) ;;
    *) echo "usage: tools/sanitize.sh [asan|tsan|all]" >&2; exit 2 ;;
esac

# Each build spends most of its time in a few large JUCE files, one core each:
# the two builds run side by side on a share of the cores.
jobs=$(( cores / ${#builds[@]} ))
jobs=$(( jobs < 1 ? 1 : jobs ))

asanTargets=(Kalvane_VST kalvane_validate vsthost kalvane_host_tests host_tests kalvane_editor_tests
             kalvane_control_clean kalvane_control_nan kalvane_control_allocating kalvane_control_chunk)
tsanTargets=(Kalvane_VST kalvane_validate kalvane_control_clean)

# Optimised a little (-O1, as the sanitizers' own documentation advises; JUCE's
# largest files also compile much faster instrumented than at -O2), with
# symbols and frame pointers for readable reports.
build() {
    local name=$1 sanitizer targets
    case "$name" in
        asan) sanitizer=address; targets=("${asanTargets[@]}") ;;
        tsan) sanitizer=thread; targets=("${tsanTargets[@]}") ;;
    esac
    cmake -S . -B "build-$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVANE_SANITIZE="$sanitizer" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
        -DKALVANE_BUILD_TESTS=ON -DKALVANE_BUILD_BENCH=OFF -DKALVANE_WINDOWS_TESTS=OFF > /dev/null
    cmake --build "build-$name" -j "$jobs" --target "${targets[@]}"
}

start=$(date +%s)
pids=()
for name in "${builds[@]}"; do
    build "$name" > "/tmp/kalvane-sanitize-$name-$$.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!builds[@]}"; do
    if ! wait "${pids[$i]}"; then
        status=1
        echo "the ${builds[$i]} build failed:" >&2
        grep -E -A3 'error|Error' "/tmp/kalvane-sanitize-${builds[$i]}-$$.log" | head -n 40 >&2
    fi
    rm -f "/tmp/kalvane-sanitize-${builds[$i]}-$$.log"
done
[[ $status == 0 ]] || exit 1
echo "sanitizer builds: $(($(date +%s) - start)) s"

if [[ " ${builds[*]} " == *" asan "* ]]; then
    start=$(date +%s)
    asan=halt_on_error=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

    # Third-party plug-ins (the ABI checks) are not built with the sanitizers
    # and some leave memory behind at exit, in frames that can't be named for a
    # suppression: their tests run without the leak check, all others with it.
    thirdParty='ThirdParty|LspCompressor|DpfPlugins|ZamPlugins'
    # The reference renders hold the optimised build's rounding, which an -O1
    # build doesn't share; they say nothing about memory.
    ASAN_OPTIONS=$asan:detect_leaks=1 ctest --test-dir build-asan -L host -LE daw -E "$thirdParty|KalvaneReference" --output-on-failure -j "$cores"
    ASAN_OPTIONS=$asan:detect_leaks=0 ctest --test-dir build-asan -L host -LE daw -R "$thirdParty" --output-on-failure -j "$cores"
    unset UBSAN_OPTIONS
    echo "address and undefined-behaviour sanitizer tests: $(($(date +%s) - start)) s"
fi

if [[ " ${builds[*]} " == *" tsan "* ]]; then
    start=$(date +%s)
    plugin=$(find build-tsan/Kalvane_artefacts -name Kalvane.so | head -n 1)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tests/sanitizers/juce-tsan.supp"
    threadCases=(--case "parameter thread safety" --case "state saved and restored on a background thread"
                 --case "editor opened while processing")

    # The clean control plug-in first: its parameters are atomics, so a report
    # there would be the test host's own.
    # The editor reads the user's settings: a home of its own, never the real one.
    home=$(mktemp -d)
    HOME=$home build-tsan/kalvane_validate build-tsan/kalvane_control_clean.so "${threadCases[@]}"
    HOME=$home build-tsan/kalvane_validate "$plugin" "${threadCases[@]}"
    rm -rf "$home"
    unset TSAN_OPTIONS
    echo "thread sanitizer: $(($(date +%s) - start)) s"
fi
