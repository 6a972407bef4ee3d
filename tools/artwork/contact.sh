#!/usr/bin/env bash
# Contact sheets: the editor at 1x, each control's frame scaled into its
# widget bounds as the editor draws it, over the 29-pixel black bar.
# Writes out/artwork/contact-on.png (defaults, power on) and contact-off.png
# (power off, other frames).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export MAGICK_CONFIGURE_PATH="$here/magick"
IM=/usr/bin/convert
prod="$root/resources/product"
shared="$root/resources/shared"
out="$root/out/artwork"
mkdir -p "$out"

# place <strip> <frames> <frame> <x y w h>: one frame scaled into editor bounds
place()
{
    local strip=$1 n=$2 f=$3 x=$4 y=$5 w=$6 h=$7
    local iw ih
    read -r iw ih < <($IM "$strip" -format '%w %h' info:)
    local fh=$(( ih / n ))
    echo "( $strip -crop ${iw}x${fh}+0+$(( f * fh )) +repage -resize ${w}x${h}! ) -geometry +$x+$y -composite"
}

# sheet <plate> <out> <lamp frame> <power> <mode> <extsc> <cell> <vulevel> <emph> <mix> <makeup> <gain> <peak> <vu> <bar frame>
sheet()
{
    local args=(
        -size 1280x324 xc:black
        \( "$2" -resize 1280x295! \) -geometry +0+0 -composite
        $(place "$prod/PowerLED.png" 2 "$3" 1127 47 67 54)
        $(place "$prod/SwitchPower.png" 2 "$4" 103 114 60 52)
        $(place "$prod/SwitchCompressLimit.png" 2 "$5" 65 203 60 52)
        $(place "$prod/SwitchExtSC.png" 2 "$6" 137 203 60 52)
        $(place "$prod/KnobCellsel.png" 3 "$7" 218 183 64 64)
        $(place "$prod/KnobVULevel.png" 3 "$8" 1136 180 64 64)
        $(place "$prod/KnobEmphasis.png" 128 "$9" 214 29 80 79)
        $(place "$prod/KnobWetDry.png" 128 "${10}" 984 161 80 79)
        $(place "$prod/KnobMakeUp.png" 128 "${11}" 984 29 80 79)
        $(place "$prod/KnobGain.png" 128 "${12}" 354 91 113 112)
        $(place "$prod/KnobPeakReduction.png" 128 "${13}" 815 91 113 112)
        $(place "$prod/VUMeter.png" 128 "${14}" 559 101 161 75)
        $(place "$shared/banner.png" 2 "${15}" 2 297 171 27)
        $(place "$shared/settings.png" 2 "${15}" 1234 296 23 27)
    )
    $IM "${args[@]}" "$1"
}

# power on: lamp second frame, defaults elsewhere (Gain 0.25, Emphasis 0.8, Makeup 0.5, Mix 1)
sheet "$out/contact-on.png" "$prod/Background.png" 1 0 1 1 0 1 101 127 63 31 0 88 0
# power off: lamp top frame, switches flipped, other knob positions
sheet "$out/contact-off.png" "$prod/BackgroundOff.png" 0 1 0 0 2 2 0 40 127 100 127 20 1
$IM "$prod/About.png" -resize 1280x295! -font /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf -fill white -pointsize 11 -annotate +740+86 'Version 3.0.0' "$out/about.png"
echo "contact sheets in $out"
