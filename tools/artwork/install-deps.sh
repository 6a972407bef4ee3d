#!/usr/bin/env bash
# Packages that only re-rendering the artwork needs; the normal build never
# renders (the PNGs are committed). Safe to run again.
set -euo pipefail

packages=(
    povray imagemagick pngquant optipng cmake libeigen3-dev
    fonts-liberation2 # the faceplate's legends; TrueType, which POV-Ray's text needs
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
