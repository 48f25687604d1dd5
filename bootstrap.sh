#!/bin/sh
# Installs the Debian packages that are missing, builds the package, then runs
#   ./bootstrap.sh example    Ruvo on the shipped example instance
#   ./bootstrap.sh test       the whole test suite
#   ./bootstrap.sh sanitize   the whole test suite, built with AddressSanitizer and
#                             UndefinedBehaviorSanitizer (no recovery), in build-sanitize/
set -eu
cd "$(dirname "$0")"

./scripts/install-packages.sh g++ cmake make libboost-program-options-dev libboost-graph-dev \
  libgtest-dev parallel gnuplot-nox coinor-libcbc-dev pkg-config

jobs="$(nproc)"
if [ "${1:-}" = "sanitize" ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMLST_SANITIZE=ON
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
  exit
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

case "${1:-}" in
  example) ./build/Ruvo --graph examples/small.txt --seed 1 ;;
  test) ctest --test-dir build --output-on-failure -j"$jobs" ;;
  "") ;;
  *) echo "usage: ./bootstrap.sh [example|test|sanitize]"; exit 2 ;;
esac
