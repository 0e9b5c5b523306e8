#!/usr/bin/env bash
# Builds the Debian package fotello_<version>_amd64.deb in build/ from the
# Release build (installed under /usr), and prints its path. Only the two
# programs and what they install are built, not the tests.
# Usage: scripts/package-deb.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh --no-tests >&2
# The prefix only changes install paths and the service's program path: no
# object is rebuilt.
cmake -S . -B build -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build --parallel "$(nproc)" >/dev/null
(cd build && cpack -G DEB >/dev/null)
ls build/fotello_*_amd64.deb
