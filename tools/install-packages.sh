#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing, as root:
#
#     tools/install-packages.sh [--update] PACKAGE...
#
# --update refreshes apt's lists even when nothing is missing (after adding
# an architecture or a source). The install-deps.sh scripts share this.
set -euo pipefail

update=0
if [[ ${1:-} == --update ]]; then
    update=1
    shift
fi

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [[ $update == 1 || ${#missing[@]} -gt 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
fi

if [[ ${#missing[@]} -gt 0 ]]; then
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
