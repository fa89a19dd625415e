# Puts the logo on the brand-orange rounded tile of the application icon: -DLOGO=<svg> -DOUTPUT=<svg>.
file(READ ${LOGO} _logo)
# Keep what lies inside the logo's own <svg> element; it is drawn on a 64 x 64 canvas.
string(REGEX REPLACE "^.*<svg[^>]*>" "" _inner "${_logo}")
string(REGEX REPLACE "</svg>.*$" "" _inner "${_inner}")
file(WRITE ${OUTPUT} "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">
  <rect x=\"0\" y=\"0\" width=\"64\" height=\"64\" rx=\"14\" fill=\"#E2622B\"/>
  <g transform=\"translate(6 4) scale(0.8125)\">${_inner}</g>
</svg>
")
