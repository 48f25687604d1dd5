#!/bin/sh
# Installs the Debian packages that are missing, builds the package, then runs
#   ./bootstrap.sh example    Ruvo on the shipped example instance
#   ./bootstrap.sh test       the whole test suite
set -eu
cd "$(dirname "$0")"

packages="g++ cmake make libboost-program-options-dev libboost-graph-dev libgtest-dev parallel gnuplot-nox"
missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

case "${1:-}" in
  example) ./build/Ruvo --graph examples/small.txt --seed 1 ;;
  test) ctest --test-dir build --output-on-failure -j"$(nproc)" ;;
  "") ;;
  *) echo "usage: ./bootstrap.sh [example|test]"; exit 2 ;;
esac
