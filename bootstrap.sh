#!/bin/sh
# Installs the Debian packages that are missing, builds the package, then runs
#   ./bootstrap.sh example    Ruvo on the shipped example instance
#   ./bootstrap.sh test       the whole test suite
#   ./bootstrap.sh sanitize   the whole test suite, built with AddressSanitizer and
#                             UndefinedBehaviorSanitizer (no recovery), in build-sanitize/
#   ./bootstrap.sh checks     compiles the benchmark (build-bench/) and the fuzz targets
#                             (clang, build-fuzz-check/), replays the fuzz corpus once,
#                             runs shellcheck on every shell script, and installs
#                             hyperfine for bench/whole_runs.sh
# MLST_JOBS sets the parallel jobs (default: the number of cores). MLST_CMAKE_OPTIONS adds
# options to every configuration, for example
#   MLST_CMAKE_OPTIONS=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON ./bootstrap.sh test
set -eu
cd "$(dirname "$0")"

./scripts/install-packages.sh g++ cmake make libboost-program-options-dev libboost-graph-dev \
  libgtest-dev parallel strace coinor-libcbc-dev pkg-config python3 graphviz slurm-wlm munge \
  openssh-server openssh-client pybind11-dev python3-dev python3-networkx python3-setuptools python3-pip \
  python3-wheel python3-venv python3-scipy python3-pandas python3-statsmodels python3-matplotlib mypy \
  texlive-latex-base texlive-latex-recommended chromium

jobs="${MLST_JOBS:-$(nproc)}"
options="${MLST_CMAKE_OPTIONS:-}"

if [ "${1:-}" = "sanitize" ]; then
  # shellcheck disable=SC2086 # one word per option
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMLST_SANITIZE=ON $options
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
  exit
fi

if [ "${1:-}" = "checks" ]; then
  ./scripts/install-packages.sh libbenchmark-dev clang libclang-rt-14-dev shellcheck hyperfine
  # shellcheck disable=SC2086 # one word per option
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DMLST_BENCHMARKS=ON -DMLST_TESTS=OFF $options
  cmake --build build-bench -j"$jobs"
  # shellcheck disable=SC2086 # one word per option
  cmake -S . -B build-fuzz-check -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
    -DMLST_FUZZ=ON -DMLST_TESTS=OFF $options
  cmake --build build-fuzz-check -j"$jobs"
  # Each target reads the seed corpus once: a smoke run, not a fuzzing campaign.
  for target in fuzz/fuzz_loader fuzz/fuzz_solvers fuzz/fuzz_programs tools/convert/fuzz_convert; do
    ./build-fuzz-check/"$target" -runs=0 fuzz/corpus examples
  done
  ./build-fuzz-check/fuzz/fuzz_strong_solvers -runs=0 fuzz/corpus-strong
  shellcheck bootstrap.sh scripts/*.sh fuzz/run.sh bench/*.sh .ci/run
  exit
fi

# shellcheck disable=SC2086 # one word per option
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $options
cmake --build build -j"$jobs"

case "${1:-}" in
  example) ./build/Ruvo --graph examples/small.txt --seed 1 ;;
  test) ctest --test-dir build --output-on-failure -j"$jobs" ;;
  "") ;;
  *) echo "usage: ./bootstrap.sh [example|test|sanitize|checks]"; exit 2 ;;
esac
