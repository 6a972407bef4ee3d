#!/usr/bin/env bash
# Installs what the Windows builds and their Wine tests need on Debian 12, as
# root: the MinGW-w64 cross compilers (posix threads), zlib for MinGW, Wine
# with its 32-bit part (i386 multiarch) and the 32-bit GL libraries (without
# them 32-bit Wine has no working DXGI, and JUCE's editor crashes in its
# display set-up), and the source-package tools that
# tools/windows/build-deps.sh uses to fetch libpng and libjpeg-turbo.
# Safe to run again: it only adds what is missing.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
    wine wine64 wine32:i386
    libgl1:i386 libgl1-mesa-dri:i386
    dpkg-dev ninja-build cmake perl
)

needUpdate=0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    needUpdate=1
fi

# apt-get source needs deb-src entries. Take them from the machine's own
# Debian entries, so that the same mirror (or snapshot) serves both.
hasDebSrc()
{
    grep -Rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/
}

if ! hasDebSrc; then
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            > /etc/apt/sources.list.d/kalvane-deb-src.sources
    elif [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/kalvane-deb-src.list
    else
        echo "install-deps.sh: no Debian apt source found to derive a deb-src entry from" >&2
        exit 1
    fi
    needUpdate=1
fi

if [[ $needUpdate == 1 ]]; then
    bash "$(dirname "$0")/../install-packages.sh" --update "${packages[@]}"
else
    bash "$(dirname "$0")/../install-packages.sh" "${packages[@]}"
fi
