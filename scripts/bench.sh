#!/usr/bin/env bash
# Builds and runs the benchmarks (OpenCV and fswebcam come along for the
# side-by-side figures).
# Usage: scripts/bench.sh [BENCHMARK OPTION]...   the Google Benchmark program
#        scripts/bench.sh --compare [RUNS]        whole processes against the
#                                                 programs users would run instead
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
scripts/build.sh --bench --no-tests
if [ "${1:-}" = --compare ]; then
  shift
  exec scripts/bench-compare.sh "$@"
fi
build/bench/fotello_bench "$@"
