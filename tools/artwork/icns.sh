#!/usr/bin/env bash
# Wraps one 256x256 PNG into a minimal .icns container (one 'ic08' element).
set -euo pipefail
png=$1 out=$2
be32() { printf "\\x$(printf %02x $(( ($1 >> 24) & 255 )))\\x$(printf %02x $(( ($1 >> 16) & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))\\x$(printf %02x $(( $1 & 255 )))"; }
n=$(stat -c %s "$png")
{
    printf 'icns'; be32 $(( 8 + 8 + n ))
    printf 'ic08'; be32 $(( 8 + n ))
    cat "$png"
} > "$out"
