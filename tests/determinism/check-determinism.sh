#!/usr/bin/env bash
# Builds talvero-trace under several compilers, flag sets and processors, runs the same scene in
# each, and checks that every build prints the same hashes: the simulation must unfold bit for
# bit the same everywhere. The sanitizer build must also report nothing. Each build on this
# machine also runs the first REFERENCE_STEPS steps with the all-pairs reference step, which
# must give the same hashes as the program's step. The builds for other processors use the
# toolchains in cmake/toolchains (Debian's cross compilers, linked statically); 32-bit x86 runs
# here, aarch64 and s390x under qemu-user, for EMULATED_STEPS steps. Last, a 32-bit x86 build
# forced to x87 arithmetic must stop at compile time and say why.
#
#   tests/determinism/check-determinism.sh WORK_DIR [STEPS [EVERY [REFERENCE_STEPS [EMULATED_STEPS]]]]
#
# Each build gets its own directory under WORK_DIR (kept, so a second run only rebuilds what
# changed). STEPS, EVERY, REFERENCE_STEPS and EMULATED_STEPS default to 20000, 1000, 2000 and
# 5000: emulation is some ten times slower, and the slowest emulated run would otherwise be most
# of the test command's time on a two-core machine. The builds and runs go in parallel.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 5 ]; then
  echo "usage: $0 WORK_DIR [STEPS [EVERY [REFERENCE_STEPS [EMULATED_STEPS]]]]" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
steps=${2:-20000}
every=${3:-1000}
reference_steps=${4:-2000}
emulated_steps=${5:-5000}
if [ "$reference_steps" -gt "$steps" ]; then
  reference_steps=$steps
fi
if [ "$emulated_steps" -gt "$steps" ]; then
  emulated_steps=$steps
fi

sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
# name | compilers (C++ and C, or a toolchain file in cmake/toolchains) | flags | emulator.
# The first is the one the others are compared with. The builds for other processors get no
# flag of their own: the project's CMake alone must make them agree.
variants=(
  "gcc-O2|g++ gcc|-O2|"
  "gcc-O0|g++ gcc|-O0|"
  "gcc-O3-native|g++ gcc|-O3 -march=native|"
  "clang-O2|clang++ clang|-O2|"
  "clang-O2-asan-ubsan|clang++ clang|-O2 -g -fno-omit-frame-pointer $sanitize|"
  "i686-gcc-O2|i686-linux-gnu.cmake|-O2|"
  "i686-clang-O2|i686-linux-gnu-clang.cmake|-O2|"
  "aarch64-gcc-O2|aarch64-linux-gnu.cmake|-O2|qemu-aarch64"
  "s390x-gcc-O2|s390x-linux-gnu.cmake|-O2|qemu-s390x"
)
# The x87 build that must be refused, and what its error must say.
x87_name=i686-gcc-x87
x87_toolchain=i686-linux-gnu.cmake
x87_flags="-O2 -mfpmath=387"
x87_message="x87 float arithmetic on 32-bit x86"

# Configures a build of one variant in $work/NAME and builds TARGET; output goes to its log.
configure_and_build() {
  local name=$1 compilers=$2 flags=$3 target=$4
  local dir=$work/$name link_flags=$3 compiler_args
  if [[ $compilers == *.cmake ]]; then
    compiler_args=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/$compilers")
    # Static, so that qemu-user needs none of the target's libraries.
    link_flags="$flags -static"
  else
    read -r cxx cc <<<"$compilers"
    compiler_args=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc")
  fi
  cmake -S "$source_dir" -B "$dir" -G Ninja -DTALVERO_PHYSICS_ONLY=ON \
    -DCMAKE_BUILD_TYPE=Release "${compiler_args[@]}" \
    -DCMAKE_CXX_FLAGS_RELEASE="$flags" -DCMAKE_C_FLAGS_RELEASE="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS_RELEASE="$link_flags" >"$dir.log" 2>&1 &&
    cmake --build "$dir" --target "$target" >>"$dir.log" 2>&1
}

