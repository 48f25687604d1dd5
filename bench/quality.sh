#!/bin/bash
# Solution quality on planted instances, whose optimum is known: generates the grid,
# runs each solver with a time limit and several seeds, checks every result with
# mlst-check and prints, per number of vertices and per solver, the share of runs at
# the optimum and the mean relative gap. See bench/README.md.
#
#   bench/quality.sh [--build DIR] [--solvers LIST] [--time T] [--seeds N] [--jobs J]
#                    [--sizes LIST] [--out DIR]
set -euo pipefail

build=build
solvers=mlst-search,Dornik,PALVO
time_limit=5
seeds=5
jobs=6
sizes=100,200,500,1000
out=quality-run

usage() {
  echo "usage: bench/quality.sh [--build DIR] [--solvers LIST] [--time T] [--seeds N] [--jobs J] [--sizes LIST] [--out DIR]"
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

# The grid: every label has b edges, so the optimum is k = ceil((n - 1) / b); the two
# label counts are 2k and 4k (half and three quarters of the labels are decoys). The
# instance seed is fixed by its place in the grid.
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do
  for b in 2 5 10; do
    k=$(( (n - 1 + b - 1) / b ))
    for labels in $((2 * k)) $((4 * k)); do
      for copy in 1 2 3; do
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
  local build=$1 check=$2 out=$3 time_limit=$4 solver=$5 instance=$6 seed=$7
  local name result optimum verdict labels n
  name="$(basename "$instance" .txt)"
  result="$out/results/$solver-$name-$seed.txt"
  "$build/$solver" --graph "$instance" --t "$time_limit" --seed "$seed" --outpath "$result" \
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
  echo "$solver,$name,$n,$optimum,$seed,$labels"
}
export -f run_one

csv="$out/runs.csv"
echo "solver,instance,n,optimum,seed,labels" >"$csv"
parallel --jobs "$jobs" run_one "$build" "$check" "$out" "$time_limit" '{1}' '{2}' '{3}' \
  ::: "${solver_list[@]}" ::: "$out"/instances/*.txt ::: $(seq 1 "$seeds") >>"$csv"

python3 "$here/quality_summary.py" "$csv" "${solver_list[@]}"
