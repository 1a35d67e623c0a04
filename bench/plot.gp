# Draws the scaling case that bench/measure.py wrote into dir as an SVG: one panel per cut-list
# length, wall time against output size on log-log axes, one line per tool.
# Variables (gnuplot -e): dir, out, heading, when (the run's date and cores), counts (a word
# list), xmin, xmax, limit, cap.
# Set preview=1 for a PNG with the same layout, to look at without an SVG viewer.
if (exists("preview")) {
  set terminal pngcairo size 1100,860 enhanced font "sans,10" background "white"
} else {
  set terminal svg size 1100,860 dynamic enhanced font "sans,12" background "white"
}
set output out
set encoding utf8
set multiplot layout 2,2 title heading . "\n" . when font ",14" margins 0.08,0.98,0.11,0.87 spacing 0.07,0.12
set logscale xy
set xrange [xmin:xmax]
set yrange [0.0005:400]
set format y "10^{%L}"
set xlabel "output (MB)"
set ylabel "wall time (s)"
set grid xtics ytics mxtics mytics lc "#dddddd"
# The key goes in the last panel, whose top left is empty: a span there would be under a frame.
set key top left reverse Left opaque box lc "#cccccc" samplen 2 spacing 1.1 width -1 font ",11"
tools = "cat kutsel sox ffmpeg"
names = "cat kutsel 'sox trim' 'ffmpeg atrim + concat'"
set style line 1 lc rgb "#888888" lw 2 pt 6 ps 0.8
set style line 2 lc rgb "#0060c0" lw 3 pt 7 ps 0.9
set style line 3 lc rgb "#d07000" lw 2 pt 5 ps 0.8
set style line 4 lc rgb "#b00040" lw 2 pt 9 ps 0.9
set label 1 "Numbers beside a point: at cat, kutsel's time / cat's; at sox and ffmpeg, their time / kutsel's." \
  at screen 0.5, screen 0.034 center font ",11"
set label 2 sprintf("Dashed: %g s, past which a series stops; a hollow triangle is a run stopped at %g s. Sizes under a frame a span are left out.", limit, cap) \
  at screen 0.5, screen 0.012 center font ",11"
do for [n in counts] {
  set title sprintf("10^{%d} spans", int(log10(n) + 0.5)) font ",13"
  if (n eq word(counts, words(counts))) { set key } else { unset key }
  file(i) = sprintf("%s/scale-%s-%s.dat", dir, word(tools, i), n)
  plot for [i=1:4] file(i) using 1:($5 == 0 ? $2 : 1/0) with linespoints ls i notitle, \
       for [i=1:4] file(i) using 1:($5 == 1 ? $2 : 1/0) with points ls i pt 8 ps 1.4 notitle, \
       for [i=1:4] file(i) using 1:2:6 with labels offset char 0.4, char (i == 1 ? -0.9 : 0.8) \
         left font ",9" tc ls i notitle, \
       limit with lines dt 2 lc "#999999" notitle, \
       for [i=1:4] keyentry with linespoints ls i title word(names, i)
  unset label 1
  unset label 2
}
unset multiplot