# Configures, builds and runs one variant; everything it says goes to its log.
run_variant() {
  local name=$1 compilers=$2 flags=$3 emulator=$4
  local dir=$work/$name run_steps=$steps run_reference_steps=$reference_steps
  if [ -n "$emulator" ]; then
    # The reference step is checked against the program's step on this machine; an emulated
    # build only has to give the same hashes, over fewer steps.
    run_steps=$emulated_steps
    run_reference_steps=0
  fi
  configure_and_build "$name" "$compilers" "$flags" talvero-trace || {
    echo "build failed" >>"$dir.log"
    return 1
  }
  local start=$SECONDS
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  local run=("$dir/talvero-trace")
  [ -n "$emulator" ] && run=("$emulator" "$dir/talvero-trace")
  "${run[@]}" hashes "$run_steps" "$every" >"$dir.hashes" 2>"$dir.stderr" || {
    echo "talvero-trace failed with exit code $?" >>"$dir.log"
    return 1
  }
  local ran="ran $run_steps steps in $((SECONDS - start)) s${emulator:+ under $emulator}"
  if [ "$run_reference_steps" -gt 0 ]; then
    local middle=$SECONDS
    "${run[@]}" --reference hashes "$run_reference_steps" "$every" >"$dir.reference" \
      2>>"$dir.stderr" || {
      echo "talvero-trace --reference failed with exit code $?" >>"$dir.log"
      return 1
    }
    local reference_lines
    reference_lines=$(wc -l <"$dir.reference")
    if ! head -n "$reference_lines" "$dir.hashes" | cmp -s - "$dir.reference"; then
      echo "the reference step differs from the program's step over the first" \
        "$run_reference_steps steps:" >>"$dir.log"
      diff "$dir.reference" <(head -n "$reference_lines" "$dir.hashes") >>"$dir.log"
      return 1
    fi
    ran+=", $run_reference_steps reference steps in $((SECONDS - middle)) s"
  fi
  # A sanitizer that reports and carries on would still leave its report here.
  if [ -s "$dir.stderr" ]; then
    echo "talvero-trace wrote to stderr" >>"$dir.log"
    return 1
  fi
  echo "$ran" >>"$dir.log"
}

# The forced x87 build must fail, and fail on the physics' own refusal rather than on anything
# else.
refuse_x87() {
  local dir=$work/$x87_name
  if configure_and_build "$x87_name" "$x87_toolchain" "$x87_flags" talvero_physics; then
    echo "the build succeeded" >>"$dir.log"
    return 1
  fi
  grep -q -F -- "$x87_message" "$dir.log"
}

start=$SECONDS
pids=()
for v in "${variants[@]}"; do
  IFS='|' read -r name compilers flags emulator <<<"$v"
  mkdir -p "$work/$name"
  run_variant "$name" "$compilers" "$flags" "$emulator" &
  pids+=($!)
done
mkdir -p "$work/$x87_name"
refuse_x87 &
x87_pid=$!

failed=0
reference=
for i in "${!variants[@]}"; do
  IFS='|' read -r name _ flags emulator <<<"${variants[$i]}"
  dir=$work/$name
  if ! wait "${pids[$i]}"; then
    echo "FAIL $name ($flags):"
    tail -n 30 "$dir.log" | sed 's/^/    /'
    [ -s "$dir.stderr" ] && head -n 40 "$dir.stderr" | sed 's/^/    /'
    failed=1
    continue
  fi
  run_steps=$steps
  [ -n "$emulator" ] && run_steps=$emulated_steps
  expected_lines=$((run_steps / every + 1))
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
  difference=$(paste -d' ' <(head -n "$lines" "$work/$reference.hashes") "$dir.hashes" |
    awk '$1 != $3 || $2 != $4 { print "K = " $1 ": " $2 " in '"$reference"', " $4 " in '"$name"'"; exit }')
  if [ -n "$difference" ]; then
    echo "FAIL $name differs from $reference first at $difference"
    failed=1
  fi
done
if wait "$x87_pid"; then
  echo "ok   $x87_name ($x87_flags): refused at compile time"
else
  echo "FAIL $x87_name ($x87_flags) was not refused with \"$x87_message\":"
  tail -n 30 "$work/$x87_name.log" | sed 's/^/    /'
  failed=1
fi

echo "checked ${#variants[@]} builds over $steps steps ($emulated_steps emulated) and one" \
  "refused build in $((SECONDS - start)) s"
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "all builds agree: $(tail -n 1 "$work/$reference.hashes")"
