#!/bin/bash
# mlst-search against proven optima on the classic random classes: generates instances
# with n in {20, 30, 40, 50} vertices, l in {n/4, n/2, n, 5n/4} labels and density d in
# {0.2, 0.5, 0.8} (fixed seeds), proves each optimum with mlst-exact, runs mlst-search
# with a time limit and several seeds through mlst-batch, and prints how many runs reach
# the proven optimum. See bench/README.md.
#
#   bench/classic_optimum.sh [--build DIR] [--time T] [--seeds LIST] [--copies K] [--jobs J] [--out DIR]
set -euo pipefail

build=build
time_limit=1
seeds=1-3
copies=2
jobs=6
out=classic-run

usage() {
  echo "usage: bench/classic_optimum.sh [--build DIR] [--time T] [--seeds LIST] [--copies K] [--jobs J] [--out DIR]"
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --build) build=$2 ;;
    --time) time_limit=$2 ;;
    --seeds) seeds=$2 ;;
    --copies) copies=$2 ;;
    --jobs) jobs=$2 ;;
    --out) out=$2 ;;
    *) usage ;;
  esac
  shift 2
done

generate="$build/tools/generate/mlst-generate"
batch="$build/tools/batch/mlst-batch"
mkdir -p "$out/instances"
for n in 20 30 40 50; do
  for l in $((n / 4)) $((n / 2)) $n $((5 * n / 4)); do
    for d in 0.2 0.5 0.8; do
      for copy in $(seq 1 "$copies"); do
        file="$out/instances/r$n-$l-$d-$copy.txt"
        [ -s "$file" ] || "$generate" --vertices "$n" --labels "$l" --density "$d" --connected \
          --max-tries 1000 --seed $((n * 1000 + l * 10 + copy)) --out "$file" > /dev/null
      done
    done
  done
done

# The optima first: one run of the exact solver per instance, without a limit that
# matters; then the searches, whose rows take their optimum from those runs.
"$batch" --instances "$out/instances" --solvers mlst-exact --time 600 --jobs "$jobs" --out "$out/batch" \
  --bin "$build" > "$out/exact.log"
"$batch" --instances "$out/instances" --solvers mlst-search --seeds "$seeds" --time "$time_limit" \
  --jobs "$jobs" --out "$out/batch" --bin "$build" > "$out/search.log"

python3 - "$out/batch/results.csv" "$time_limit" <<'SUMMARY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
exact = [r for r in rows if r["solver"] == "mlst-exact" and r["current"] == "yes"]
proven = sum(1 for r in exact if r["optimum_source"] == "mlst-exact")
search = [r for r in rows if r["solver"] == "mlst-search" and r["current"] == "yes"
          and float(r["time_limit"]) == float(sys.argv[2])]
known = [r for r in search if r["optimum_source"] == "mlst-exact"]
hits = sum(1 for r in known if r["gap"] == "0")
worst = max((int(r["gap"]) for r in known if r["gap"] != ""), default=0)
print(f"instances: {len(exact)}, optimum proven by mlst-exact: {proven}")
print(f"mlst-search --t {sys.argv[2]}: {hits}/{len(known)} runs at the proven optimum, largest gap {worst} labels")
SUMMARY
