#!/usr/bin/env bash
# Flat stand-in artwork at the final sizes and frame counts, for building the
# editor before the rendered set exists. render.sh overwrites every file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export MAGICK_CONFIGURE_PATH="$here/magick"
IM="/usr/bin/convert -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
prod="$root/resources/product"
shared="$root/resources/shared"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$prod" "$shared"

# knob <file> <w> <h> <frames> <first angle> <sweep>
knob()
{
    local file=$1 w=$2 h=$3 n=$4 a0=$5 sweep=$6 i
    local r=$(( (h < w ? h : w) * 2 / 5 ))
    for (( i = 0; i < n; ++i )); do
        local a
        a=$(awk -v a0="$a0" -v s="$sweep" -v i="$i" -v n="$n" 'BEGIN { d = n > 1 ? a0 + s * i / (n - 1) : a0; r = d * 3.14159265358979 / 180; printf "%.6f %.6f", sin (r), -cos (r) }')
        set -- $a
        local px py
        px=$(awk -v c="$w" -v r="$r" -v s="$1" 'BEGIN { printf "%.2f", c / 2 + r * s }')
        py=$(awk -v c="$h" -v r="$r" -v s="$2" 'BEGIN { printf "%.2f", c / 2 + r * s }')
        $IM -size "${w}x${h}" xc:none -fill '#303030' -stroke '#101010' -strokewidth 2 \
            -draw "circle $((w / 2)),$((h / 2)) $((w / 2 + r)),$((h / 2))" \
            -stroke white -strokewidth 5 -draw "line $((w / 2)),$((h / 2)) $px,$py" \
            "$tmp/f$(printf %03d "$i").png"
    done
    /usr/bin/convert "$tmp"/f*.png -append -strip "$prod/$file"
    rm -f "$tmp"/f*.png
}

# twoframe <dir/file> <w> <h> <top colour> <second colour> <top text> <second text>
twoframe()
{
    local file=$1 w=$2 h=$3
    $IM \( -size "${w}x${h}" xc:"$4" -gravity center -pointsize 14 -fill white -annotate 0 "$6" \) \
        \( -size "${w}x${h}" xc:"$5" -gravity center -pointsize 14 -fill white -annotate 0 "$7" \) \
        -append -strip "$file"
}

plate()
{
    $IM -size 2560x590 xc:"$1" -fill black -pointsize 40 \
        -annotate +100+60 "Kalvane" -annotate +2300+60 "Orvanne" -annotate +1100+560 "$2" -strip "$3"
}

plate '#9a9a9a' "POWER ON" "$prod/Background.png"
plate '#5a5a5a' "POWER OFF" "$prod/BackgroundOff.png"
$IM -size 2560x590 xc:'#404040' -fill white -pointsize 60 -annotate +200+300 "Kalvane  by  Orvanne" \
    -fill black -draw "rectangle 1480,150 1800,178" -strip "$prod/About.png"

knob KnobGain.png 226 224 128 -144 288
knob KnobPeakReduction.png 238 224 128 -144 288
knob KnobMakeUp.png 159 158 128 -144 288
knob KnobWetDry.png 159 158 128 -144 288
knob KnobEmphasis.png 160 158 128 -144 288
knob KnobCellsel.png 128 128 3 -45 90
knob KnobVULevel.png 130 128 3 -45 90

twoframe "$prod/PowerLED.png" 135 109 '#300000' '#ff3020' "OFF" "ON"
twoframe "$prod/SwitchPower.png" 120 104 '#606060' '#303030' "ON" "OFF"
twoframe "$prod/SwitchCompressLimit.png" 120 104 '#606060' '#303030' "LIMIT" "COMP"
twoframe "$prod/SwitchExtSC.png" 120 104 '#606060' '#303030' "EXT ON" "OFF"
twoframe "$shared/banner.png" 342 54 black '#202020' "Orvanne" "Orvanne"
twoframe "$shared/settings.png" 46 54 black '#202020' "S" "S"

# VU needle: pivot below the face, frame k at k/127 of a 90-degree arc
for (( i = 0; i < 128; ++i )); do
    a=$(awk -v i="$i" 'BEGIN { d = (-45 + 90 * i / 127) * 3.14159265358979 / 180; printf "%.2f,%.2f", 161 + 170 * sin (d), 190 - 170 * cos (d) }')
    $IM -size 322x151 xc:'#f0e6c8' -stroke black -strokewidth 3 -draw "line 161,190 $a" "$tmp/f$(printf %03d "$i").png"
done
/usr/bin/convert "$tmp"/f*.png -append -strip "$prod/VUMeter.png"

$IM -size 256x256 xc:none -fill '#303030' -draw "circle 128,128 128,16" -stroke white -strokewidth 16 -draw "line 128,128 128,30" \
    -define icon:auto-resize=256,48,32,16 "$tmp/icon.ico"
cp "$tmp/icon.ico" "$prod/OVIcon.ico"
$IM -size 256x256 xc:none -fill '#c09030' -draw "roundrectangle 8,40 248,230 16,16" \
    -define icon:auto-resize=256,48,32,16 "$shared/OVFolderIcon.ico"
$IM -size 256x256 xc:none -fill '#202020' -draw "circle 128,128 128,16" \
    -define icon:auto-resize=256,48,32,16 "$shared/OVIcon.ico"
$IM -size 256x256 xc:none -fill '#303030' -draw "circle 128,128 128,16" -strip "$tmp/icon.png"
bash "$here/icns.sh" "$tmp/icon.png" "$prod/OVIcon.icns"
