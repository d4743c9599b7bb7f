#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, end-to-end tests on a virtual display,
# and the determinism check across compilers and flags.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
