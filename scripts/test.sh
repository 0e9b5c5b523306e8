#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
# Usage: scripts/test.sh [--sanitize]   (--sanitize: AddressSanitizer and
# UndefinedBehaviorSanitizer build in build-sanitize/, then the picture
# readers' fuzz targets built with clang and run over the damaged-file corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh "$@"

build_dir=build
[ "${1:-}" = "--sanitize" ] && build_dir=build-sanitize
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 300
if [ "${1:-}" = "--sanitize" ]; then
  scripts/build.sh --fuzz
  ctest --test-dir build-fuzz --output-on-failure --parallel "$(nproc)" --timeout 300 -R '^fuzz_corpus_'
fi
