#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the simulation step (the fast step against
# the all-pairs walk and against the floor of the contacts alone, on the initial scene and on
# grown scenes), the drawing of one frame on the offscreen renderer, and a whole run of the
# trace tool with the fast step against the same with the all-pairs walk. The step benchmark
# ends with the ratios that the speed targets name. Extra arguments go to every benchmark
# binary, e.g. --benchmark_filter=step/231 or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVERO_BENCHMARKS=ON
cmake --build build-bench --target talvero-bench-step talvero-bench-draw talvero-trace
echo "cores: $(nproc)"
build-bench/talvero-bench-step "$@"
build-bench/talvero-bench-draw "$@"
bench/whole_run.sh build-bench
