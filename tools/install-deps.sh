#!/usr/bin/env bash
# Installs every Debian package that the build, the demo and the tests need.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source juce-tools libeigen3-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libasound2-dev
    libsndfile1-dev libgtest-dev libpng-dev
    clang libclang-rt-14-dev
    lsp-plugins-vst zam-plugins dpf-plugins-vst
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
bash "$(dirname "$0")/windows/install-deps.sh"
