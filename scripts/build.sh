#!/usr/bin/env bash
# Configures and builds Fotello.
# Usage: scripts/build.sh [--sanitize] [--fuzz] [--bench] [--no-tests]
# The build folder is build/ (build-sanitize/ with --sanitize). --fuzz builds
# only the picture readers' fuzz targets, with clang, in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
build_type=(-DCMAKE_BUILD_TYPE=Release -DFOTELLO_SANITIZE=OFF)
targets=()
# Every choice is passed each time: CMake's cache would otherwise keep the
# last run's (a --no-tests build followed by the tests would build none).
tests=ON
bench=OFF
for arg in "$@"; do
  case "$arg" in
    --sanitize) build_dir=build-sanitize
                build_type=(-DCMAKE_BUILD_TYPE=Debug -DFOTELLO_SANITIZE=ON) ;;
    --fuzz) build_dir=build-fuzz
            build_type=(-DCMAKE_BUILD_TYPE=Debug -DFOTELLO_SANITIZE=OFF
                        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
            targets=(--target fotello_fuzz) ;;
    --bench) bench=ON ;;
    --no-tests) tests=OFF ;;
    *) echo "build: unknown option $arg" >&2; exit 2 ;;
  esac
done

cmake -S . -B "$build_dir" "${build_type[@]}" -DFOTELLO_BUILD_TESTS=$tests \
  -DFOTELLO_BUILD_BENCH=$bench >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
