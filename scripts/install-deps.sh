#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Talvero need, if any are
# missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config
  libsdl2-dev libpng-dev zlib1g-dev
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils
  libx11-dev libxtst-dev libxfixes-dev libxdamage-dev libxi-dev jwm icewm fluxbox
  libdecor-0-plugin-1-cairo libwayland-dev weston
  dpkg-dev file lintian desktop-file-utils appstream help2man libgif-dev curl ca-certificates
  emscripten nodejs chromium
  g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user
  mingw-w64 libz-mingw-w64-dev googletest wine
)
# Debian's npm, unless node came with its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web page's check drives Chromium with puppeteer-core, at the version its lock file names;
# installed again only when the lock file changes.
web_tests="$(dirname "$0")/../tests/web"
lock_sum="$(sha256sum "$web_tests/package-lock.json" | cut -d' ' -f1)"
if [ "$(cat "$web_tests/node_modules/.lock-sum" 2>/dev/null)" != "$lock_sum" ]; then
  npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error
  echo "$lock_sum" >"$web_tests/node_modules/.lock-sum"
fi
