#!/usr/bin/env bash
# The Windows build, checked from Linux: cross-builds the dependencies (cached) and the project
# with mingw-w64, runs the unit tests under Wine, compares the tools' output with the native
# tools' byte for byte, and runs the program in a window under Wine on a virtual display.
#
#   tests/windows/windows-check.sh WORK_DIR NATIVE_TRACE NATIVE_SNAPSHOT WINE_E2E_TESTS [BUILD_DIR]
#
# WORK_DIR keeps the logs and the Wine prefix between runs, BUILD_DIR (WORK_DIR/build unless
# given) the cross build, configured as the README's Windows commands configure it. Exits with
# 77 (skipped), after saying what is missing, when the third-party archives are to be had
# nowhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$1 native_trace=$2 native_snapshot=$3 wine_e2e=$4 build=${5:-$1/build}
jobs=${TALVERO_WINDOWS_JOBS:-2}

step() { echo "== $* ($SECONDS s)"; }

status=0
prefix=$(TALVERO_DEPS_JOBS=$jobs "$root/scripts/windows/build-deps.sh") || status=$?
[ "$status" -eq 0 ] || exit "$status"
step "dependencies in $prefix"

step "cross build"
mkdir -p "$work"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTALVERO_WINDOWS_DEPS="$prefix" \
  -DTALVERO_BENCHMARKS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -60 "$work/build.log"; exit 1; }
# TALVERO_WINDOWS_CHECK_STAGE=build stops here: the build as a step of its own.
[ "${TALVERO_WINDOWS_CHECK_STAGE:-all}" != build ] || { step "built"; exit 0; }

# Wine on a display of its own, started before Wine is: without one, windows are refused or put
# on an imaginary screen. Wine's Direct3D 12 (vkd3d) aborts the process where there is no Vulkan,
# as on Xvfb, so it is turned off and SDL's renderer falls back; the .NET and HTML runtimes would
# only be offered for installation.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="d3d12=;mscoree=;mshtml="
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 20 number <&3 || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$number
wine_up() {
  # Wine's background services keep the descriptors of the run that starts them: /dev/null.
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}
wine_down() { wineserver -k 2>/dev/null || true; }
trap 'wine_down; kill $xvfb 2>/dev/null || true' EXIT
step "Wine start"
wine_up

step "unit tests under Wine"
# All but the long runs of the real scene against the reference step and three of the four
# shards of the fuzzer: under Wine they were two thirds of this check's time, and the same bits
# are checked below, where the Windows tools' hashes and dump of 20000 steps must be the native
# tools' byte for byte.
long='RealSceneShard|PlainStepAloneReproducesTheHashes|HeldWalk\.RealScene|physics\.fuzz\.[1-9]'
# A Wine process now and then fails to start at all, right after a new prefix is made; a test
# that fails is run once more, and named, so a real fault still fails twice.
if ! ctest --test-dir "$build" -j "$jobs" --timeout 300 -E "$long" >"$work/ctest.log" 2>&1; then
  grep -E '^[[:space:]]*[0-9]+ - ' "$work/ctest.log" | sed 's/^[[:space:]]*/failed once, run again: /' || true
  ctest --test-dir "$build" --rerun-failed --output-on-failure --timeout 300 \
    >"$work/ctest-again.log" 2>&1 || { grep -v '^ *Start ' "$work/ctest-again.log" | tail -80; exit 1; }
fi
grep -E 'tests passed' "$work/ctest.log"

step "the same bytes as on Linux"
out=$work/compare
rm -rf "$out"
mkdir -p "$out"
failures=0
compare() {  # name native-command... -- windows-command...
  local name=$1
  shift
  local native=() windows=()
  while [ "$1" != -- ]; do native+=("$1"); shift; done
  shift
  windows=("$@")
  (cd "$out" && "${native[@]}" >"$name.linux" && wine "${windows[@]}" >"$name.windows" </dev/null)
  if cmp "$out/$name.linux" "$out/$name.windows"; then
    echo "same: $name"
  else
    echo "DIFFERENT: $name"
    failures=$((failures + 1))
  fi
}
compare hashes "$native_trace" hashes 20000 1000 -- "$build/talvero-trace.exe" hashes 20000 1000
compare dump "$native_trace" dump 20000 -- "$build/talvero-trace.exe" dump 20000
compare snapshot "$native_snapshot" --steps 3000 --fps 60 --out linux.png \
  -- "$build/talvero-snapshot.exe" --steps 3000 --fps 60 --out windows.png
if cmp "$out/linux.png" "$out/windows.png"; then
  echo "same: snapshot PNG"
else
  echo "DIFFERENT: snapshot PNG"
  failures=$((failures + 1))
fi
# File names outside the locale's code page (Wine's, from C.UTF-8, is 1252 as on an English
# Windows): Japanese and Cyrillic.
for name in テスト.png снимок.png; do
  if (cd "$out" && LC_ALL=C.UTF-8 wine "$build/talvero-snapshot.exe" --steps 3000 --fps 60 \
    --out "$name" </dev/null) && cmp "$out/linux.png" "$out/$name"; then
    echo "same: snapshot PNG written to $name"
  else
    echo "DIFFERENT: snapshot PNG written to $name"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
wine_down
kill $xvfb
wait $xvfb 2>/dev/null || true
trap - EXIT

step "the resources in the programs"
# Read back from the files: every program's manifest with the UTF-8 code page; the shipped ones'
# version; the demo's icon in every size Windows asks for.
version=$(sed -n 's/^project(Talvero VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
resources() { x86_64-w64-mingw32-windres -i "$1" -O rc; }
has() {  # file what pattern
  if grep -qF -- "$3" <<<"$(resources "$1")"; then
    echo "has: $(basename "$1") $2"
  else
    echo "LACKS: $(basename "$1") $2 ($3)"
    failures=$((failures + 1))
  fi
}
for exe in "$build"/*.exe; do
  has "$exe" "a manifest with the UTF-8 code page" '>UTF-8</activeCodePage>'
done
for exe in talvero talvero-snapshot talvero-trace; do
  has "$build/$exe.exe" "its product name" 'VALUE "ProductName", "Talvero"'
  has "$build/$exe.exe" "the version" "VALUE \"ProductVersion\", \"$version\""
  has "$build/$exe.exe" "the copyright" 'VALUE "LegalCopyright", "Copyright (c) 2026 the Talvero authors"'
done
# The group icon lists each picture by width and height, one byte each, 0 for 256.
for size in 16 24 32 48 64 256; do
  octal=$(printf '\\%03o' $((size % 256)))
  has "$build/talvero.exe" "an icon of $size x $size" "\"$octal$octal\\000\\000\", 1, 32,"
done
[ "$failures" -eq 0 ] || exit 1

step "the program under Wine"
TALVERO_WINE_PROGRAM=$build/talvero.exe "$wine_e2e"

step "the download"
rm -f "$build"/talvero-*-win64.zip
(cd "$build" && cpack -G ZIP >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
zip=$(echo "$build"/talvero-*-win64.zip)
listing=$(cmake -E tar tf "$zip")
for file in talvero.exe talvero-snapshot.exe talvero-trace.exe README.md LICENSE \
  licenses/SDL2.txt licenses/libpng.txt licenses/zlib.txt; do
  grep -qx "$(basename "$zip" .zip)/$file" <<<"$listing" || { echo "$zip lacks $file"; exit 1; }
done
echo "$zip: $(wc -c <"$zip") bytes"
step "done"
