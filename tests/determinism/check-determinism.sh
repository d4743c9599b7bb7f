#!/usr/bin/env bash
# Builds talvero-trace under several compilers, flag sets and processors, runs the same scene in
# each, and checks that every build prints the same hashes: the simulation must unfold bit for
# bit the same everywhere. The sanitizer builds must also report nothing. The builds on this
# machine also run the first steps with the all-pairs reference step, which must give the same
# hashes as the program's step. The builds for other processors use the toolchains in
# cmake/toolchains (Debian's cross compilers, linked statically); 32-bit x86 runs here, aarch64
# and s390x under qemu-user. Last, a 32-bit x86 build forced to x87 arithmetic must stop at
# compile time and say why.
#
# The builds with a thread count also run a widened scene of 2400 balls on that many threads,
# which must give the hashes of the first build's run on one thread; the ThreadSanitizer build
# runs it on four threads and must report nothing.
#
#   tests/determinism/check-determinism.sh WORK_DIR
#
# Each build gets its own directory under WORK_DIR (kept, so a second run only rebuilds what
# changed). The builds and runs go in parallel.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 WORK_DIR" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)

sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
threads_sanitize="-fsanitize=thread"
# How far each build runs, in steps. Every build's hashes are compared with the first build's
# over the steps both ran: every 1000 steps, and every 100 in the widened scene and in the
# shorter run of the reference step. This check is a large part of the test command's time on a
# two-core machine, so the builds at full speed run the scene's 20000 steps and the slow ones
# fewer (-O0 and the sanitizers are 3-7 times slower, emulation 4-13 times). The widened
# scene's pile comes to rest within its 1500 steps, where the threads share the passes in
# levels; its first 300 are the fall and landing. The whole 1500 run under ThreadSanitizer,
# the others 300 (the unit tests compare every step of a pile at rest on 2 to 8 threads).
every=1000
short_every=100
full=20000 short=5000 emulated=2000 reference=500 wide=1500 wide_short=300
# The widened scene that the builds with a thread count run: large enough for the step to take
# its threads.
wide_args=(--balls 2400 --wide)
# name | compilers (C++ and C, or a toolchain file in cmake/toolchains) | flags | emulator |
# steps | reference steps | threads for the widened scene (none: not run) | its steps. The
# first is the one the others are compared with, and runs the most steps. The builds for other
# processors get no flag of their own: the project's CMake alone must make them agree. The
# ThreadSanitizer build has nothing to find on one thread, so it runs the widened scene alone,
# but for a few steps of the scene that show its hashes agree too.
variants=(
  "gcc-O2|g++ gcc|-O2||$full|$reference|1|$wide"
  "gcc-O0|g++ gcc|-O0||$short|$reference||"
  "gcc-O3-native|g++ gcc|-O3 -march=native||$full|$reference|3|$wide_short"
  "clang-O2|clang++ clang|-O2||$full|$reference|8|$wide_short"
  "clang-O2-asan-ubsan|clang++ clang|-O2 -g -fno-omit-frame-pointer $sanitize||$short|$reference|2|$wide_short"
  "clang-O2-tsan|clang++ clang|-O2 -g $threads_sanitize||$every|0|4|$wide"
  "i686-gcc-O2|i686-linux-gnu.cmake|-O2||$full|$reference|2|$wide_short"
  "i686-clang-O2|i686-linux-gnu-clang.cmake|-O2||$full|$reference|2|$wide_short"
  "aarch64-gcc-O2|aarch64-linux-gnu.cmake|-O2|qemu-aarch64|$emulated|0|2|$wide_short"
  "s390x-gcc-O2|s390x-linux-gnu.cmake|-O2|qemu-s390x|$emulated|0|2|$wide_short"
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
  local name=$1 compilers=$2 flags=$3 emulator=$4 run_steps=$5 run_reference_steps=$6
  local threads=$7 wide_steps=$8 dir=$work/$1
  configure_and_build "$name" "$compilers" "$flags" talvero-trace || {
    echo "build failed" >>"$dir.log"
    return 1
  }
  local start=$SECONDS
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1
  local run=("$dir/talvero-trace")
  [ -n "$emulator" ] && run=("$emulator" "$dir/talvero-trace")
  "${run[@]}" hashes "$run_steps" "$every" >"$dir.hashes" 2>"$dir.stderr" || {
    echo "talvero-trace failed with exit code $?" >>"$dir.log"
    return 1
  }
  local ran="ran $run_steps steps in $((SECONDS - start)) s${emulator:+ under $emulator}"
  if [ "$run_reference_steps" -gt 0 ]; then
    local middle=$SECONDS
    "${run[@]}" --reference hashes "$run_reference_steps" "$short_every" >"$dir.reference" \
      2>>"$dir.stderr" || {
      echo "talvero-trace --reference failed with exit code $?" >>"$dir.log"
      return 1
    }
    "${run[@]}" hashes "$run_reference_steps" "$short_every" >"$dir.program" 2>>"$dir.stderr" || {
      echo "talvero-trace failed with exit code $?" >>"$dir.log"
      return 1
    }
    if ! cmp -s "$dir.program" "$dir.reference"; then
      echo "the reference step differs from the program's step over the first" \
        "$run_reference_steps steps:" >>"$dir.log"
      diff "$dir.reference" "$dir.program" >>"$dir.log"
      return 1
    fi
    ran+=", $run_reference_steps reference steps in $((SECONDS - middle)) s"
  fi
  if [ -n "$threads" ]; then
    local wide_start=$SECONDS
    "${run[@]}" --threads "$threads" "${wide_args[@]}" hashes "$wide_steps" "$short_every" \
      >"$dir.wide" 2>>"$dir.stderr" || {
      echo "talvero-trace --threads $threads ${wide_args[*]} failed with exit code $?" >>"$dir.log"
      return 1
    }
    ran+=", the widened scene on $threads threads in $((SECONDS - wide_start)) s"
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
  IFS='|' read -r name compilers flags emulator run_steps reference_steps threads wide_steps <<<"$v"
  mkdir -p "$work/$name"
  run_variant "$name" "$compilers" "$flags" "$emulator" "$run_steps" "$reference_steps" \
    "$threads" "$wide_steps" &
  pids+=($!)
done
mkdir -p "$work/$x87_name"
refuse_x87 &
x87_pid=$!

failed=0
reference=
for i in "${!variants[@]}"; do
  IFS='|' read -r name _ flags _ run_steps _ threads wide_steps <<<"${variants[$i]}"
  dir=$work/$name
  if ! wait "${pids[$i]}"; then
    echo "FAIL $name ($flags):"
    tail -n 30 "$dir.log" | sed 's/^/    /'
    [ -s "$dir.stderr" ] && head -n 40 "$dir.stderr" | sed 's/^/    /'
    failed=1
    continue
  fi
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
  if [ -n "$threads" ]; then
    wide_lines=$((wide_steps / short_every + 1))
    if [ "$(wc -l <"$dir.wide")" -ne "$wide_lines" ] ||
      ! head -n "$wide_lines" "$work/$reference.wide" | cmp -s - "$dir.wide"; then
      echo "FAIL $name on $threads threads differs from $reference on one in the widened scene:"
      diff <(head -n "$wide_lines" "$work/$reference.wide") "$dir.wide" | head -n 5 |
        sed 's/^/    /'
      failed=1
    fi
  fi
done
if wait "$x87_pid"; then
  echo "ok   $x87_name ($x87_flags): refused at compile time"
else
  echo "FAIL $x87_name ($x87_flags) was not refused with \"$x87_message\":"
  tail -n 30 "$work/$x87_name.log" | sed 's/^/    /'
  failed=1
fi

echo "checked ${#variants[@]} builds over up to $full steps and one refused build in" \
  "$((SECONDS - start)) s"
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "all builds agree: $(tail -n 1 "$work/$reference.hashes")"
