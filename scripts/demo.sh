#!/usr/bin/env bash
# Builds Talvero and runs the demo. Escape quits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target talvero
exec build/talvero
