#!/usr/bin/env bash
# Renders the whole artwork set into resources/ and a contact sheet into out/.
#
#   tools/artwork/render.sh            # every image
#   JOBS=4 tools/artwork/render.sh     # fewer POV-Ray processes at a time
#
# Needs povray, ImageMagick 6, pngquant, optipng, cmake and the fonts of
# tools/artwork/install-deps.sh. The output is the same to the byte on every
# run: no radiosity, no jitter, no antialiasing (each image is traced at twice
# its size and box-filtered in linear light) and no time stamps in the PNGs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jobs=${JOBS:-8}
work="$root/out/artwork/work"
export MAGICK_CONFIGURE_PATH="$here/magick"
IM=/usr/bin/convert
prod="$root/resources/product"
shared="$root/resources/shared"
fonts=/usr/share/fonts/truetype/liberation2

rm -rf "$work"
mkdir -p "$work/frames" "$prod" "$shared"

# --- meter calibration from the signal model --------------------------------
cmake -S "$here/vucal" -B "$root/build-vucal" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$root/build-vucal" -j 8 > /dev/null
"$root/build-vucal/vucal" "$here/scenes/vuscale.inc"

# POV-Ray reads only from its working directory here, so the scene, fonts
# and the brushing map are copied in.
cp "$here"/scenes/*.pov "$here"/scenes/*.inc "$work/"
cp "$fonts/LiberationSans-Regular.ttf" "$fonts/LiberationSans-Bold.ttf" "$fonts/LiberationSerif-BoldItalic.ttf" "$work/"
$IM -size 1024x256 xc:gray50 -seed 7 +noise Random -colorspace Gray -motion-blur 0x30+0 \
    -virtual-pixel tile -blur 0x0.5 -auto-level -depth 8 -strip "$work/brush.png"

cd "$work"

# --- job list: one POV-Ray process per image ---------------------------------
joblist="$work/jobs.txt"
: > "$joblist"

# job <output> <pixel w> <pixel h> <region x y w h> <declarations...>
job()
{
    local out=$1 w=$2 h=$3 rx=$4 ry=$5 rw=$6 rh=$7
    shift 7
    local d="" kv
    for kv in "$@"; do d="$d Declare=$kv"; done
    echo "povray +WT1 -D -V -GA +Q9 -A +FN16 +W$((w * 2)) +H$((h * 2)) scene.pov +O$out Declare=RX=$rx Declare=RY=$ry Declare=RW=$rw Declare=RH=$rh$d" >> "$joblist"
}

# Plates: eight tiles across each of the three.
for variant in 0 1 2; do
    for t in 0 1 2 3 4 5 6 7; do
        job "frames/plate$variant-$t.png" 320 590 $((t * 320)) 0 320 590 Variant=$variant
    done
done

# Controls: name, control id, frames, frame size, region (plate pixels),
# and how its alpha is made: "knob" (silhouette and shadow are the same in
# every frame), "each" (made per frame) or "opaque".
controls=(
    "PowerLED 1 2 135 109 2254 94 134 108 each"
    "SwitchPower 2 2 120 104 206 228 120 104 each"
    "SwitchCompressLimit 3 2 120 104 130 406 120 104 each"
    "SwitchExtSC 4 2 120 104 274 406 120 104 each"
    "KnobCellsel 5 3 128 128 436 366 128 128 knob"
    "KnobVULevel 6 3 130 128 2272 360 128 128 knob"
    "KnobEmphasis 7 128 160 158 428 58 160 158 knob"
    "KnobWetDry 8 128 159 158 1968 322 160 158 knob"
    "KnobMakeUp 9 128 159 158 1968 58 160 158 knob"
    "KnobGain 10 128 226 224 708 182 226 224 knob"
    "KnobPeakReduction 11 128 238 224 1630 182 226 224 knob"
    "VUMeter 12 128 322 151 1118 202 322 150 opaque"
)

for c in "${controls[@]}"; do
    read -r name id n fw fh rx ry rw rh kind <<< "$c"
    for (( f = 0; f < n; ++f )); do
        job "frames/$name-a$f.png" "$fw" "$fh" "$rx" "$ry" "$rw" "$rh" Control=$id Frame=$f Pass=0
        if [ "$kind" = each ]; then
            job "frames/$name-m$f.png" "$fw" "$fh" "$rx" "$ry" "$rw" "$rh" Control=$id Frame=$f Pass=1
            job "frames/$name-b$f.png" "$fw" "$fh" "$rx" "$ry" "$rw" "$rh" Control=$id Frame=$f Pass=2
        fi
    done
    if [ "$kind" = knob ]; then
        job "frames/$name-m.png" "$fw" "$fh" "$rx" "$ry" "$rw" "$rh" Control=$id Frame=0 Pass=1
        job "frames/$name-b.png" "$fw" "$fh" "$rx" "$ry" "$rw" "$rh" Control=$id Frame=0 Pass=2
    fi
    if [ "$kind" != opaque ]; then
        job "frames/$name-c.png" "$fw" "$fh" "$rx" "$ry" "$rw" "$rh" Control=$id Frame=0 Pass=3
    fi
done

echo "tracing $(wc -l < "$joblist") images on $jobs processes"
# Largest first keeps the cores busy to the end.
awk '{ match ($0, /\+W[0-9]+ \+H[0-9]+/); split (substr ($0, RSTART, RLENGTH), d, /[^0-9]+/); print d[2] * d[3] "\t" $0 }' "$joblist" | sort -s -t"$(printf '\t')" -k1,1nr | cut -f2- > "$joblist.sorted"
tr '\n' '\0' < "$joblist.sorted" | nice xargs -0 -P "$jobs" -I{} bash -c '{} > /dev/null 2>&1 || { echo "failed: {}" >&2; exit 255; }'

# --- assembly -----------------------------------------------------------------
# Linear light, box filter, back to sRGB.
down="-colorspace RGB -filter Box -resize 50% -colorspace sRGB"

for variant in 0 1 2; do
    files=()
    for t in 0 1 2 3 4 5 6 7; do files+=("frames/plate$variant-$t.png"); done
    $IM "${files[@]}" +append $down -depth 8 "frames/plate$variant.png" &
done
wait

# shadow <blocked> <clean> <out>: opacity of black that turns clean into
# blocked, kept light (at most ShadowPeak where most of the light is gone)
# and softened, and faded out towards the frame's border so that no shadow is
# cut off where the frame ends.
shadow()
{
    local m sigma
    m=$($IM "$1" -format '%[fx:min(w,h)]' info:)
    sigma=$(( m / 50 ))
    $IM "$1" "$2" -colorspace RGB -channel R -fx 'v <= 0.0001 ? 0 : max (0, min (1, 1 - (u.r + u.g + u.b) / (v.r + v.g + v.b)))' \
        -separate +channel -fx "min ($ShadowPeak, 1.6 * u)" -blur 0x$sigma \
        -fx "mm = min (w, h); dd = min (min (i, j), min (w - 1 - i, h - 1 - j)); tt = max (0, min (1, (dd - 0.035 * mm) / (0.085 * mm))); u * tt * tt * (3 - 2 * tt)" \
        -set colorspace sRGB -depth 16 "$3"
}

# glow <object> <out>: the lit lamp's bloom, warm and bright over the jewel
# and fading to nothing on the bezel, well inside the frame.
glow()
{
    $IM "$1" \( +clone -fx 'rr = hypot (i - w / 2 + 0.5, j - h / 2 + 0.5) / (h / 2); tt = max (0, min (1, (rr - 0.25) / 0.65)); 0.75 * exp (-(rr / 0.32) ^ 2) + 0.45 * (1 - tt * tt * (3 - 2 * tt))' \
        \( +clone -fill 'rgb(255,150,70)' -colorize 100 \) -compose Multiply -composite \) \
        -compose Screen -composite -depth 16 "$2"
}


# frame <object> <silhouette> <shadow> <out>: object where the silhouette
# is, a black shadow of the given opacity elsewhere.
frame()
{
    $IM \( "$1" \( "$2" -colorspace Gray \) -compose Multiply -composite \) \
        \( "$2" -colorspace Gray "$3" -fx 'u + (1 - u) * v' \) \
        -compose CopyOpacity -composite $down -depth 8 "$4"
}
export -f shadow glow frame
ShadowPeak=0.42
export IM down ShadowPeak

assemble()
{
    read -r name id n fw fh rx ry rw rh kind <<< "$1"
    local f
    if [ "$kind" = knob ]; then
        shadow "frames/$name-b.png" "frames/$name-c.png" "frames/$name-s.png"
    fi
    for (( f = 0; f < n; ++f )); do
        case "$kind" in
            knob) frame "frames/$name-a$f.png" "frames/$name-m.png" "frames/$name-s.png" "frames/$name-f$f.png" ;;
            each) shadow "frames/$name-b$f.png" "frames/$name-c.png" "frames/$name-s$f.png"
                  local object="frames/$name-a$f.png"
                  if [ "$name" = PowerLED ] && [ $f = 1 ]; then
                      glow "$object" "frames/$name-g$f.png"
                      object="frames/$name-g$f.png"
                  fi
                  frame "$object" "frames/$name-m$f.png" "frames/$name-s$f.png" "frames/$name-f$f.png" ;;
            opaque) $IM "frames/$name-a$f.png" $down -depth 8 "frames/$name-f$f.png" ;;
        esac
    done
    local files=()
    for (( f = 0; f < n; ++f )); do files+=("frames/$name-f$f.png"); done
    $IM "${files[@]}" -append -strip "frames/$name.png"
}
export -f assemble
printf '%s\0' "${controls[@]}" | nice xargs -0 -P "$jobs" -I{} bash -c 'assemble "{}"'

# --- the maker's bottom-bar buttons: up and pressed --------------------------
pressed="( +clone -modulate 55 -background black -gravity northwest -splice 1x1 -gravity southeast -chop 1x1 -gravity northwest )"
$IM -size 684x108 xc:black -font "$fonts/LiberationSerif-BoldItalic.ttf" -pointsize 66 -fill '#d6d6d6' \
    -gravity west -annotate +26+0 'Orvanne' -gravity northwest -fill '#b4261c' -draw 'rectangle 340,70 650,73' \
    $down -depth 8 frames/banner-up.png
$IM frames/banner-up.png $pressed -append frames/banner.png
gear="translate 92,108"
for a in 0 45 90 135 180 225 270 315; do
    gear="$gear push graphic-context rotate $a rectangle -13,-80 13,-50 pop graphic-context"
done
$IM -size 184x216 xc:black -fill '#c4c4c4' -draw "$gear" -draw 'translate 92,108 circle 0,0 60,0' \
    -fill black -draw 'translate 92,108 circle 0,0 24,0' -colorspace RGB -filter Box -resize 25% -colorspace sRGB \
    -depth 8 frames/settings-up.png
$IM frames/settings-up.png $pressed -append frames/settings.png

# --- icons from a knob frame --------------------------------------------------
$IM frames/KnobGain-f88.png -gravity center -background none -extent 226x226 -resize 256x256 -depth 8 -define png:exclude-chunks=date,time frames/icon256.png
$IM frames/icon256.png -define icon:auto-resize=256,48,32,16 frames/OVIcon.ico
$IM frames/KnobGain-f88.png -gravity center -background none -extent 226x226 -resize 256x256 -modulate 100,100,50 -depth 8 frames/icon-shared.png
$IM frames/icon-shared.png -define icon:auto-resize=256,48,32,16 "$shared/OVIcon.ico"
$IM -size 256x256 xc:none -fill '#a87a30' -draw 'roundrectangle 8,48 248,236 14,14' -fill '#c89a48' \
    -draw 'roundrectangle 8,30 120,70 10,10' -draw 'roundrectangle 8,64 248,236 14,14' \
    \( frames/icon256.png -resize 50% \) -gravity center -geometry +0+18 -composite -depth 8 frames/folder.png
$IM frames/folder.png -define icon:auto-resize=256,48,32,16 "$shared/OVFolderIcon.ico"
cp frames/OVIcon.ico "$prod/OVIcon.ico"
bash "$here/icns.sh" frames/icon256.png "$prod/OVIcon.icns"

# --- small files: palette where it does not show, no metadata ----------------
# pngquant without dithering keeps rerenders byte-identical and adds no noise.
publish()
{
    local src=$1 dst=$2
    pngquant --force --quality 80-100 --speed 1 --nofs --strip --output "$dst.tmp" 256 -- "$src" 2> /dev/null || $IM "$src" -strip "$dst.tmp"
    optipng -quiet -o2 -strip all "$dst.tmp"
    mv "$dst.tmp" "$dst"
}
export -f publish
{
    printf '%s\0%s\0' frames/banner.png "$shared/banner.png" frames/settings.png "$shared/settings.png"
    for c in "${controls[@]}"; do
        read -r name _ <<< "$c"
        printf '%s\0%s\0' "frames/$name.png" "$prod/$name.png"
    done
} | nice xargs -0 -n 2 -P "$jobs" bash -c 'publish "$0" "$1"'
# The plates stay true colour: a palette per plate would make the two
# faceplates differ under the controls, where they must agree.
for p in "0 Background" "1 BackgroundOff" "2 About"; do
    read -r v name <<< "$p"
    $IM "frames/plate$v.png" -strip "$prod/$name.png"
    optipng -quiet -o2 -strip all "$prod/$name.png"
done

# --- contact sheet: the editor at 1x as it draws the frames -------------------
bash "$here/contact.sh"
echo "done: $(du -ch "$prod"/* "$shared"/* | tail -1)"
