#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 60):
#   ./fuzz/run.sh 900
# Findings land in build-fuzz/findings/; the corpus grows in build-fuzz/corpus-<target>/.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
./scripts/install-packages.sh clang libclang-rt-14-dev cmake make libboost-program-options-dev \
  libboost-graph-dev
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g -O1"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DMLST_FUZZ=ON -DMLST_TESTS=OFF
cmake --build build-fuzz -j"$(nproc)" --target fuzz_loader fuzz_solvers fuzz_programs \
  fuzz_strong_solvers
mkdir -p build-fuzz/findings
for target in fuzz_loader fuzz_solvers fuzz_programs fuzz_strong_solvers; do
  corpus="build-fuzz/corpus-$target"
  mkdir -p "$corpus"
  # The strong solvers' target decodes bytes, not instance files: its own seeds.
  if [ "$target" = fuzz_strong_solvers ]; then
    cp fuzz/corpus-strong/* "$corpus"/
  else
    cp fuzz/corpus/* examples/*.txt "$corpus"/ 2>/dev/null || true
  fi
  # The whole-program target reads files as users give them, so it takes larger inputs;
  # the strong solvers' target reads at most 3 bytes an edge of 40 and a few options.
  length=4096
  [ "$target" = fuzz_programs ] && length=65536
  [ "$target" = fuzz_strong_solvers ] && length=160
  ./build-fuzz/fuzz/"$target" "$corpus" -max_total_time="$seconds" -max_len="$length" \
    -rss_limit_mb=2048 -artifact_prefix=build-fuzz/findings/"$target"- -print_final_stats=1
done
