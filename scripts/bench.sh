#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the simulation step (the fast step against
# the all-pairs walk and against the floor of the contacts alone, on the initial scene and on
# grown scenes), the drawing of one frame on the offscreen renderer, and a whole run of the
# trace tool with the fast step against the same with the all-pairs walk, and what the cores
# allow a step on threads (copies of the one-thread step at once). The step benchmark
# ends with the ratios that the speed targets name. Extra arguments go to every benchmark
# binary, e.g. --benchmark_filter=step/231 or --benchmark_repetitions=5. Without any, each
# benchmark runs three times, the runs of all of them shuffled together, and the ratios come
# from the medians: a machine whose speed drifts during the run then moves both sides of a
# ratio alike. Everything runs on one core (the last one, or TALVERO_BENCH_CPU), but the step on
# several threads, which runs on the cores of TALVERO_BENCH_CPUS (all unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVERO_BENCHMARKS=ON
cmake --build build-bench --target talvero-bench-step talvero-bench-draw talvero-bench-grid-bound \
  talvero-trace
echo "cores: $(nproc)"
args=("$@")
if ((${#args[@]} == 0)); then
  args=(--benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
    --benchmark_report_aggregates_only=true)
fi
pin=()
if command -v taskset > /dev/null; then
  pin=(taskset -c "${TALVERO_BENCH_CPU:-$(($(nproc) - 1))}")
fi
# The step on threads on cores of its own: TALVERO_BENCH_CPUS, all of them unless set. A filter
# among the arguments takes the place of both.
threads_pin=()
if command -v taskset > /dev/null; then
  threads_pin=(taskset -c "${TALVERO_BENCH_CPUS:-0-$(($(nproc) - 1))}")
fi
"${pin[@]}" build-bench/talvero-bench-step --benchmark_filter='-threads:' "${args[@]}"
"${threads_pin[@]}" build-bench/talvero-bench-step --benchmark_filter='threads:' "${args[@]}"
"${pin[@]}" build-bench/talvero-bench-draw "${args[@]}"
"${pin[@]}" build-bench/talvero-bench-grid-bound "${args[@]}"
bench/whole_run.sh build-bench
TALVERO_BENCH_CPUS="${TALVERO_BENCH_CPUS:-0-$(($(nproc) - 1))}" bench/cores_alone.sh build-bench
