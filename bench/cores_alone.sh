#!/usr/bin/env bash
# What a machine's cores allow a step on threads: the one-thread step of the widened scene's
# fall (`talvero-trace --balls 16000 --wide hashes 600 600`), run alone on one core and then as
# N copies at once, one to a core, for N = 2, 4 and 8 as far as there are cores. Where cores
# share caches, memory or the host's own cores (a virtual machine), each copy runs slower than
# alone; N threads can then gain at most N over that slowdown, whatever the step does. Prints
# the mean and the slowest copy's slowdown against the run alone for each N.
#
#   bench/cores_alone.sh BUILD_DIR
#
# Runs on the cores of TALVERO_BENCH_CPUS (all unless set; a list such as 4-11 or 0,2,4), the
# first of them for the run alone.
set -euo pipefail
trace="${1:?usage: cores_alone.sh BUILD_DIR}/talvero-trace"
args=(--threads 1 --balls 16000 --wide hashes 600 600)

# The cores to use, one per line.
cores=()
given="${TALVERO_BENCH_CPUS:-0-$(($(nproc) - 1))}"
IFS=',' read -ra parts <<< "$given"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then
    for ((c = ${part%-*}; c <= ${part#*-}; ++c)); do cores+=("$c"); done
  else
    cores+=("$part")
  fi
done
if ! command -v taskset > /dev/null; then
  echo "cores alone: needs taskset to put each copy on a core of its own" >&2
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs the step on each core given at once; prints each copy's milliseconds, one per line.
copies() {
  local c
  for c in "$@"; do
    (
      start=$(date +%s%N)
      taskset -c "$c" "$trace" "${args[@]}" > /dev/null
      end=$(date +%s%N)
      echo "$(((end - start) / 1000000))" > "$scratch/$c"
    ) &
  done
  wait
  for c in "$@"; do cat "$scratch/$c"; done
}

alone=$(copies "${cores[0]}")
echo "Cores alone: talvero-trace ${args[*]}, one thread per copy, ${alone} ms alone:"
for n in 2 4 8; do
  ((n <= ${#cores[@]})) || break
  copies "${cores[@]:0:n}" | awk -v n="$n" -v alone="$alone" '
    { sum += $1; if ($1 > most) most = $1 }
    END { printf "  %d copies at once: each %.2f times as long as alone on average, %.2f at most\n",
                 n, sum / n / alone, most / alone }'
done
