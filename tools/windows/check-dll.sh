#!/usr/bin/env bash
# Checks a Windows build of the plug-in without running it:
#
#     tools/windows/check-dll.sh <objdump> <pei-x86-64|pei-i386> <Kalvane.dll>
#
# - the file is a DLL for the expected machine;
# - it imports only libraries that come with Windows (nothing of MinGW's
#   runtime, zlib, libpng or libjpeg has to sit beside it);
# - it exports exactly one function, VSTPluginMain;
# - it carries a version resource.
# Prints one line per check and "N passed, N failed".
set -uo pipefail

objdump=${1:?usage: check-dll.sh <objdump> <format> <dll>}
format=${2:?usage: check-dll.sh <objdump> <format> <dll>}
dll=${3:?usage: check-dll.sh <objdump> <format> <dll>}

passed=0
failed=0
check()
{
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}

if [[ ! -f $dll ]]; then
    echo "FAILED: $dll does not exist (run tools/windows/build.sh)"
    echo "0 passed, 1 failed"
    exit 1
fi

dump=$("$objdump" -p "$dll")

# Libraries of Windows itself. msvcrt.dll is the C runtime every Windows
# version ships (MinGW-w64 links against it); the MinGW runtime libraries
# (libgcc_s_*, libstdc++-6, libwinpthread-1) are not in this list.
systemDlls=" $(echo advapi32 comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 imm32 kernel32 msvcrt \
    ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 usp10 uxtheme version wininet winmm ws2_32 wsock32) "
imports=$(sed -n 's/^\s*DLL Name: //p' <<< "$dump" | tr 'A-Z' 'a-z' | sed 's/\.dll$//' | sort -u)

isFormat() { "$objdump" -f "$dll" | grep -q "file format $format"; }
isDll() { grep -q "^Characteristics.*" <<< "$dump" && grep -A12 "^Characteristics" <<< "$dump" | grep -q "DLL"; }
importsOnlySystem()
{
    local bad=
    for lib in $imports; do
        [[ $systemDlls == *" $lib "* ]] || bad="$bad $lib.dll"
    done
    [[ -z $bad ]] || echo "  not a Windows library:$bad"
    [[ -z $bad && -n $imports ]]
}
exportsOnlyEntry()
{
    local names
    names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<< "$dump" | sed -n 's/^\s*\[\s*[0-9]*\] //p' | sort -u)
    [[ $names == "VSTPluginMain" ]] || echo "  exports: $(echo $names)"
    [[ $names == "VSTPluginMain" ]]
}
hasVersionResource()
{
    # Type 16 is RT_VERSION.
    grep -A3 "The .rsrc Resource Directory section" <<< "$dump" | grep -q "Entry: ID: 0x000010,"
}

check "file format $format" isFormat
check "is a DLL" isDll
check "imports only Windows libraries ($(echo $imports))" importsOnlySystem
check "exports only VSTPluginMain" exportsOnlyEntry
check "has a version resource" hasVersionResource

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
