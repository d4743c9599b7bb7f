#!/usr/bin/env bash
# Builds the static Windows (x86_64, mingw-w64) libraries that Talvero links: SDL2 and libpng
# from their release archives (scripts/third-party.sh finds, downloads and checks them),
# GoogleTest from Debian's sources; zlib is Debian's libz-mingw-w64-dev. Prints the prefix they
# are installed in.
#
# The prefix is cached under ${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvero-deps},
# keyed by the archives' pins and this script, so a second run reuses it and needs no archive.
# A build goes into a temporary directory that is renamed into place only when complete.
#
# Exits with 77 after saying which archives are missing and where to get them, when they are
# to be had nowhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${TALVERO_DEPS_JOBS:-$(nproc)}
jobs=$((jobs > 8 ? 8 : jobs))

archives=(SDL-release-2.32.10.tar.gz libpng-v1.6.39.tar.gz)
key=$( ("$root/scripts/third-party.sh" key "${archives[@]}"
        sha256sum "$root/scripts/windows/build-deps.sh" | cut -d' ' -f1) | sha256sum | cut -c1-16)
cache=${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvero-deps}
prefix=$cache/win64-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/.win64-$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/scripts/third-party.sh" unpack "$work" "${archives[@]}"
stage=$work/prefix
toolchain=$root/cmake/mingw-w64.cmake
configure() {  # source build [options...]
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVERO_WINDOWS_DEPS="$stage" \
    -DCMAKE_INSTALL_PREFIX="$stage" "$@" >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; return 1; }
}
build() {  # build
  cmake --build "$1" -j "$jobs" --target install >>"$1.log" 2>&1 || { tail -40 "$1.log" >&2; return 1; }
}

# SDL with only what the program uses: video, render, events, timers. No audio, joysticks,
# haptics, sensors or power, which would only add to the build and the executable.
configure "$work/SDL-release-2.32.10" "$work/sdl" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
  -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_VULKAN=OFF
build "$work/sdl"

configure "$work/libpng-v1.6.39" "$work/png" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
build "$work/png"

configure /usr/src/googletest "$work/gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
build "$work/gtest"

# The licences of what the programs link in, for the package.
mkdir -p "$stage/licenses"
cp "$work/SDL-release-2.32.10/LICENSE.txt" "$stage/licenses/SDL2.txt"
cp "$work/libpng-v1.6.39/LICENSE" "$stage/licenses/libpng.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licenses/zlib.txt"

touch "$stage/.complete"
# Another run may have finished first; its prefix is as good as this one.
mv -T "$stage" "$prefix" 2>/dev/null || [ -f "$prefix/.complete" ]
echo "$prefix"
