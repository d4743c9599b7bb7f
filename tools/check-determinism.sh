#!/usr/bin/env bash
# Builds talvero-trace under several compilers and flag sets, runs the same scene in each, and
# checks that every build prints the same hashes: the simulation must unfold bit for bit the
# same everywhere. The sanitizer build must also report nothing. Each build also runs the
# first REFERENCE_STEPS steps with the all-pairs reference step, which must give the same
# hashes as the program's step.
#
#   tools/check-determinism.sh WORK_DIR [STEPS [EVERY [REFERENCE_STEPS]]]
#
# Each build gets its own directory under WORK_DIR (kept, so a second run only rebuilds what
# changed). STEPS, EVERY and REFERENCE_STEPS default to 20000, 1000 and 2000. The builds and
# runs go in parallel.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 4 ]; then
  echo "usage: $0 WORK_DIR [STEPS [EVERY [REFERENCE_STEPS]]]" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
steps=${2:-20000}
every=${3:-1000}
reference_steps=${4:-2000}
if [ "$reference_steps" -gt "$steps" ]; then
  reference_steps=$steps
fi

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
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  "$dir/talvero-trace" hashes "$steps" "$every" >"$dir.hashes" 2>"$dir.stderr" || {
    echo "talvero-trace failed with exit code $?" >>"$dir.log"
    return 1
  }
  local middle=$SECONDS
  "$dir/talvero-trace" --reference hashes "$reference_steps" "$every" >"$dir.reference" \
    2>>"$dir.stderr" || {
    echo "talvero-trace --reference failed with exit code $?" >>"$dir.log"
    return 1
  }
  # A sanitizer that reports and carries on would still leave its report here.
  if [ -s "$dir.stderr" ]; then
    echo "talvero-trace wrote to stderr" >>"$dir.log"
    return 1
  fi
  local reference_lines
  reference_lines=$(wc -l <"$dir.reference")
  if ! head -n "$reference_lines" "$dir.hashes" | cmp -s - "$dir.reference"; then
    echo "the reference step differs from the program's step over the first" \
      "$reference_steps steps:" >>"$dir.log"
    diff "$dir.reference" <(head -n "$reference_lines" "$dir.hashes") >>"$dir.log"
    return 1
  fi
  echo "ran $steps steps in $((middle - start)) s, $reference_steps reference steps in" \
    "$((SECONDS - middle)) s" >>"$dir.log"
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
