#!/usr/bin/env bash
# Builds talvero-trace under several compilers and flag sets, runs the same scene in each, and
# checks that every build prints the same hashes: the simulation must unfold bit for bit the
# same everywhere. The sanitizer build must also report nothing.
#
#   tools/check-determinism.sh WORK_DIR [STEPS [EVERY]]
#
# Each build gets its own directory under WORK_DIR (kept, so a second run only rebuilds what
# changed). STEPS and EVERY default to 20000 and 1000. The builds and runs go in parallel.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 WORK_DIR [STEPS [EVERY]]" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
steps=${2:-20000}
every=${3:-1000}

sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
# name | C++ compiler | C compiler | flags. The first is the one the others are compared with.
variants=(
  "gcc-O2|g++|gcc|-O2"
  "gcc-O0|g++|gcc|-O0"
  "gcc-O3-native|g++|gcc|-O3 -march=native"
  "clang-O2|clang++|clang|-O2"
  "clang-O2-asan-ubsan|clang++|clang|-O2 -g -fno-omit-frame-pointer $sanitize"
)

# Configures, builds and runs one variant; everything it says goes to its log.
run_variant() {
  local name=$1 cxx=$2 cc=$3 flags=$4
  local dir=$work/$name
  {
    cmake -S "$source_dir" -B "$dir" -G Ninja -DTALVERO_PHYSICS_ONLY=ON \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_CXX_FLAGS_RELEASE="$flags" -DCMAKE_C_FLAGS_RELEASE="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS_RELEASE="$flags" &&
      cmake --build "$dir" --target talvero-trace
  } >"$dir.log" 2>&1 || {
    echo "build failed" >>"$dir.log"
    return 1
  }
  local start=$SECONDS
  ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/talvero-trace" hashes "$steps" "$every" >"$dir.hashes" 2>"$dir.stderr" || {
    echo "talvero-trace failed with exit code $?" >>"$dir.log"
    return 1
  }
  echo "ran $steps steps in $((SECONDS - start)) s" >>"$dir.log"
  # A sanitizer that reports and carries on would still leave its report here.
  if [ -s "$dir.stderr" ]; then
    echo "talvero-trace wrote to stderr" >>"$dir.log"
    return 1
  fi
}

start=$SECONDS
pids=()
for v in "${variants[@]}"; do
  IFS='|' read -r name cxx cc flags <<<"$v"
  mkdir -p "$work/$name"
  run_variant "$name" "$cxx" "$cc" "$flags" &
  pids+=($!)
done

failed=0
reference=
expected_lines=$((steps / every + 1))
for i in "${!variants[@]}"; do
  IFS='|' read -r name _ _ flags <<<"${variants[$i]}"
  dir=$work/$name
  if ! wait "${pids[$i]}"; then
    echo "FAIL $name ($flags):"
    tail -n 30 "$dir.log" | sed 's/^/    /'
    [ -s "$dir.stderr" ] && head -n 40 "$dir.stderr" | sed 's/^/    /'
    failed=1
    continue
  fi
  lines=$(wc -l <"$dir.hashes")
  if [ "$lines" -ne "$expected_lines" ]; then
    echo "FAIL $name: $lines lines of hashes, expected $expected_lines"
    failed=1
    continue
  fi
  echo "ok   $name ($flags): $(tail -n 1 "$dir.log")"
  if [ -z "$reference" ]; then
    reference=$name
    continue
  fi
  # The first K at which this build's hash differs from the reference build's.
  difference=$(paste -d' ' "$work/$reference.hashes" "$dir.hashes" |
    awk '$1 != $3 || $2 != $4 { print "K = " $1 ": " $2 " in '"$reference"', " $4 " in '"$name"'"; exit }')
  if [ -n "$difference" ]; then
    echo "FAIL $name differs from $reference first at $difference"
    failed=1
  fi
done

echo "checked ${#variants[@]} builds over $steps steps in $((SECONDS - start)) s"
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "all builds agree: $(tail -n 1 "$work/$reference.hashes")"
