#!/usr/bin/env bash
# A long run of the differential fuzzer, on demand (the test command runs a bounded one).
#
#   tests/physics/fuzz/campaign.sh WORK_DIR [CASES [FIRST_SEED [JOBS]]]
#       builds the fuzzer in Release and with the sanitizers, and runs CASES random worlds
#       (20000 unless given) from seed FIRST_SEED (1000000 unless given, past the seeds of the
#       test command) in JOBS shards at once (half the cores unless given), one shard in four
#       on the sanitizer build. Every failing case is kept, each with the command that runs it
#       again; the last lines sum the shards up.
#   tests/physics/fuzz/campaign.sh --libfuzzer WORK_DIR [RUNS [JOBS]]
#       builds libFuzzer's target with clang, and runs it for RUNS inputs (100000 unless given)
#       in JOBS processes, its corpus kept in WORK_DIR/corpus between campaigns.
#
# Builds and logs go under WORK_DIR, kept, so that a second campaign only rebuilds what changed.
set -euo pipefail

usage() {
  echo "usage: $0 WORK_DIR [CASES [FIRST_SEED [JOBS]]]" >&2
  echo "       $0 --libfuzzer WORK_DIR [RUNS [JOBS]]" >&2
  exit 2
}
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
libfuzzer=0
if [ "${1:-}" = "--libfuzzer" ]; then
  libfuzzer=1
  shift
fi
[ $# -ge 1 ] && [ $# -le 4 ] || usage
mkdir -p "$1"
work=$(cd "$1" && pwd)
jobs_default=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))
sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"

configure_and_build() {
  local dir=$1 target=$2
  shift 2
  cmake -S "$source_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTALVERO_BENCHMARKS=OFF "$@" >"$dir.log" 2>&1 &&
    cmake --build "$dir" --target "$target" >>"$dir.log" 2>&1 || {
    echo "the build in $dir failed:" >&2
    tail -n 30 "$dir.log" >&2
    exit 1
  }
}

if [ "$libfuzzer" -eq 1 ]; then
  runs=${2:-100000}
  jobs=${3:-$jobs_default}
  # Without the container checks: libFuzzer's own library uses std::vector, built without
  # them, and the linker may take its copies of the vector's code for the physics' too.
  flags="-O2 -g -fsanitize=fuzzer-no-link $sanitize"
  configure_and_build "$work/libfuzzer" talvero-libfuzzer -DTALVERO_LIBFUZZER=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_FLAGS_RELEASE="$flags" -DCMAKE_C_FLAGS_RELEASE="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS_RELEASE="$sanitize"
  mkdir -p "$work/corpus" "$work/crashes"
  cd "$work"
  # Inputs of any length from the start: a short input makes a world of mostly zero choices.
  exec ./libfuzzer/talvero-libfuzzer -runs="$runs" -jobs="$jobs" -workers="$jobs" \
    -max_len=4096 -len_control=0 \
    -artifact_prefix="$work/crashes/" "$work/corpus"
fi

cases=${2:-20000}
first_seed=${3:-1000000}
jobs=${4:-$jobs_default}
configure_and_build "$work/release" talvero-fuzz
configure_and_build "$work/sanitized" talvero-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g $sanitize -D_GLIBCXX_SANITIZE_VECTOR=1" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE="$sanitize"

# Shard k takes every JOBS-th block of seeds; the sanitizer build, some three times slower,
# takes a third of a shard's share.
per_shard=$(((cases + jobs - 1) / jobs))
pids=()
for ((k = 0; k < jobs; k++)); do
  build=release
  count=$per_shard
  if ((k % 4 == 3)); then
    build=sanitized
    count=$(((per_shard + 2) / 3))
  fi
  first=$((first_seed + k * per_shard))
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$work/$build/talvero-fuzz" --cases "$count" --first-seed "$first" --keep-going \
    >"$work/shard-$k.log" 2>&1 &
  pids+=($!)
done
failed=0
for k in "${!pids[@]}"; do
  wait "${pids[$k]}" || failed=1
done
for ((k = 0; k < jobs; k++)); do
  grep -E '^(FAIL|again:)|ERROR|runtime error' "$work/shard-$k.log" || true
  echo "shard $k: $(grep -E '^[0-9]+ cases' "$work/shard-$k.log" || echo 'ended early')"
done
exit "$failed"
