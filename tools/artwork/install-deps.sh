#!/usr/bin/env bash
# Packages that only re-rendering the artwork needs; the normal build never
# renders (the PNGs are committed). Safe to run again.
set -euo pipefail

packages=(
    povray imagemagick pngquant optipng cmake libeigen3-dev
    fonts-liberation2 # the faceplate's legends; TrueType, which POV-Ray's text needs
)

bash "$(dirname "$0")/../install-packages.sh" "${packages[@]}"
