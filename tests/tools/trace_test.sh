#!/usr/bin/env bash
# The command line of talvero-trace: its outputs for good arguments, and exit code 2 with a
# message and the usage line on stderr (and nothing on stdout) for everything else.
set -uo pipefail
trace=$1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_usage ARGS...: exit code 2, what is wrong and the usage line on stderr, nothing on
# stdout.
expect_usage() {
  local out err code
  out=$("$trace" "$@" 2>/tmp/trace-test-err.$$)
  code=$?
  err=$(cat /tmp/trace-test-err.$$)
  rm -f /tmp/trace-test-err.$$
  [ "$code" -eq 2 ] || fail "[$*] exit code $code, expected 2"
  [ -z "$out" ] || fail "[$*] wrote to stdout: $out"
  [[ "$err" == "talvero-trace: "*$'\n'"usage: talvero-trace "* ]] ||
    fail "[$*] no message and usage line on stderr: $err"
}

# expect_output EXPECTED ARGS...: exit code 0 and exactly EXPECTED on stdout.
expect_output() {
  local expected=$1 out code
  shift
  out=$("$trace" "$@")
  code=$?
  [ "$code" -eq 0 ] || fail "[$*] exit code $code"
  [ "$out" == "$expected" ] || fail "[$*] printed:
$out
expected:
$expected"
}

expect_usage
expect_usage --reference
expect_usage --reference --reference hashes 1
expect_usage hashes
expect_usage hashes -1
expect_usage hashes +5
expect_usage hashes " 5"
expect_usage hashes 5x
expect_usage hashes ""
expect_usage hashes 0x10
expect_usage hashes 99999999999999999999999
expect_usage hashes 5 0
expect_usage hashes 5 -1
expect_usage hashes 5 1 2
expect_usage dump
expect_usage dump -3
expect_usage dump 1 2
expect_usage dump 1.5
expect_usage steps 3
expect_usage hashes 3 --reference

# The initial scene: every ball's centre, at rest.
expect_output "0 bc7b3d117b8abea3" hashes 0
expect_output "$(printf '0 bc7b3d117b8abea3\n1000 73dbfa37f0c04fd1')" hashes 1000 1000
expect_output "$(printf '0 bc7b3d117b8abea3\n1000 73dbfa37f0c04fd1')" --reference hashes 1000 1000

# Every multiple of EVERY up to N.
lines=$("$trace" hashes 10 4 | cut -d' ' -f1 | tr '\n' ' ')
[ "$lines" == "0 4 8 " ] || fail "hashes 10 4 printed K = $lines"
lines=$("$trace" hashes 3 | cut -d' ' -f1 | tr '\n' ' ')
[ "$lines" == "0 1 2 3 " ] || fail "hashes 3 printed K = $lines"
"$trace" hashes 3 | grep -qvE '^[0-9]+ [0-9a-f]{16}$' && fail "hashes lines are not 'K HASH'"

dump=$("$trace" dump 0)
[ "$(wc -l <<<"$dump")" -eq 231 ] || fail "dump 0 has $(wc -l <<<"$dump") lines"
[ "$(head -1 <<<"$dump")" == "0 44160000 c3160000 00000000 00000000 600 -150 0 0" ] ||
  fail "dump 0 first line: $(head -1 <<<"$dump")"
[ "$(tail -1 <<<"$dump")" == "230 443b8000 43160000 00000000 00000000 750 150 0 0" ] ||
  fail "dump 0 last line: $(tail -1 <<<"$dump")"

# One step: the first ball has fallen by 0.005 * 9.81 rounded to float32 (bits 3d48e8a7).
first=$("$trace" dump 1 | head -1)
[ "$first" == "0 44160000 c315f371 00000000 3d48e8a7 600 -149.950943 0 0.0490499996" ] ||
  fail "dump 1 first line: $first"
[ "$("$trace" --reference dump 7)" == "$("$trace" dump 7)" ] || fail "--reference dump differs"

# Output that cannot be written is a failure, not a trace.
if [ -w /dev/full ]; then
  "$trace" dump 0 >/dev/full 2>/dev/null
  code=$?
  [ "$code" -eq 1 ] || fail "dump to a full device: exit code $code, expected 1"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all trace command-line checks passed"
