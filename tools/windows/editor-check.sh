#!/usr/bin/env bash
# Runs the Windows test host's editor check under Wine, in a Wine prefix used
# for nothing else:
#
#     editor-check.sh <wine loader> <wineboot> <wineserver> <prefix> <kalvane_hostcheck.exe> <shot.bmp> <Kalvane.dll>
#
# DISPLAY must name an X server (run it through `vsthost with-display --`).
# Wine's desktop process takes the display of the process that starts it and
# serves every program of its prefix; in a prefix of its own it is started on
# this display and ended (with the prefix's server) before the X server goes.
# The prefix is made on first use.
set -uo pipefail

loader=${1:?usage: editor-check.sh <loader> <wineboot> <wineserver> <prefix> <exe> <shot.bmp> <dll>}
wineboot=${2:?}
wineserver=${3:?}
export WINEPREFIX=${4:?}
exe=${5:?}
shot=${6:?}
dll=${7:?}

[[ -n ${DISPLAY:-} ]] || { echo "editor-check.sh: DISPLAY is not set" >&2; exit 1; }

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    "$wineboot" --init || { echo "editor-check.sh: wineboot failed" >&2; exit 1; }
fi

# Wine maps the Linux root to drive Z:.
"$loader" "$exe" --editor "Z:$shot" --seconds 2 "Z:$dll"
status=$?

"$wineserver" -k 2> /dev/null
"$wineserver" --wait 2> /dev/null
exit $status
