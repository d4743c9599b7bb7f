#!/usr/bin/env bash
# A whole run as the program makes it: `talvero-trace hashes 2400 2400` with the fast step
# against the same with the all-pairs walk (--reference), each as its own process, in three
# alternating rounds. Prints each round's times and ratio, then the median ratio; fails if the
# two ever print different hashes.
#
#   bench/whole_run.sh BUILD_DIR
#
# Runs on one core (the last one, or TALVERO_BENCH_CPU) when taskset is there.
set -euo pipefail
trace="${1:?usage: whole_run.sh BUILD_DIR}/talvero-trace"
steps=2400
rounds=3

pin=()
if command -v taskset > /dev/null; then
  pin=(taskset -c "${TALVERO_BENCH_CPU:-$(($(nproc) - 1))}")
fi

# Seconds taken by one run, to the nanosecond; its output goes to the file named by $1.
timed() {
  local out=$1
  shift
  local start end
  start=$(date +%s%N)
  "${pin[@]}" "$trace" "$@" hashes "$steps" "$steps" > "$out"
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000))"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

ratios=()
echo "Whole run, talvero-trace hashes $steps $steps, one process per run:"
for ((round = 1; round <= rounds; ++round)); do
  fast=$(timed "$scratch/fast")
  reference=$(timed "$scratch/reference" --reference)
  if ! cmp -s "$scratch/fast" "$scratch/reference"; then
    echo "the fast step and the reference walk print different hashes" >&2
    exit 1
  fi
  ratio=$(awk -v r="$reference" -v f="$fast" 'BEGIN { printf "%.2f", r / f }')
  ratios+=("$ratio")
  printf '  round %d: fast %6d ms, reference %6d ms, ratio %6.2f\n' "$round" "$fast" "$reference" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")
printf '  %-56s %8.2f\n' "whole run, reference / fast [>= 12]" "$median"
