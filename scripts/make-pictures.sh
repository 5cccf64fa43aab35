#!/usr/bin/env bash
# Draws the module's icons and bitmaps into src/res/ with ImageMagick; the same tools and
# fonts give the same files. The outputs are committed: run this only to change them.
#
#   scripts/make-pictures.sh [--preview DIR]
#
# --preview DIR also writes enlarged PNGs of every written picture (read back from the
# .ico and .bmp files) into DIR, to look at.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
res=$root/src/res
preview=
if [[ ${1:-} == --preview ]]; then
    preview=${2:?--preview needs a directory}
    mkdir -p "$preview"
fi

die() { echo "make-pictures: $*" >&2; exit 1; }
command -v convert >/dev/null || die "ImageMagick's convert is missing (Debian: imagemagick)"
command -v python3 >/dev/null || die "python3 is missing"
fonts=$(convert -list font)
for font in DejaVu-Serif-Bold DejaVu-Sans; do
    grep -q "Font: $font\$" <<<"$fonts" || die "font $font is missing (Debian: fonts-dejavu-core)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The product's colours: navy to teal, with amber and the severities of event records.
navy='#0f2d52' teal='#1d7f8f' amber='#f2a541' slate='#34495e' shadow='#9aa6b0'
red='#d64541' blue='#2f7fc1' green='#3aa76d' rule='#8fa9b8' pale='#c9d6de'

# ---- Icon 2000: a log, a sheet of records with their severities (16 colours) ----
convert -size 32x32 xc:none +antialias \
    -fill "$shadow" -draw "rectangle 6,3 26,29" \
    -fill "$slate" -draw "rectangle 5,2 25,28" \
    -fill white -draw "rectangle 6,3 24,27" \
    -fill "$teal" -draw "rectangle 6,3 24,7" \
    -fill white -draw "rectangle 8,5 15,5" \
    -fill "$red" -draw "rectangle 8,11 10,13" \
    -fill "$amber" -draw "rectangle 8,16 10,18" \
    -fill "$blue" -draw "rectangle 8,21 10,23" \
    -fill "$rule" -draw "rectangle 12,12 22,12" -draw "rectangle 12,17 20,17" \
    -draw "rectangle 12,22 22,22" \
    "$work/log32.png"
convert -size 16x16 xc:none +antialias \
    -fill "$shadow" -draw "rectangle 3,1 14,15" \
    -fill "$slate" -draw "rectangle 2,0 13,14" \
    -fill white -draw "rectangle 3,1 12,13" \
    -fill "$teal" -draw "rectangle 3,1 12,3" \
    -fill "$red" -draw "rectangle 4,5 5,6" \
    -fill "$amber" -draw "rectangle 4,8 5,9" \
    -fill "$blue" -draw "rectangle 4,11 5,12" \
    -fill '#b5c6d0' -draw "rectangle 7,5 11,6" -draw "rectangle 7,8 10,9" \
    -draw "rectangle 7,11 11,12" \
    "$work/log16.png"

# ---- Icon 2001: a computer whose screen shows records (256 colours) ----
convert -size 32x32 xc:none \
    -fill "$slate" -draw "roundrectangle 2,3 29,23 2,2" \
    \( -size 24x16 gradient:'#3d8fd1'-'#1a6f80' \) -geometry +4+5 -composite \
    -fill 'rgba(255,255,255,0.16)' -draw "polygon 4,5 19,5 4,15" \
    +antialias \
    -fill white -draw "rectangle 9,8 23,8" -draw "rectangle 9,12 20,12" \
    -draw "rectangle 9,16 22,16" \
    -fill '#f26b5b' -draw "rectangle 6,7 7,9" \
    -fill '#f7b955' -draw "rectangle 6,11 7,13" \
    -fill '#7fd19b' -draw "rectangle 6,15 7,17" \
    -antialias \
    -fill '#7d8b96' -draw "rectangle 13,24 18,26" \
    -fill '#4b5b6b' -draw "roundrectangle 7,26 24,29 1,1" \
    -fill "$shadow" -draw "rectangle 8,26 23,26" \
    "$work/host32.png"
convert -size 16x16 xc:none \
    -fill "$slate" -draw "roundrectangle 0,1 15,11 1,1" \
    \( -size 14x9 gradient:'#3d8fd1'-'#1a6f80' \) -geometry +1+2 -composite \
    +antialias \
    -fill white -draw "rectangle 5,4 12,4" -draw "rectangle 5,7 11,7" \
    -fill '#f26b5b' -draw "point 3,4" -fill '#7fd19b' -draw "point 3,7" \
    -fill '#7d8b96' -draw "rectangle 6,12 9,12" \
    -fill '#4b5b6b' -draw "rectangle 3,13 12,14" \
    -fill "$shadow" -draw "rectangle 3,13 12,13" \
    "$work/host16.png"

# ---- Icon 2002: the computer with a plus sign, to add one (256 colours) ----
convert "$work/host32.png" \
    -fill '#2e8b57' -stroke white -strokewidth 1.5 -draw "circle 24.5,23.5 24.5,16.5" \
    -stroke none +antialias -fill white -draw "rectangle 21,23 28,24" \
    -draw "rectangle 24,20 25,27" \
    "$work/add32.png"
convert "$work/host16.png" +antialias \
    -fill white -draw "rectangle 8,8 15,15" \
    -fill '#2e8b57' -draw "rectangle 9,9 15,15" \
    -fill white -draw "rectangle 10,12 14,12" -draw "rectangle 12,10 12,14" \
    "$work/add16.png"

