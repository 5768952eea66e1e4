#!/usr/bin/env bash
# Turns the benchmarks' verdict lines ("<figure>: <value>[ unit] (goal <op> <goal>[ unit]: met)")
# into a Markdown table and a bar chart of every figure against its goal.
#   scripts/bench-figures.sh OUTDIR "HEADING" < verdict-lines
# Writes OUTDIR/figures.md and, when gnuplot is there, OUTDIR/figures.png. In the chart each
# bar is the figure as a share of its goal, turned so that below 1 is always inside the goal:
# value / goal for an upper bound, goal / value for a lower bound.
set -euo pipefail
outdir=$1
heading=$2
mkdir -p "$outdir"
data="$outdir/figures.tsv"

# One tab-separated row per figure: name, value, unit, relation, goal, verdict, share of goal.
sed -nE 's/^ *(.*): (-?[0-9.]+)( [^ (]+)? \(goal (<=|>=|<|>) (-?[0-9.e+]+)( [^:]+)?: (met|missed)\)$/\1\t\2\t\3\t\4\t\5\t\7/p' |
    awk -F'\t' 'BEGIN { OFS = "\t" }
        {
            unit = $3; sub(/^ /, "", unit)
            share = ($4 ~ />/) ? ($2 != 0 ? $5 / $2 : 99) : ($5 != 0 ? $2 / $5 : 0)
            print $1, $2, unit, $4, $5, $6, share
        }' >"$data"

{
    echo "$heading"
    echo
    echo "| Figure | Value | Goal | Share of goal | |"
    echo "|---|---|---|---|---|"
    awk -F'\t' '{
        unit = ($3 == "") ? "" : " " $3
        op = $4; sub(/<=/, "≤", op); sub(/>=/, "≥", op)
        verdict = ($6 == "met") ? "met" : "**missed**"
        printf "| %s | %s%s | %s %s%s | %.2f | %s |\n", $1, $2, unit, op, $5, unit, $7, verdict
    }' "$data"
} >"$outdir/figures.md"

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "bench-figures: gnuplot not found (scripts/deps.sh installs gnuplot-nox); no chart" >&2
    exit 0
fi
rows=$(wc -l <"$data")
[ "$rows" -gt 0 ] || exit 0
# Bars of met figures green, missed red; a share above 2 is drawn at 2 with its value written.
gnuplot <<EOF
set terminal pngcairo size $((420 + rows * 110)),720 font "sans,10"
set output "$outdir/figures.png"
set datafile separator "\t"
set title "$heading" noenhanced
set ylabel "figure / goal (below 1: goal met)"
set yrange [-0.2:2.2]
set style fill solid 0.8 border -1
set boxwidth 0.6
set xtics rotate by -35 left noenhanced font ",9"
set bmargin 16
set rmargin 22
set grid ytics
unset key
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 2 dt 2 lc rgb "#333333"
set label "goal" at graph 1, first 1 offset 0.5,0
clip(x) = x > 2 ? 2 : x
plot "$data" using 0:(clip(\$7)):(strcol(6) eq "met" ? 0x2e8b57 : 0xcc3333):xtic(1) with boxes lc rgb variable, \
     "" using 0:(clip(\$7)):(sprintf("%s%s\n(goal %s %s)", strcol(2), strcol(3) eq "" ? "" : " ".strcol(3), \
        strcol(4), strcol(5))) with labels offset 0,1.6 font ",8" noenhanced
EOF
