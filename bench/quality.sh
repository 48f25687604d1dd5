#!/bin/bash
# Solution quality on planted instances, whose optimum is known, and on random ones
# against the best set any run found: generates the grid, runs each solver with a time
# limit and several seeds through mlst-batch (which checks every result with mlst-check
# and knows the optimum from the instance) and prints from its summary, per number of
# vertices and per solver, the share of runs at the optimum (or the best known) and the
# mean relative gap. See bench/README.md.
#
#   bench/quality.sh [--build DIR] [--solvers LIST] [--time T] [--seeds N] [--jobs J]
#                    [--sizes LIST] [--grid small|large|huge|random] [--threads N] [--search-options OPTS]
#                    [--out DIR]
#
# --grid large is the grid of large planted instances (n 2000 and 5000, b 5 and 10, 3k
# and 5k labels, one instance each), --grid huge that of n 10,000 and 20,000 (b 5 and 10,
# 2.5k labels), --grid random that of random n 500 and 1000 (l n/4, n/2, n and 5n/4, d 0.2,
# 0.5 and 0.8, one instance each), measured against the best known; --threads N runs mlst-search with N walks (the
# other solvers as they are) under the name mlst-search-xN, and --search-options passes
# more options to it (for example "--exchange 1000").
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
  echo "usage: bench/quality.sh [--build DIR] [--solvers LIST] [--time T] [--seeds N] [--jobs J] [--sizes LIST] [--grid small|large|huge|random] [--threads N] [--search-options OPTS] [--out DIR]"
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
batch="$build/tools/batch/mlst-batch"
for program in "$generate" "$check" "$batch"; do
  [ -x "$program" ] || { echo "quality.sh: $program is not built"; exit 1; }
done
IFS=, read -r -a solver_list <<<"$solvers"
for solver in "${solver_list[@]}"; do
  [ -x "$build/$solver" ] || { echo "quality.sh: $build/$solver is not built"; exit 1; }
done

mkdir -p "$out/instances"

# The grid: every label has b edges, so the optimum is k = ceil((n - 1) / b). The small
# grid has the label counts 2k and 4k (half and three quarters of the labels are decoys)
# and three instances per class; the large one 3k and 5k and one instance per class; the
# huge one (n 10,000 and 20,000) 2.5k and one instance per class. Label counts are given
# in tenths of k. The random grid has no known optimum. The instance seed is fixed by its
# place in the grid.
case "$grid" in
  random) [ -n "$sizes" ] || sizes=500,1000 ;;
  small) [ -n "$sizes" ] || sizes=100,200,500,1000; tenths="20 40"; copies="1 2 3"; spreads="2 5 10" ;;
  large) [ -n "$sizes" ] || sizes=2000,5000; tenths="30 50"; copies="1"; spreads="5 10" ;;
  huge) [ -n "$sizes" ] || sizes=10000,20000; tenths="25"; copies="1"; spreads="5 10" ;;
  *) usage ;;
esac
IFS=, read -r -a size_list <<<"$sizes"
for n in "${size_list[@]}"; do
  if [ "$grid" = random ]; then
    for labels in $((n / 4)) $((n / 2)) "$n" $((5 * n / 4)); do
      for density in 0.2 0.5 0.8; do
        name="r$n-l$labels-d$density-1"
        file="$out/instances/$name.txt"
        [ -s "$file" ] || "$generate" --vertices "$n" --labels "$labels" --density "$density" --connected \
          --seed $(( n * 1000 + labels % 997 + ${density#0.} )) --out "$file" >/dev/null
      done
    done
    continue
  fi
  for b in $spreads; do
    k=$(( (n - 1 + b - 1) / b ))
    for tenth in $tenths; do
      labels=$((tenth * k / 10))
      for copy in $copies; do
        name="p$n-b$b-l$labels-$copy"
        file="$out/instances/$name.txt"
        [ -s "$file" ] || "$generate" --planted --vertices "$n" --labels "$labels" --per-label "$b" \
          --seed $(( n * 1000 + b * 100 + labels % 97 + copy )) --out "$file" >/dev/null
      done
    done
  done
done

# The runs, their checks, optima and gaps are mlst-batch's: every solver with its
# defaults, mlst-search on --threads N walks and with --search-options under its own name.
batch_args=()
for solver in "${solver_list[@]}"; do
  if [ "$solver" = mlst-search ] && { [ "$threads" != 1 ] || [ -n "$search_options" ]; }; then
    batch_args+=(--config "mlst-search-x$threads=mlst-search --threads $threads $search_options")
  else
    plain="${plain:+$plain,}$solver"
  fi
done
[ -z "${plain:-}" ] || batch_args+=(--solvers "$plain")
"$batch" --instances "$out/instances" "${batch_args[@]}" --seeds "1-$seeds" --time "$time_limit" \
  --jobs "$jobs" --out "$out/batch" --bin "$build" >"$out/batch.log" || {
  echo "quality.sh: mlst-batch failed, see $out/batch.log"
  exit 1
}

summary="$out/batch/summary.csv"
reference=()
[ "$grid" != random ] || reference=(--best-known)
python3 "$here/quality_summary.py" "${reference[@]}" "$summary" "${solver_list[@]}"
if [ "$grid" != small ]; then
  echo
  python3 "$here/quality_summary.py" "${reference[@]}" --classes "$summary" "${solver_list[@]}"
fi
