#!/usr/bin/env bash
# Builds and runs the benchmarks (OpenCV and fswebcam come along for the
# side-by-side figures).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
scripts/build.sh --bench --no-tests
build/bench/fotello_bench "$@"
