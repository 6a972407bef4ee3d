#!/usr/bin/env bash
# Lays out a copy of Debian's JUCE package in the build tree, with the two
# changes a MinGW build needs, and leaves everything under /usr untouched:
#
#     tools/windows/juce-overlay.sh <build-dir>
#
# Result: <build-dir>/juce/cmake (give it to CMake as JUCE_DIR) and
# <build-dir>/juce/modules. The overlay serves 64-bit and 32-bit builds alike
# and is laid out again only when its stamp is missing or stale.
#
# 1. JUCEConfigVersion.cmake: Debian's package records the 64-bit pointer size
#    it was configured with and so refuses every 32-bit build, although it
#    ships only sources and CMake scripts. Its architecture check is switched
#    off.
# 2. juce_core/native/juce_win32_ComSmartPtr.h: for MinGW on 32-bit x86 JUCE
#    replaces __uuidof with a fallback that knows only IUnknown and breaks on
#    the COM classes JUCE itself declares. MinGW-w64 supports __uuidof on
#    i686 as it does on x86-64, so the fallback is kept only for compilers
#    that lack __uuidof.
set -euo pipefail

buildDir=${1:?usage: juce-overlay.sh <build-dir>}
juceCMakeDir=${KALVANE_JUCE_CMAKE_DIR:-/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5}
juceModulesDir=${KALVANE_JUCE_MODULES_DIR:-/usr/share/juce/modules}

mkdir -p "$buildDir"
buildDir=$(cd "$buildDir" && pwd)
overlay=$buildDir/juce
stamp=$overlay/.kalvane-overlay-stamp
stampText="$(sha256sum "$0" | cut -d' ' -f1) $(dpkg-query -W -f='${Version}' juce-modules-source 2> /dev/null || true)"

if [[ -f $stamp && "$(cat "$stamp")" == "$stampText" ]]; then
    echo "JUCE overlay: up to date in $overlay"
    exit 0
fi

for f in "$juceCMakeDir/JUCEConfig.cmake" "$juceCMakeDir/JUCEConfigVersion.cmake" \
    "$juceModulesDir/juce_core/native/juce_win32_ComSmartPtr.h"; do
    [[ -f $f ]] || { echo "juce-overlay.sh: $f not found (install juce-modules-source)" >&2; exit 1; }
done

rm -rf "$overlay"
mkdir -p "$overlay"
cp -r "$juceCMakeDir" "$overlay/cmake"
cp -r "$juceModulesDir" "$overlay/modules"

# Replaces the one line `old` of `file` by `new` (keeping a CR LF ending, as
# JUCE's sources have them); fails unless `old` is there exactly once, so a
# changed JUCE package is noticed rather than half patched.
replaceLine()
{
    OLD=$2 NEW=$3 perl -i -ne '
        BEGIN { $found = 0 }
        if (/^(.*?)(\r?\n)?$/s && $1 eq $ENV{OLD}) { $found++; $_ = $ENV{NEW} . ($2 // "") }
        print;
        END { if ($found != 1) { print STDERR "expected one line \"$ENV{OLD}\" in $ARGV, found $found\n"; exit 1 } }
    ' "$1" || { echo "juce-overlay.sh: could not patch $1" >&2; exit 1; }
}

# The package's own files point at themselves and at the modules by absolute
# path; point them at the overlay instead.
config=$overlay/cmake/JUCEConfig.cmake
sed -i \
    -e "s|\"$juceCMakeDir/|\"\${CMAKE_CURRENT_LIST_DIR}/|g" \
    -e "s|\"$juceModulesDir\"|\"$overlay/modules\"|g" \
    -e "s|\"$juceModulesDir/|\"$overlay/modules/|g" \
    "$config"
if grep -q "$juceModulesDir\|$juceCMakeDir" "$config"; then
    echo "juce-overlay.sh: $config still refers to the installed package" >&2
    exit 1
fi

replaceLine "$overlay/cmake/JUCEConfigVersion.cmake" \
    'if("FALSE")' \
    'if("TRUE")'

replaceLine "$overlay/modules/juce_core/native/juce_win32_ComSmartPtr.h" \
    '#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))' \
    '#if ! defined (_MSC_VER) && ! defined (__uuidof)'

echo "$stampText" > "$stamp"
echo "JUCE overlay: $overlay"
