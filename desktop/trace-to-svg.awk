# Draws the final screen of a run, read from its --trace, as the program's icon: the
# segments the last pass left lit (a trace's last 15 lit lines), in green phosphor on
# the dark screen, at the 4:3 shape of the original monitor inside a square.
# Usage: linetrail-host --seed N --trace - | awk -f trace-to-svg.awk > linetrail.svg
$1 == "move_to" { x = $2; y = $3; lit = $4 }
$1 == "line_to" {
  if (lit == 1) {
    count++
    line[count % 15] = sprintf("x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"", x, y, $2, $3)
  }
  x = $2; y = $3
}
END {
  # 720 x 348 pixels shown 4:3: each picture unit is 232/720 of the icon across and
  # 174/348 down, the picture centred in a 256-unit square with rounded corners.
  print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">"
  print "  <rect x=\"4\" y=\"4\" width=\"248\" height=\"248\" rx=\"28\" fill=\"#0a140c\"/>"
  print "  <g transform=\"translate(12 41) scale(0.32222 0.5)\" stroke=\"#33ff66\" stroke-width=\"6\" stroke-linecap=\"round\">"
  for (i = count - 14; i <= count; i++) {
    if (i > 0) print "    <line " line[i % 15] "/>"
  }
  print "  </g>"
  print "</svg>"
}
