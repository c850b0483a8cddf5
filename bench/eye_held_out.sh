#!/bin/sh
# Writes a held-out set of photographs for the eye slicer's benchmark: crops, turns and mirror
# images of the tuning pictures and the astronaut, so that settings tuned on the whole pictures
# can be checked on content and line structure they were not tuned on. Needs ImageMagick.
#
#   bench/eye_held_out.sh FOLDER [PICTURES_DIR]
#
# PICTURES_DIR defaults to ../shared/pictures beside the repository (its tuning/ folder and
# astronaut.png).
set -eu
out=${1:?"usage: eye_held_out.sh FOLDER [PICTURES_DIR]"}
pictures=${2:-$(cd "$(dirname "$0")/.." && pwd)/../shared/pictures}
command -v convert >/dev/null || { echo "eye_held_out.sh: needs ImageMagick's convert" >&2; exit 2; }
tuning="$pictures/tuning"
mkdir -p "$out"
make() { # NAME SOURCE OPERATIONS...
  name=$1 source=$2
  shift 2
  convert "$source" "$@" +repage -strip "$out/$name.png"
}
make astronaut "$pictures/astronaut.png"
make astronaut-face "$pictures/astronaut.png" -crop 240x240+130+0
make astronaut-suit "$pictures/astronaut.png" -crop 300x260+0+250
make raccoon-left "$tuning/raccoon.jpg" -crop 520x768+0+0
make raccoon-turned "$tuning/raccoon.jpg" -rotate 90
make dogs-top "$tuning/dogs.jpg" -crop 682x520+0+0
make dogs-mirrored "$tuning/dogs.jpg" -flop -crop 682x700+0+324
make kite-right "$tuning/kite.jpg" -crop 520x640+504+0
make nuthatch-bird "$tuning/nuthatch.jpg" -crop 420x420+300+80
make brushes-corner "$tuning/brushes.jpg" -crop 600x500+424+306
make coffee-cup "$tuning/coffee.png" -crop 360x300+120+40
make coffee-turned "$tuning/coffee.png" -rotate 270
make forest-path "$tuning/forest.jpg" -crop 600x640+212+0
make meadow-small "$tuning/meadow.jpg" -resize 300x240 -crop 200x240+50+0
make brushes-upside "$tuning/brushes.jpg" -flip -resize 700x
