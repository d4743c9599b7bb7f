#!/usr/bin/env bash
# Builds everything and runs every test. The quick checks come first, so that a slip in layout
# or an include that points up a layer is found in seconds: formatting, the layers, then the
# build with warnings as errors, then the tests (unit, end-to-end on a virtual display, the
# determinism matrix, the web and Windows builds).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVERO_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
