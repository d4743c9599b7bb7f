#!/usr/bin/env bash
# Builds zlib, libpng and SDL2 for the web with emscripten, from the release archives in the
# third-party folder, and prints the prefix they are installed in.
#
#   scripts/web/build-deps.sh          # prints the prefix on stdout; the build's log goes to stderr
#   scripts/web/build-deps.sh --check  # only sees that the archives and emscripten are there
#
# The prefix is cached under a name made from the archives' checksums and this script, so a
# second run reuses it; it is built in a temporary folder and renamed into place only once
# complete, so a half build is never taken for a whole one. Exits 77 after one line naming
# what is missing when the archives are not there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
third_party="${TALVERO_THIRD_PARTY:-$here/../../../shared/third_party}"
cache="${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvero-deps}"
jobs="${TALVERO_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}"

archives=(zlib-v1.3.1.tar.gz libpng-v1.6.39.tar.gz SDL-release-2.32.10.tar.gz)
missing=()
for a in "${archives[@]}"; do [ -f "$third_party/$a" ] || missing+=("$a"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "web build skipped: ${missing[*]} not found in $third_party" >&2
  exit 77
fi
for tool in emcc emcmake emconfigure emmake; do
  command -v "$tool" >/dev/null || { echo "web build: $tool not found (scripts/install-deps.sh installs emscripten)" >&2; exit 1; }
done

[ "${1:-}" = --check ] && exit 0

# Debian's emscripten finds its acorn parser only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

key="$( (for a in "${archives[@]}"; do sha256sum "$third_party/$a" | cut -d' ' -f1; done
         sha256sum "$0" | cut -d' ' -f1) | sha256sum | cut -c1-16)"
prefix="$cache/web-$key"
if [ -d "$prefix" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work="$(mktemp -d "$cache/.web-$key.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Configured for the final prefix and installed under a staging root (DESTDIR), so the package
# files name the place they end up in.
staging="$work/root$prefix"
mkdir -p "$work/src"
for a in "${archives[@]}"; do
  mkdir "$work/src/${a%%-*}"
  tar -xzf "$third_party/$a" -C "$work/src/${a%%-*}" --strip-components=1
done

flags="-O2"
{
  # zlib's CMake build does not work under Ninja with emscripten; its own configure does.
  cd "$work/src/zlib"
  CFLAGS="$flags" emconfigure ./configure --static --prefix="$prefix"
  emmake make -j"$jobs" libz.a
  emmake make install DESTDIR="$work/root"

  emcmake cmake -S "$work/src/libpng" -B "$work/build-png" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
    -DZLIB_INCLUDE_DIR="$staging/include" -DZLIB_LIBRARY="$staging/lib/libz.a"
  cmake --build "$work/build-png" -j "$jobs"
  DESTDIR="$work/root" cmake --install "$work/build-png"

  # SDL 2.32 marks the JavaScript its C code calls with EM_JS_DEPS, which this emscripten does
  # not know yet; an empty definition, included before every SDL source, leaves them as they are.
  printf '#ifndef EM_JS_DEPS\n#define EM_JS_DEPS(tag, deps)\n#endif\n' >"$work/em_js_deps.h"
  mkdir -p "$work/build-sdl"
  cd "$work/build-sdl"
  CFLAGS="$flags -include $work/em_js_deps.h" emconfigure "$work/src/SDL/configure" \
    --host=wasm32-unknown-emscripten --prefix="$prefix" --disable-shared --enable-static \
    --disable-assembly --disable-threads --disable-cpuinfo --disable-audio --disable-joystick \
    --disable-haptic --disable-hidapi --disable-sensor --disable-power --disable-filesystem
  emmake make -j"$jobs"
  emmake make install DESTDIR="$work/root"
} >&2

# Another run may have finished first; its prefix is as good as this one.
mv -T "$staging" "$prefix" 2>/dev/null || [ -d "$prefix" ]
echo "$prefix"
