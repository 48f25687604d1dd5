#!/bin/sh
# Whole runs as a user sees them (start, load, solve, report, exit) of two builds side by
# side, so that a cost outside the solver loops, paid once per label or per line, shows.
#
#   bench/whole_runs.sh BUILD_A BUILD_B [RUNS]
#
# BUILD_A and BUILD_B are build folders (Ruvo, Dornik, PALVO and mlst-search in them,
# mlst-generate in tools/generate/ of BUILD_A). RUNS (default 30) is the number of timed
# runs of each command in each build. Pin it to cores of its own, e.g.
#   taskset -c 8-9 bench/whole_runs.sh build-before build
# Needs hyperfine (Debian package hyperfine). Prints one line per run: the median wall
# time of each build and B/A; then, for Ruvo, the median of the elapsed time that Ruvo
# itself reports.
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: bench/whole_runs.sh BUILD_A BUILD_B [RUNS]"
  exit 2
fi
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
runs="${3:-30}"
command -v hyperfine > /dev/null || { echo "whole_runs.sh: hyperfine is not installed"; exit 1; }
for build in "$a" "$b"; do
  for program in Ruvo Dornik PALVO mlst-search; do
    [ -x "$build/$program" ] || { echo "whole_runs.sh: no $program in $build"; exit 1; }
  done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/whole-runs.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$a/tools/generate/mlst-generate" --vertices 1000 --labels 1000 --density 0.05 --seed 3 --connected \
  --out "$work/n1000.txt" > /dev/null
"$a/tools/generate/mlst-generate" --vertices 5000 --labels 5000 --density 0.01 --seed 3 --connected \
  --out "$work/n5000.txt" > /dev/null

# name|program and options; the instance comes after --graph. Dornik and PALVO end after
# their first iteration under a time limit that has passed by then.
cat > "$work/cases" <<EOF
Ruvo n=1000|Ruvo --seed 1 --graph $work/n1000.txt
Ruvo n=5000|Ruvo --seed 1 --graph $work/n5000.txt
Dornik n=1000, 1 iteration, N=1000|Dornik --seed 1 --N 1000 --t 0.000001 --graph $work/n1000.txt
PALVO n=1000, 1 iteration|PALVO --seed 1 --t 0.000001 --graph $work/n1000.txt
mlst-search n=1000, 200 iterations|mlst-search --seed 1 --iterations 200 --graph $work/n1000.txt
EOF

# The median of a column of numbers.
middle() { sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", v[int((NR + 1) / 2)] }'; }

# One command line's wall time in each build: 5 rounds, each some runs in A and then as
# many in B, so that a change of the machine's load falls on both builds alike; the median
# of each build's round medians. Hyperfine's warnings about outliers are left out.
rounds=5
per_round=$(( (runs + rounds - 1) / rounds ))
[ "$per_round" -ge 3 ] || per_round=3
round_median() {
  if ! hyperfine --shell=none --warmup 1 --runs "$per_round" --style none --export-csv "$work/times.csv" \
    --output=null "$1" > /dev/null 2> "$work/hyperfine.err"; then
    cat "$work/hyperfine.err"
    exit 1
  fi
  # command,mean,stddev,median,user,system,min,max
  awk -F, 'NR == 2 { print $4 }' "$work/times.csv"
}

printf '%-38s %10s %10s %7s\n' "whole run (median wall time)" "A (s)" "B (s)" "B/A"
while IFS='|' read -r name line; do
  : > "$work/a"
  : > "$work/b"
  round=0
  while [ "$round" -lt "$rounds" ]; do
    round_median "$a/$line" >> "$work/a"
    round_median "$b/$line" >> "$work/b"
    round=$((round + 1))
  done
  ta=$(middle < "$work/a")
  tb=$(middle < "$work/b")
  printf '%-38s %10s %10s %7s\n' "$name" "$ta" "$tb" "$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.2f", y / x }')"
done < "$work/cases"

# Ruvo's own "elapsed time" line, from its start to its report: RUNS runs in each build,
# A and B in turn.
echo
printf '%-38s %10s %10s %7s\n' "Ruvo's reported elapsed time (median)" "A (s)" "B (s)" "B/A"
for n in 1000 5000; do
  : > "$work/a"
  : > "$work/b"
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$a/Ruvo" --seed 1 --graph "$work/n$n.txt" | awk '/^elapsed time: / { print $3 }' >> "$work/a"
    "$b/Ruvo" --seed 1 --graph "$work/n$n.txt" | awk '/^elapsed time: / { print $3 }' >> "$work/b"
    i=$((i + 1))
  done
  ta=$(middle < "$work/a")
  tb=$(middle < "$work/b")
  printf '%-38s %10s %10s %7s\n' "Ruvo n=$n" "$ta" "$tb" "$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.2f", y / x }')"
done
