#!/usr/bin/env bash
# Builds Kalvane.dll for 64-bit and 32-bit Windows from this source tree, with
# Debian's MinGW-w64 cross compilers, plus the Windows builds of the check
# programs that the Linux build runs under Wine: the test host's check
# (kalvane_hostcheck.exe), the validator (kalvane_validate.exe) and the asset
# sets' check (kalvane_assetcheck.exe).
#
#     tools/windows/build.sh [x64|x86|all]     (default: all)
#
# Output, relative to the build root (default: the source tree):
#     build-win64/Kalvane_artefacts/Release/VST/Kalvane.dll   (x86-64)
#     build-win32/Kalvane_artefacts/Release/VST/Kalvane.dll   (x86)
#     build-win64/ and build-win32/: kalvane_hostcheck.exe, kalvane_validate.exe,
#     kalvane_assetcheck.exe
#
# Environment: KALVANE_WINDOWS_BUILD_ROOT (where build-win64 and build-win32
# go), KALVANE_WINDOWS_JOBS (parallel jobs per build; by default the cores are
# shared between the builds, at most 6 each). The two architectures build side
# by side; each build directory keeps its own JUCE overlay and static image
# libraries, made once.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sourceDir=${KALVANE_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
buildRoot=${KALVANE_WINDOWS_BUILD_ROOT:-$sourceDir}

case "${1:-all}" in
    x64) arches=(x86_64) ;;
    x86) arches=(i686) ;;
    all) arches=(x86_64 i686) ;;
    *) echo "usage: tools/windows/build.sh [x64|x86|all]" >&2; exit 2 ;;
esac

cores=$(nproc 2> /dev/null || echo 4)
share=$((cores / ${#arches[@]}))
share=$((share < 1 ? 1 : (share > 6 ? 6 : share)))
jobs=${KALVANE_WINDOWS_JOBS:-$share}
export KALVANE_WINDOWS_JOBS=$jobs

for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix cmake ninja apt-get dpkg-source perl; do
    command -v "$tool" > /dev/null || { echo "build.sh: $tool not found (run tools/windows/install-deps.sh)" >&2; exit 1; }
done

buildDirFor()
{
    case "$1" in
        x86_64) echo "$buildRoot/build-win64" ;;
        i686)   echo "$buildRoot/build-win32" ;;
    esac
}

buildOne()
{
    local arch=$1
    local buildDir
    buildDir=$(buildDirFor "$arch")
    mkdir -p "$buildDir"

    "$here/build-deps.sh" "$arch" "$buildDir"
    "$here/juce-overlay.sh" "$buildDir"

    # Keep pkg-config away from the Linux .pc files.
    export PKG_CONFIG_LIBDIR=$buildDir/deps/prefix/lib/pkgconfig
    unset PKG_CONFIG_PATH

    cmake -S "$sourceDir" -B "$buildDir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DJUCE_DIR="$buildDir/juce/cmake" \
        -DEigen3_DIR=/usr/share/eigen3/cmake \
        -DKALVANE_WINDOWS_DEPS_PREFIX="$buildDir/deps/prefix" \
        -DKALVANE_BUILD_TESTS=OFF \
        -DKALVANE_BUILD_BENCH=OFF
    cmake --build "$buildDir" -j "$jobs"

    local dll=$buildDir/Kalvane_artefacts/Release/VST/Kalvane.dll
    [[ -f $dll ]] || { echo "build.sh: $dll was not built" >&2; return 1; }
    echo "built $dll"
}

start=$(date +%s)
pids=()
for arch in "${arches[@]}"; do
    mkdir -p "$(buildDirFor "$arch")"
    log=$(buildDirFor "$arch")/build.log
    echo "building $arch (log: $log)"
    buildOne "$arch" > "$log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!arches[@]}"; do
    arch=${arches[$i]}
    log=$(buildDirFor "$arch")/build.log
    if wait "${pids[$i]}"; then
        grep -E '^(deps \(|JUCE overlay:|built )' "$log" | sed "s/^/[$arch] /"
    else
        status=1
        echo "[$arch] FAILED; errors in $log:" >&2
        grep -E -A3 'error:|FAILED:|CMake Error|build-deps.sh:|juce-overlay.sh:|build.sh:' "$log" | head -n 80 | sed "s/^/[$arch] /" >&2
    fi
done
echo "Windows builds finished in $(($(date +%s) - start)) s"
exit $status
