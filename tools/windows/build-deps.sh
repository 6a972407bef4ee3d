#!/usr/bin/env bash
# Cross-builds the image libraries JUCE's graphics module links on Windows, as
# static libraries, from Debian's source packages (with Debian's patches):
#
#     tools/windows/build-deps.sh <x86_64|i686> <build-dir>
#
# Debian's JUCE has its bundled libpng and libjpeg removed, and Debian ships
# neither for MinGW; zlib comes from libz-mingw-w64-dev. Everything lands in
# <build-dir>/deps/prefix and is rebuilt only when the stamp there is missing
# or was written by a different version of this script.
set -euo pipefail

arch=${1:?usage: build-deps.sh <x86_64|i686> <build-dir>}
buildDir=${2:?usage: build-deps.sh <x86_64|i686> <build-dir>}
jobs=${KALVANE_WINDOWS_JOBS:-6}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case "$arch" in
    x86_64) toolchain=$here/mingw-x86_64.cmake ;;
    i686)   toolchain=$here/mingw-i686.cmake ;;
    *) echo "build-deps.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac
triple=$arch-w64-mingw32

mkdir -p "$buildDir"
buildDir=$(cd "$buildDir" && pwd)
depsDir=$buildDir/deps
prefix=$depsDir/prefix
stamp=$prefix/.kalvane-deps-stamp
stampText="$(sha256sum "$0" "$toolchain" "$here/mingw-common.cmake" | cut -d' ' -f1 | tr '\n' ' ')"

if [[ -f $stamp && "$(cat "$stamp")" == "$stampText" ]]; then
    echo "deps ($arch): up to date in $prefix"
    exit 0
fi

if [[ ! -f /usr/$triple/lib/libz.a ]]; then
    echo "build-deps.sh: /usr/$triple/lib/libz.a is missing (install libz-mingw-w64-dev)" >&2
    exit 1
fi

rm -rf "$depsDir"
mkdir -p "$depsDir/src" "$prefix"

# apt-get source needs a deb-src entry; it unpacks with dpkg-source, which
# applies Debian's patches. The newest version listed is tried first, then the
# older ones: a mirror can list a security update before it serves its files.
fetchSource()
{
    local package=$1 version
    for version in $(apt-cache showsrc "$package" 2> /dev/null | sed -n 's/^Version: //p' | sort -Vru); do
        rm -rf "$depsDir/src/$package"
        mkdir -p "$depsDir/src/$package"
        if (cd "$depsDir/src/$package" && apt-get source "$package=$version") >> "$depsDir/source.log" 2>&1; then
            echo "$version" > "$depsDir/src/$package.version"
            return 0
        fi
    done
    echo "build-deps.sh: apt-get source $package failed (is there a deb-src entry? see tools/windows/install-deps.sh)" >&2
    tail -n 5 "$depsDir/source.log" >&2
    return 1
}
fetchSource libpng1.6
fetchSource libjpeg-turbo
pngSrc=$(find "$depsDir/src/libpng1.6" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
jpegSrc=$(find "$depsDir/src/libjpeg-turbo" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)
if [[ -z $pngSrc || -z $jpegSrc ]]; then
    echo "build-deps.sh: apt-get source did not unpack libpng1.6 and libjpeg-turbo" >&2
    exit 1
fi

common=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
    -Wno-dev
)

cmake -S "$pngSrc" -B "$depsDir/build-png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_INCLUDE_DIR=/usr/$triple/include -DZLIB_LIBRARY=/usr/$triple/lib/libz.a \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON > "$depsDir/png-configure.log"
cmake --build "$depsDir/build-png" -j "$jobs" > "$depsDir/png-build.log"
cmake --install "$depsDir/build-png" > /dev/null

# No SIMD: that would need nasm, and the plug-in decodes a handful of images
# once, when its editor opens.
cmake -S "$jpegSrc" -B "$depsDir/build-jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF > "$depsDir/jpeg-configure.log"
cmake --build "$depsDir/build-jpeg" -j "$jobs" --target jpeg-static > "$depsDir/jpeg-build.log"
install -d "$prefix/include" "$prefix/lib"
install -m 644 "$depsDir/build-jpeg/libjpeg.a" "$prefix/lib/libjpeg.a"
install -m 644 "$depsDir/build-jpeg/jconfig.h" "$jpegSrc/jpeglib.h" "$jpegSrc/jmorecfg.h" \
    "$jpegSrc/jerror.h" "$prefix/include/"
# JUCE includes libjpeg with JPEG_INTERNALS defined, which pulls in the
# library's internal header as well.
install -m 644 "$jpegSrc/jpegint.h" "$prefix/include/"

# The Windows jconfig.h leaves out its `boolean` typedef once windows.h has
# declared one at global scope. JUCE includes jpeglib.h inside a namespace
# after windows.h and then names jpeglibNamespace::boolean, so the typedef
# must always be made (the same type, unsigned char, so the two agree).
guard='#ifndef __RPCNDR_H__'
if ! grep -q "^$guard" "$prefix/include/jconfig.h"; then
    echo "build-deps.sh: jconfig.h no longer has the '$guard' guard; check its boolean typedef" >&2
    exit 1
fi
sed -i "/^$guard/{N;N;s/^$guard[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}" "$prefix/include/jconfig.h"
if grep -q "^$guard" "$prefix/include/jconfig.h" || ! grep -q "^typedef unsigned char boolean;" "$prefix/include/jconfig.h"; then
    echo "build-deps.sh: could not make jconfig.h's boolean typedef unconditional" >&2
    exit 1
fi

for lib in libpng16.a libjpeg.a; do
    [[ -f $prefix/lib/$lib ]] || { echo "build-deps.sh: $lib was not built" >&2; exit 1; }
done
echo "$stampText" > "$stamp"
echo "deps ($arch): libpng1.6 $(cat "$depsDir/src/libpng1.6.version"), libjpeg-turbo $(cat "$depsDir/src/libjpeg-turbo.version") in $prefix"
