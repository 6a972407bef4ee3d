#!/usr/bin/env bash
# run.sh PLUGIN.so WORK-DIR
#
# Kalvane in a real DAW, headless: Debian's Ardour 7 scans the plug-in, a new
# session puts it on a stereo track after Ardour's noise generator (-6 dBFS)
# and is rendered offline; a new process loads the session, sets program 4
# and Peak Rec at 1 and saves it; another reloads it and finds every
# parameter as set; the session is rendered again, and the second render must
# be at least 6 dB quieter than the first (the default program, Peak Rec 0).
#
# Everything Ardour writes (its plug-in cache, configuration, sessions) stays
# in WORK-DIR: HOME, the XDG folders and LXVST_PATH point there.
set -uo pipefail

plugin=$(readlink -f "$1")
work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

program=4
lightSettings="Peak Rec=0"
settings="Peak Rec=1"
seconds=4
exportAttempts=3

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in ardour7-lua ardour7-export; do
    command -v "$tool" > /dev/null || fail "$tool not found (Debian package ardour; tools/install-deps.sh --tests)"
done
scanner=/usr/lib/ardour7/ardour-vst-scanner
[[ -x $scanner ]] || fail "$scanner not found (Debian package ardour)"
[[ -f $plugin ]] || fail "no plug-in at $1"

rm -rf "$work"
mkdir -p "$work/home" "$work/lxvst"
export HOME=$work/home
export XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache XDG_DATA_HOME=$work/home/data
export LXVST_PATH=$work/lxvst VST_PATH=$work/lxvst
unset DISPLAY

# Ardour finds plug-ins by folder; the cache it reads later is keyed by the path.
cp "$plugin" "$work/lxvst/Kalvane.so"
# The cache counts as current when it is not older than the library, at a
# resolution of seconds: a copy made in the same second as the scan would be
# scanned again (out of process, which the later runs don't do) and unknown.
touch -d "@$(($(date +%s) - 60))" "$work/lxvst/Kalvane.so"
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$work/lxvst/Kalvane.so" || fail "the VST scanner failed"

session=$work/session
name=kalvane

# The scripts load their shared part from here.
export KALVANE_DAW_SCRIPTS=$here
lua() { timeout 300 ardour7-lua "$here/$1" "${@:2}"; }

# ardour7-export can crash on exit on this build after writing its file: a
# render counts when the file is there and the tool said it was done.
render() {
    local out=$1 log=$work/export.log
    for attempt in $(seq 1 $exportAttempts); do
        rm -f "$out"
        timeout 300 ardour7-export -b float -o "$out" "$session" "$name" > "$log" 2>&1
        local status=$?
        if [[ -s $out ]] && grep -q "Done" "$log"; then
            [[ $status -eq 0 ]] || echo "ardour7-export ended with status $status after rendering $(basename "$out") (attempt $attempt)"
            return 0
        fi
        echo "ardour7-export attempt $attempt gave no render (status $status):"
        tail -n 5 "$log"
    done
    fail "no render of $(basename "$out") in $exportAttempts attempts"
}

lua create.lua "$session" "$name" 0 "$lightSettings" || fail "creating the session"

# ardour7-export renders the session range, which a session without regions
# lacks and the Lua session API can't set: it is written into the saved
# session (Ardour 7 counts time in superclock ticks, 282240000 a second).
end=$((seconds * 282240000))
sed -i "s|<Locations/>|<Locations><Location id=\"1\" name=\"session\" start=\"a0\" end=\"a$end\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" \
    "$session/$name.ardour"
grep -q IsSessionRange "$session/$name.ardour" || fail "could not give the session its range"
render "$work/light.wav"

lua set.lua "$session" "$name" "$program" "$settings" "$work/values.txt" || fail "setting the program and parameters"
lua check.lua "$session" "$name" "$work/values.txt" || fail "the reloaded session"
render "$work/set.wav"

# The render came from the reloaded session too: check its values once more
# after the export process saved nothing over them.
lua check.lua "$session" "$name" "$work/values.txt" || fail "the session after rendering"

level() { lua level.lua "$1" | sed -n 's/^rms //p' | tail -n 1; }
lightLevel=$(level "$work/light.wav")
setLevel=$(level "$work/set.wav")
[[ -n $lightLevel && -n $setLevel ]] || fail "could not measure the renders"
echo "render levels: default program  dBFS, program  with   dBFS"

# Peak Rec at 1 pulls the level down hard (by about 7.5 dB here).
awk -v d="$lightLevel" -v s="$setLevel" 'BEGIN { exit !(d > -60 && s < d - 6) }' \
    || fail "program $program with $settings does not render at least 6 dB quieter than the default program"
echo "passed"
