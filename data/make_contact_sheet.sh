#!/bin/sh
# Makes docs/pictures.png: the bundled pictures and the cursor, enlarged
# four times (nearest neighbour), on a plain grid without labels.
#
#   data/make_contact_sheet.sh BUILD_DIR
#
# Needs a build with the bundled_data target done, and ImageMagick's
# montage. Row by row: sea, beach, grass, the four grass-to-rock tiles,
# rock, ice, tree, road, tank, shell, crater, cursor.
set -eu
build=${1:?usage: make_contact_sheet.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set --
for name in Mer Plage Herbe h2r1 h2r2 h2r3 h2r4 roche glace arbre Route1 Tank Poum crash; do
  "$build/tools/imgconv" img2png "$build/data/Images/$name.img" "$work/$name.png"
  set -- "$@" "$work/$name.png"
done
"$build/tools/imgconv" bmp2png "$build/data/Curseur.bmp" "$work/Curseur.png"
set -- "$@" "$work/Curseur.png"
${MONTAGE:-montage} "$@" -filter point -resize 400% -tile 5x -geometry +4+4 \
  -background '#808080' "$root/docs/pictures.png"
