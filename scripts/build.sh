#!/usr/bin/env bash
# Configures and builds Fotello.
# Usage: scripts/build.sh [--sanitize] [--bench] [--no-tests]
# The build folder is build/ (build-sanitize/ with --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
cmake_args=(-DCMAKE_BUILD_TYPE=Release)
for arg in "$@"; do
  case "$arg" in
    --sanitize) build_dir=build-sanitize
                cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DFOTELLO_SANITIZE=ON) ;;
    --bench) cmake_args+=(-DFOTELLO_BUILD_BENCH=ON) ;;
    --no-tests) cmake_args+=(-DFOTELLO_BUILD_TESTS=OFF) ;;
    *) echo "build: unknown option $arg" >&2; exit 2 ;;
  esac
done

cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
