#!/usr/bin/env bash
# Fetches the OpenType faces that the maker's asset set embeds (Source Sans Pro
# Regular and Bold, CFF outlines) from the npm registry into a cache folder that
# every build configured from this tree reads (CMake: KALVANE_FONT_CACHE_DIR).
# The package is checked against a fixed sha512 before anything is unpacked, so
# a changed or corrupted download never reaches a build.
#
#     bash tools/fetch-fonts.sh [cache-dir]      (default: .cache/fonts in the tree)
#
# Safe to run again: it does nothing when both faces are already in place.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cacheDir=${1:-$(cd "$here/.." && pwd)/.cache/fonts}

package=source-sans-pro@3.6.0
tarball=source-sans-pro-3.6.0.tgz
sha512=0b5445506bbe6004aeaa98034489d333b63a3b0a9e58d3ae2a7eefd0fff82a1eba7a94c8e0f616c0f58fe64740e25fd5ab30405a2aa8cf9764d2dae87fbdd1ef
faces=(SourceSansPro-Regular.otf SourceSansPro-Bold.otf)

complete=1
for face in "${faces[@]}"; do
    [[ -s $cacheDir/$face ]] || complete=0
done
[[ $complete == 1 ]] && exit 0

command -v npm > /dev/null || { echo "fetch-fonts.sh: npm not found (tools/install-deps.sh installs it)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && npm pack --silent "$package" > /dev/null)
[[ -f $scratch/$tarball ]] || { echo "fetch-fonts.sh: npm pack $package gave no $tarball" >&2; exit 1; }

actual=$(sha512sum "$scratch/$tarball" | cut -d' ' -f1)
if [[ $actual != "$sha512" ]]; then
    echo "fetch-fonts.sh: $tarball has sha512 $actual, expected $sha512" >&2
    exit 1
fi

members=()
for face in "${faces[@]}"; do
    members+=("package/OTF/$face")
done
tar -xzf "$scratch/$tarball" -C "$scratch" "${members[@]}"

mkdir -p "$cacheDir"
for face in "${faces[@]}"; do
    # Through a temporary name, so an interrupted copy never looks complete.
    cp "$scratch/package/OTF/$face" "$cacheDir/$face.partial"
    mv "$cacheDir/$face.partial" "$cacheDir/$face"
done
echo "fonts: $package in $cacheDir"
