#!/usr/bin/env bash
# Builds zlib, libpng and SDL2 for the web with emscripten, from their release archives
# (scripts/third-party.sh finds, downloads and checks them), and prints the prefix they are
# installed in, with the libraries' licences in its licenses/ folder.
#
#   scripts/web/build-deps.sh          # prints the prefix on stdout; the build's log goes to stderr
#   scripts/web/build-deps.sh --check  # only sees that emscripten and the built prefix are there
#
# The prefix is cached under a name made from the archives' pins and this script, so a second
# run reuses it and needs no archive; it is built in a temporary folder and renamed into place
# only once complete, so a half build is never taken for a whole one. Exits 77 after saying
# which archives are missing and where to get them, when they are to be had nowhere (with
# --check: when the prefix has not been built).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvero-deps}"
jobs="${TALVERO_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}"

archives=(zlib-v1.3.1.tar.gz libpng-v1.6.39.tar.gz SDL-release-2.32.10.tar.gz)
for tool in emcc emcmake emconfigure emmake; do
  command -v "$tool" >/dev/null || { echo "web build: $tool not found (scripts/install-deps.sh installs emscripten)" >&2; exit 1; }
done

# Debian's emscripten finds its acorn parser only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

key="$( ("$here/../third-party.sh" key "${archives[@]}"
         sha256sum "$0" | cut -d' ' -f1) | sha256sum | cut -c1-16)"
prefix="$cache/web-$key"
if [ -d "$prefix" ]; then
  [ "${1:-}" = --check ] && exit 0
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = --check ]; then
  echo "web build skipped: its libraries were not built (see the web.build test)" >&2
  exit 77
fi

mkdir -p "$cache"
work="$(mktemp -d "$cache/.web-$key.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Configured for the final prefix and installed under a staging root (DESTDIR), so the package
# files name the place they end up in.
staging="$work/root$prefix"
"$here/../third-party.sh" unpack "$work/src" "${archives[@]}"
zlib=$work/src/zlib-v1.3.1 libpng=$work/src/libpng-v1.6.39 sdl=$work/src/SDL-release-2.32.10

flags="-O2"
{
  # zlib's CMake build does not work under Ninja with emscripten; its own configure does.
  cd "$zlib"
  CFLAGS="$flags" emconfigure ./configure --static --prefix="$prefix"
  emmake make -j"$jobs" libz.a
  emmake make install DESTDIR="$work/root"

  emcmake cmake -S "$libpng" -B "$work/build-png" -G Ninja \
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
  CFLAGS="$flags -include $work/em_js_deps.h" emconfigure "$sdl/configure" \
    --host=wasm32-unknown-emscripten --prefix="$prefix" --disable-shared --enable-static \
    --disable-assembly --disable-threads --disable-cpuinfo --disable-audio --disable-joystick \
    --disable-haptic --disable-hidapi --disable-sensor --disable-power --disable-filesystem
  emmake make -j"$jobs"
  emmake make install DESTDIR="$work/root"
} >&2

# The licences of what the page links in.
mkdir -p "$staging/licenses"
cp "$sdl/LICENSE.txt" "$staging/licenses/SDL2.txt"
cp "$libpng/LICENSE" "$staging/licenses/libpng.txt"
cp "$zlib/LICENSE" "$staging/licenses/zlib.txt"

# Another run may have finished first; its prefix is as good as this one.
mv -T "$staging" "$prefix" 2>/dev/null || [ -d "$prefix" ]
echo "$prefix"
