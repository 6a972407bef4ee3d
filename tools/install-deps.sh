#!/usr/bin/env bash
# Installs the Debian packages a command needs, as root:
#
#     tools/install-deps.sh            the Linux build and the demo (tools/demo.sh)
#     tools/install-deps.sh --tests    everything the test suite needs besides:
#                                      GoogleTest, clang for the fuzzing build,
#                                      the third-party plug-ins, Ardour, and the
#                                      Windows cross compilers and Wine
#                                      (tools/windows/install-deps.sh)
#
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

withTests=0
case "${1:-}" in
    "") ;;
    --tests) withTests=1 ;;
    *) echo "usage: tools/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

# The Linux build (plug-in, test host, demo signal).
packages=(
    build-essential cmake pkg-config
    juce-modules-source juce-tools libeigen3-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libasound2-dev
    libsndfile1-dev libpng-dev
    fonts-liberation2
)

# npm fetches the embedded OpenType faces (tools/fetch-fonts.sh). Debian ships it
# as its own package; a Node.js from elsewhere may bring its own npm, which
# Debian's package would conflict with.
command -v npm > /dev/null || packages+=(npm)

# The test suite on Linux: one package a line where that helps merging.
testPackages=(
    libgtest-dev
    clang libclang-rt-14-dev
    clang-format
    lsp-plugins-vst zam-plugins dpf-plugins-vst
    xvfb xauth xdotool
    ardour
)

if [[ $withTests == 1 ]]; then
    packages+=("${testPackages[@]}")
fi

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

if [[ $withTests == 1 ]]; then
    bash "$(dirname "$0")/windows/install-deps.sh"
fi

bash "$(dirname "$0")/fetch-fonts.sh"