# ---- Icon 2008: the about box's mark, a sheet of records on a navy tile ----
convert -size 32x32 xc:none \
    \( -size 30x30 -define gradient:direction=southeast gradient:"$navy"-"$teal" \
       \( -size 30x30 xc:black -fill white -draw "roundrectangle 0,0 29,29 6,6" \) \
       -alpha off -compose CopyOpacity -composite \) \
    -geometry +1+1 -compose Over -composite \
    -fill 'rgba(0,0,0,0.3)' -draw "roundrectangle 10,7 25,27 1,1" \
    -fill white -draw "roundrectangle 8,5 23,25 1,1" \
    -fill "$amber" -draw "rectangle 8,5 23,8" \
    +antialias \
    -fill "$red" -draw "rectangle 10,11 11,12" \
    -fill "$amber" -draw "rectangle 10,15 11,16" \
    -fill "$blue" -draw "rectangle 10,19 11,20" \
    -fill "$rule" -draw "rectangle 13,11 21,12" -draw "rectangle 13,15 19,16" \
    -draw "rectangle 13,19 21,20" \
    "$work/about32.png"

# ---- Bitmap 2007: the about box's header with the product name ----
convert -size 350x85 -define gradient:direction=east gradient:"$navy"-"$teal" \
    -fill 'rgba(255,255,255,0.08)' \
    -draw "rectangle 0,19 349,19" -draw "rectangle 0,33 349,33" -draw "rectangle 0,47 349,47" \
    -draw "rectangle 0,61 349,61" -draw "rectangle 0,75 349,75" \
    -fill "$amber" -draw "rectangle 0,82 349,84" \
    -font DejaVu-Serif-Bold -pointsize 36 \
    -fill 'rgba(0,0,0,0.35)' -annotate +22+52 'Ledgerly' \
    -fill white -annotate +20+50 'Ledgerly' \
    -font DejaVu-Sans -pointsize 11 -fill '#bfe3ea' \
    -annotate +22+70 'Windows event logs, close at hand' \
    -fill 'rgba(255,255,255,0.93)' \
    -draw "roundrectangle 246,12 334,24 3,3" -draw "roundrectangle 246,29 334,41 3,3" \
    -draw "roundrectangle 246,46 334,58 3,3" -draw "roundrectangle 246,63 334,75 3,3" \
    -fill "$red" -draw "circle 253,18 256,18" -fill "$amber" -draw "circle 253,35 256,35" \
    -fill "$blue" -draw "circle 253,52 256,52" -fill "$green" -draw "circle 253,69 256,69" \
    -fill "$rule" -draw "rectangle 262,17 298,19" -draw "rectangle 262,34 320,36" \
    -draw "rectangle 262,51 290,53" -draw "rectangle 262,68 312,70" \
    -fill "$pale" -draw "rectangle 304,17 326,19" -draw "rectangle 296,51 322,53" \
    "$work/top.png"

# ---- Bitmap 2009: the footer, calm where the icon and the maker line are drawn ----
convert -size 350x71 gradient:'#ffffff'-'#e3eef3' \
    -fill "$amber" -draw "rectangle 0,0 349,1" \
    -fill 'rgba(29,127,143,0.18)' -draw "path 'M 0,60 C 90,50 200,68 350,54 L 350,71 L 0,71 Z'" \
    -fill "$teal" -draw "path 'M 0,65 C 110,57 220,72 350,61 L 350,71 L 0,71 Z'" \
    -fill "$navy" -draw "path 'M 0,69 C 120,64 240,74 350,67 L 350,71 L 0,71 Z'" \
    "$work/bottom.png"

# An icon image at BITS depth: a binary mask, transparent pixels black, at most 2^BITS
# colours with black among them.
raw_image() { # NAME BITS
    convert "$work/$1.png" -channel A -threshold 50% +channel -background black \
        -alpha background +dither -colors $(((1 << $2) - 1)) -depth 8 "rgba:$work/$1.rgba"
    echo "$2:$(identify -format '%w:%h' "$work/$1.png"):$work/$1.rgba"
}
make_ico() { # OUT IMAGE...
    local out=$1
    shift
    python3 "$root/scripts/make-ico.py" "$res/$out" "$@"
}
make_ico log.ico "$(raw_image log16 4)" "$(raw_image log32 4)"
make_ico host.ico "$(raw_image host32 8)" "$(raw_image host16 8)"
make_ico addhost.ico "$(raw_image add32 8)" "$(raw_image add16 8)"
make_ico about.ico "$(raw_image about32 8)"

# 8-bit palettized BMPs, uncompressed, as the resource compiler takes them.
for pair in top:about_top bottom:about_bottom; do
    convert "$work/${pair%%:*}.png" -dither FloydSteinberg -colors 256 -type Palette \
        -compress None "BMP3:$res/${pair#*:}.bmp"
    bits=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); print(d[28]|d[29]<<8)' \
        "$res/${pair#*:}.bmp")
    [[ $bits == 8 ]] || die "${pair#*:}.bmp has $bits bits per pixel, not 8"
done

if [[ -n $preview ]]; then
    for ico in log host addhost about; do
        n=$(identify "$res/$ico.ico" | wc -l)
        for ((i = 0; i < n; i++)); do
            convert "$res/$ico.ico[$i]" -background '#d0d0d0' -flatten -scale 800% \
                "$preview/$ico-$i.png"
        done
    done
    for bmp in about_top about_bottom; do
        convert "$res/$bmp.bmp" -scale 200% "$preview/$bmp.png"
    done
fi
echo "make-pictures: wrote $(cd "$res" && echo *.ico *.bmp)"
