#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
# Usage: scripts/test.sh [--sanitize]   (--sanitize: AddressSanitizer and
# UndefinedBehaviorSanitizer build in build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh "$@"

build_dir=build
[ "${1:-}" = "--sanitize" ] && build_dir=build-sanitize
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 300
