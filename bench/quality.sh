#!/bin/bash
# Solution quality on planted instances, whose optimum is known: generates the grid,
# runs each solver with a time limit and several seeds, checks every result with
# mlst-check and prints, per number of vertices and per solver, the share of runs at
# the optimum and the mean relative gap. See bench/README.md.
#
#   bench/quality.sh [--build DIR] [--solvers LIST] [--time T] [--seeds N] [--jobs J]
#                    [--sizes LIST] [--grid small|large] [--threads N] [--search-options OPTS]
#                    [--out DIR]
#
# --grid large is the grid of large planted instances (n 2000 and 5000, b 5 and 10, 3k
# and 5k labels, one instance each); --threads N runs mlst-search with N walks (the
# other solvers as they are), and the CSV and summary name the thread count;
# --search-options passes more options to mlst-search (for example "--lookahead 4").
set -euo pipefail

build=build
solvers=mlst-search,Dornik,PALVO
time_limit=5
seeds=5
jobs=6
sizes=""
grid=small
threads=1
search_options=""
out=quality-run

usage() {
  echo "usage: bench/quality.sh [--build DIR] [--solvers LIST] [--time T] [--seeds N] [--jobs J] [--sizes LIST] [--grid small|large] [--threads N] [--search-options OPTS] [--out DIR]"
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --build) build=$2 ;;
    --solvers) solvers=$2 ;;
    --time) time_limit=$2 ;;
    --seeds) seeds=$2 ;;
    --jobs) jobs=$2 ;;
    --sizes) sizes=$2 ;;
    --grid) grid=$2 ;;
    --threads) threads=$2 ;;
    --search-options) search_options=$2 ;;
    --out) out=$2 ;;
    *) usage ;;
  esac
  shift 2
done

here="$(cd "$(dirname "$0")" && pwd)"
generate="$build/tools/generate/mlst-generate"
check="$build/tools/check/mlst-check"
for program in "$generate" "$check"; do
  [ -x "$program" ] || { echo "quality.sh: $program is not built"; exit 1; }
done
IFS=, read -r -a solver_list <<<"$solvers"
for solver in "${solver_list[@]}"; do
  [ -x "$build/$solver" ] || { echo "quality.sh: $build/$solver is not built"; exit 1; }
done
command -v parallel >/dev/null || { echo "quality.sh: GNU parallel is not installed"; exit 1; }

mkdir -p "$out/instances" "$out/results"

# The grid: every label has b edges, so the optimum is k = ceil((n - 1) / b). The small
# grid has the label counts 2k and 4k (half and three quarters of the labels are decoys)
# and three instances per class; the large one 3k and 5k and one instance per class. The
# instance seed is fixed by its place in the grid.
case "$grid" in
  small) [ -n "$sizes" ] || sizes=100,200,500,1000; factors="2 4"; copies="1 2 3"; spreads="2 5 10" ;;
  large) [ -n "$sizes" ] || sizes=2000,5000; factors="3 5"; copies="1"; spreads="5 10" ;;
  *) usage ;;
esac
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do
  for b in $spreads; do
    k=$(( (n - 1 + b - 1) / b ))
    for factor in $factors; do
      labels=$((factor * k))
      for copy in $copies; do
        name="p$n-b$b-l$labels-$copy"
        file="$out/instances/$name.txt"
        [ -s "$file" ] || "$generate" --planted --vertices "$n" --labels "$labels" --per-label "$b" \
          --seed $(( n * 1000 + b * 100 + labels % 97 + copy )) --out "$file" >/dev/null
      done
    done
  done
done

# One run: the solver, then the independent check; one CSV row on standard output.
run_one() {
  local build=$1 check=$2 out=$3 time_limit=$4 threads=$5 solver=$6 instance=$7 seed=$8
  local name result optimum verdict labels n extra=() used=1
  name="$(basename "$instance" .txt)"
  if [ "$solver" = mlst-search ]; then
    read -r -a extra <<<"$QUALITY_SEARCH_OPTIONS"
    extra+=(--threads "$threads")
    used=$threads
  fi
  result="$out/results/$solver-t$used-$name-$seed.txt"
  "$build/$solver" --graph "$instance" --t "$time_limit" --seed "$seed" --outpath "$result" "${extra[@]}" \
    >"$result.log" 2>&1 || true
  optimum="$(sed -n 's/^c optimum //p' "$instance" | head -n 1)"
  verdict="$("$check" --graph "$instance" --result "$result" 2>&1 || true)"
  labels=""
  case "$verdict" in
    # "feasible: 12 labels, 1 component"
    feasible:*) labels="${verdict#feasible: }"; labels="${labels%% *}" ;;
  esac
  n="${name#p}"
  n="${n%%-*}"
  echo "$solver,$used,$name,$n,$optimum,$seed,$labels"
}
export -f run_one

csv="$out/runs.csv"
echo "solver,threads,instance,n,optimum,seed,labels" >"$csv"
# The options go through the environment: GNU parallel would drop an empty argument.
export QUALITY_SEARCH_OPTIONS="$search_options"
parallel --jobs "$jobs" run_one "$build" "$check" "$out" "$time_limit" "$threads" '{1}' '{2}' '{3}' \
  ::: "${solver_list[@]}" ::: "$out"/instances/*.txt ::: $(seq 1 "$seeds") >>"$csv"

python3 "$here/quality_summary.py" "$csv" "${solver_list[@]}"
if [ "$grid" = large ]; then
  echo
  python3 "$here/quality_summary.py" --classes "$csv" "${solver_list[@]}"
fi
