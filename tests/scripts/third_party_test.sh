#!/usr/bin/env bash
# scripts/third-party.sh, offline: downloads from a file:// mirror (through TALVERO_DOWNLOAD_BASE)
# that serves zlib's archive whole, altered and cut short; the cache; a poisoned cache; and the
# message when an archive is to be had nowhere.
#   tests/scripts/third_party_test.sh SCRIPT
# Needs the real zlib archive to serve, from wherever the script finds it; skipped without it.
set -uo pipefail
script=$1
file=zlib-v1.3.1.tar.gz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The archive to serve, checked by the script itself from the user's own places.
if ! "$script" unpack "$scratch/real" "$file" 2>"$scratch/log"; then
  echo "skipped: no $file to serve: $(tail -1 "$scratch/log")"
  exit 77
fi
original=
for place in "${TALVERO_THIRD_PARTY:-$(dirname "$script")/../../shared/third_party}" \
  "${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvero-deps}/archives"; do
  [ -f "$place/$file" ] && { original=$place/$file; break; }
done
[ -n "$original" ] || { echo "skipped: $file was not left anywhere to serve"; exit 77; }

# Three mirrors: the archive whole; one with a file changed (a tree that does not match, in a
# well-formed archive); one cut short.
mkdir -p "$scratch/good" "$scratch/altered" "$scratch/short" "$scratch/empty"
cp "$original" "$scratch/good/$file"
tree=$scratch/real/${file%.tar.gz}
echo "one more line" >>"$tree/README"
tar -czf "$scratch/altered/$file" -C "$scratch/real" "${file%.tar.gz}"
head -c $(($(wc -c <"$original") / 2)) "$original" >"$scratch/short/$file"

# run MIRROR CACHE: the script with only MIRROR to download from and CACHE as its cache; nothing
# local. Sets code, and out/err to what it printed.
run() {
  rm -rf "$scratch/out"
  TALVERO_THIRD_PARTY=$scratch/empty TALVERO_DEPS_CACHE=$2 TALVERO_DOWNLOAD_BASE=file://$1 \
    "$script" unpack "$scratch/out" "$file" >"$scratch/stdout" 2>"$scratch/stderr"
  code=$?
  err=$(<"$scratch/stderr")
}
cached() { [ -f "$1/archives/$file" ]; }
leftovers() { ls -A "$1/archives" 2>/dev/null | grep -v "^$file\$"; }

for mirror in altered short; do
  cache=$scratch/cache-$mirror
  run "$scratch/$mirror" "$cache"
  [ "$code" -eq 1 ] || fail "$mirror download: exit code $code, expected 1"
  [[ "$err" == *"file://$scratch/$mirror/$file"*"the pin is "[0-9a-f]*", found "* ]] ||
    fail "$mirror download: the message does not name the URL and both digests: $err"
  cached "$cache" && fail "$mirror download: cached"
  [ -z "$(leftovers "$cache")" ] || fail "$mirror download: left $(leftovers "$cache")"
  [ -e "$scratch/out/${file%.tar.gz}" ] && fail "$mirror download: its tree was left to use"
done
[[ "$(run "$scratch/short" "$scratch/cache-short"; echo "$err")" == *"does not unpack"* ]] ||
  fail "short download: not said to be cut short"

# The good one is checked, cached, unpacked; the second run takes the cache, with no mirror.
cache=$scratch/cache
run "$scratch/good" "$cache"
[ "$code" -eq 0 ] || fail "good download: exit code $code: $err"
cached "$cache" || fail "good download: not cached"
[ -f "$scratch/out/${file%.tar.gz}/zlib.h" ] || fail "good download: not unpacked"
run "$scratch/empty" "$cache"
[ "$code" -eq 0 ] && [[ "$err" == *"from the cache"* ]] || fail "second run: not from the cache: $err"

# A cached archive that no longer matches is deleted and fetched again.
cp "$scratch/altered/$file" "$cache/archives/$file"
run "$scratch/good" "$cache"
[ "$code" -eq 0 ] && [[ "$err" == *"cached $cache/archives/$file deleted"* ]] ||
  fail "poisoned cache: not replaced: $err"
cmp -s "$cache/archives/$file" "$original" || fail "poisoned cache: not replaced by the download"

# Nowhere to be had: skipped (77), one message naming the file, its URL and TALVERO_THIRD_PARTY.
run "$scratch/nothing-here" "$scratch/cache-none"
[ "$code" -eq 77 ] || fail "nowhere: exit code $code, expected 77"
[[ "$err" == *"$file  file://$scratch/nothing-here/$file"*TALVERO_THIRD_PARTY* ]] ||
  fail "nowhere: the message lacks the file, its URL or TALVERO_THIRD_PARTY: $err"
cached "$scratch/cache-none" && fail "nowhere: something was cached"

# A local archive that does not match is refused, not passed over for a download.
rm -rf "$scratch/out"
TALVERO_THIRD_PARTY=$scratch/altered TALVERO_DEPS_CACHE=$scratch/cache-local \
  TALVERO_DOWNLOAD_BASE=file://$scratch/good "$script" unpack "$scratch/out" "$file" 2>"$scratch/stderr"
code=$?
[ "$code" -eq 1 ] && [[ "$(<"$scratch/stderr")" == *"$scratch/altered/$file: the pin is"* ]] ||
  fail "altered local archive: exit code $code: $(<"$scratch/stderr")"

[ "$failures" -eq 0 ] && echo "third-party: all cases passed"
[ "$failures" -eq 0 ]
