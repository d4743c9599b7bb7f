#!/usr/bin/env bash
# The web build's checks, against the native build's own programs:
#   tests/web/web-check.sh tools NATIVE_BUILD WEB_BUILD
#     talvero-trace built for node prints the native bytes, talvero-snapshot writes the native PNG
#   tests/web/web-check.sh page NATIVE_BUILD WEB_BUILD
#     the page in headless Chromium: the pixels, the frame rate, Escape (tests/web/page_check.mjs);
#     the licences on the site
# Exits 77 when the third-party archives are missing, as the web build was skipped then.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
what="$1" native="$2" web="$3"
"$here/../../scripts/web/build-deps.sh" --check
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Emscripten's start-up code takes node's fetch for a browser's and cannot load the wasm file.
wasm() { node --no-experimental-fetch "$web/$1.js" "${@:2}"; }

same() {
  if cmp -s "$tmp/native" "$tmp/web"; then
    echo "ok: $1 ($(wc -c <"$tmp/native") bytes)"
  else
    echo "FAILED: $1"
    diff <(od -An -tx1 "$tmp/native") <(od -An -tx1 "$tmp/web") | head -5
    exit 1
  fi
}

case "$what" in
  tools)
    for command in "hashes 20000 1000" "dump 1000"; do
      # shellcheck disable=SC2086
      "$native/talvero-trace" $command >"$tmp/native"
      # shellcheck disable=SC2086
      wasm talvero-trace $command >"$tmp/web"
      same "talvero-trace $command under node prints the native bytes"
    done
    for steps in 0 300 3000; do
      "$native/talvero-snapshot" --steps "$steps" --fps 60 --out "$tmp/native"
      wasm talvero-snapshot --steps "$steps" --fps 60 --out "$tmp/web"
      same "talvero-snapshot --steps $steps under node writes the native PNG"
    done
    ;;
  page)
    modules="$here/node_modules/puppeteer-core"
    [ -d "$modules" ] || { echo "puppeteer-core is not installed: run scripts/install-deps.sh" >&2; exit 1; }
    # The page's one frame at ?steps=300 shows the frame rate as 0: its counter has not closed a
    # window yet.
    "$native/talvero-snapshot" --steps 300 --fps 0 --out "$tmp/reference.png"
    node "$here/page_check.mjs" "$web/site" "$tmp/reference.png"
    # The site carries Talvero's licence and those of the libraries linked into the page.
    for file in LICENSE licenses/SDL2.txt licenses/libpng.txt licenses/zlib.txt; do
      [ -s "$web/site/$file" ] || { echo "FAILED: the site lacks $file"; exit 1; }
    done
    echo "ok: the site carries LICENSE and the licences of SDL, libpng and zlib"
    ;;
  *)
    echo "usage: tests/web/web-check.sh tools|page NATIVE_BUILD WEB_BUILD" >&2
    exit 2
    ;;
esac
