#!/usr/bin/env bash
# Builds Talvero for the web with emscripten:
#   scripts/web/build.sh [BUILD_DIR]     (default: build-web)
# BUILD_DIR/site then holds index.html, talvero.js and talvero.wasm with the licences, ready
# for any static web server; BUILD_DIR also holds the tools built as programs for node. SDL2,
# libpng and zlib come from scripts/web/build-deps.sh (built once, then cached). Exits 77 when
# their archives are to be had nowhere. Installs missing Debian packages first, unless
# TALVERO_NO_SET_UP is set (the tests, which run after the set-up).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ -n "${TALVERO_NO_SET_UP:-}" ] || "$here/../install-deps.sh" >&2
build="${1:-$(cd "$here/../.." && pwd)/build-web}"
jobs="${TALVERO_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}"
prefix="$("$here/build-deps.sh")"
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S "$here/../.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DTALVERO_BENCHMARKS=OFF \
  -DTALVERO_THIRD_PARTY_LICENSES="$prefix/licenses" >&2
cmake --build "$build" -j "$jobs" >&2
echo "$build/site"
