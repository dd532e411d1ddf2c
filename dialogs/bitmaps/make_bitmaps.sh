#!/bin/sh
# Draws the mass-edit dialog's bitmaps with ImageMagick; run it in this
# folder after changing a drawing. The results are committed, so that the
# resource compiler needs no drawing tool.
set -e
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
blue='#1f4fbf'
grey='#404040'

# Content-type filters: the type's label in white, on blue when shown and
# on dark grey when hidden (id shown, id hidden, label).
type_icon() {
  convert -size 28x28 xc:"$blue" -font $font -fill white -gravity center -pointsize "$4" -annotate 0 "$3" \
    -type truecolor BMP3:type$1.bmp
  convert -size 28x28 xc:"$grey" -font $font -fill white -gravity center -pointsize "$4" -annotate 0 "$3" \
    -type truecolor BMP3:type$2.bmp
}
type_icon 162 166 2D 11
type_icon 159 160 2.5D 8
type_icon 161 165 3D 11
type_icon 164 163 3.5D 8
type_icon 170 169 3D+ 9

# The logo.
convert -size 123x28 xc:"$blue" -font $font -fill white -gravity center -pointsize 14 -annotate 0 'QEL Mass Edit' \
  -type truecolor BMP3:logo167.bmp

# Column pictures, 16 x 16: logo, reflection, jitter, billboard, shadow,
# height, self-illumination, start frame.
draw_column() {
  eval convert -size 16x16 xc:white -stroke black -fill none -strokewidth 1 "$2" -colors 16 -type palette BMP3:$1
}
draw_column col0.bmp "-fill blue -draw 'rectangle 1,1 14,14'"
draw_column col1.bmp "-draw 'line 1,13 14,13' -draw 'line 3,2 8,12' -draw 'line 8,12 13,2'"
draw_column col2.bmp "-draw 'line 2,2 13,13' -draw 'line 13,2 2,13'"
draw_column col3.bmp "-draw 'rectangle 3,2 12,8' -draw 'line 7,8 7,14'"
draw_column col4.bmp "-draw 'line 3,1 3,9' -draw 'line 1,3 5,3' -fill gray -draw 'polygon 5,14 14,14 10,9'"
draw_column col5.bmp "-draw 'line 8,1 8,14' -draw 'line 5,4 8,1' -draw 'line 11,4 8,1' -draw 'line 5,11 8,14' -draw 'line 11,11 8,14'"
draw_column col6.bmp "-fill yellow -draw 'circle 8,6 8,2' -draw 'rectangle 6,10 10,14'"
draw_column col7.bmp "-draw 'rectangle 1,3 14,12' -draw 'line 5,3 5,12' -draw 'line 10,3 10,12'"
# The header strip of all eight.
convert col0.bmp col1.bmp col2.bmp col3.bmp col4.bmp col5.bmp col6.bmp col7.bmp +append -type truecolor \
  BMP3:strip168.bmp
# The legend's pictures of the columns.
cp col1.bmp column155.bmp
cp col2.bmp column158.bmp
cp col3.bmp column157.bmp
cp col6.bmp column152.bmp
cp col5.bmp column151.bmp
cp col4.bmp column156.bmp
cp col7.bmp column154.bmp
rm col0.bmp col1.bmp col2.bmp col3.bmp col4.bmp col5.bmp col6.bmp col7.bmp

# The content configuration window's bottom strip: the logo and a strip of
# its background colour that fills the rest of the width.
convert -size 194x33 xc:"$blue" -font $font -fill white -gravity center -pointsize 15 \
  -annotate 0 'QEL Content' -type truecolor BMP3:logo180.bmp
convert -size 12x33 xc:"$blue" -type truecolor BMP3:strip176.bmp
