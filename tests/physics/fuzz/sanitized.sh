#!/usr/bin/env bash
# Builds the differential fuzzer with AddressSanitizer, UndefinedBehaviorSanitizer and the
# standard library's container checks (-D_GLIBCXX_SANITIZE_VECTOR=1: a read past a vector's
# size is caught even within its capacity), and runs the fixed cases and CASES random worlds
# (150 unless given, from seed FIRST_SEED, 1001 unless given). The container checks hold only
# when everything linked is built with them, which is why the fuzzer links no GoogleTest. Any
# report of a sanitizer fails the run.
#
#   tests/physics/fuzz/sanitized.sh BUILD_DIR [CASES [FIRST_SEED]]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR [CASES [FIRST_SEED]]" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
build=$1
cases=${2:-150}
first_seed=${3:-1001}
sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
flags="-O2 -g -fno-omit-frame-pointer $sanitize -D_GLIBCXX_SANITIZE_VECTOR=1"

mkdir -p "$build"
log=$build/build.log
if ! { cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTALVERO_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELEASE="$flags" -DCMAKE_C_FLAGS_RELEASE="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE="$sanitize" &&
  cmake --build "$build" --target talvero-fuzz; } >"$log" 2>&1; then
  echo "the sanitizer build failed:"
  tail -n 40 "$log"
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:detect_container_overflow=1
export UBSAN_OPTIONS=print_stacktrace=1
status=0
"$build/talvero-fuzz" --cases "$cases" --first-seed "$first_seed" 2>"$build/stderr" || status=$?
# A sanitizer that reports and carries on would still leave its report here.
if [ -s "$build/stderr" ]; then
  head -n 60 "$build/stderr"
  exit 1
fi
exit "$status"
