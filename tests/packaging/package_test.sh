#!/usr/bin/env bash
# The Debian package: cpack builds it from the build tree; it holds exactly the expected files;
# its programs, unpacked into a scratch root, run from there and from any directory; its menu
# entry and software-centre description validate; lintian finds no error.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$scratch/out/talvero_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAIL: no $deb"; ls "$scratch/out"; exit 1; }

expected="./usr/bin/talvero
./usr/bin/talvero-record
./usr/bin/talvero-snapshot
./usr/bin/talvero-trace
./usr/share/applications/org.talvero.Talvero.desktop
./usr/share/doc/talvero/changelog.gz
./usr/share/doc/talvero/copyright
./usr/share/icons/hicolor/256x256/apps/talvero.png
./usr/share/icons/hicolor/64x64/apps/talvero.png
./usr/share/man/man1/talvero-record.1.gz
./usr/share/man/man1/talvero-snapshot.1.gz
./usr/share/man/man1/talvero-trace.1.gz
./usr/share/man/man1/talvero.1.gz
./usr/share/metainfo/org.talvero.Talvero.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" == "$expected" ] || { echo "FAIL: the package holds"; echo "$files"; exit 1; }
# Read whole, not piped into grep -q: under pipefail, grep leaving early would turn
# dpkg-deb's broken pipe into a failure.
for field in Depends Description Section Maintainer; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "FAIL: no $field"; exit 1; }
done
[[ "$(dpkg-deb -f "$deb" Depends)" == *libsdl2* ]] || { echo "FAIL: SDL2 missing from Depends"; exit 1; }

root=$scratch/root
dpkg-deb -x "$deb" "$root"
# From a directory that has nothing of the project in it.
cd "$scratch"
hashes=$("$root/usr/bin/talvero-trace" hashes 1000 1000)
[ "$hashes" == $'0 bc7b3d117b8abea3\n1000 73dbfa37f0c04fd1' ] ||
  { echo "FAIL: installed talvero-trace printed: $hashes"; exit 1; }
version_text=$("$root/usr/bin/talvero" --version)
[ "${version_text%%$'\n'*}" == "talvero (Talvero) $version" ] &&
  [[ "$version_text" == *$'\nLicense MIT: '* ]] ||
  { echo "FAIL: installed talvero --version"; exit 1; }
"$root/usr/bin/talvero-snapshot" --steps 10 --fps 60 --out frame.png
[ "$(head -c 4 frame.png | tail -c 3)" == PNG ] || { echo "FAIL: installed snapshot"; exit 1; }

desktop-file-validate "$root/usr/share/applications/org.talvero.Talvero.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.talvero.Talvero.metainfo.xml" >/dev/null
for size in 64 256; do
  [[ "$(file "$root/usr/share/icons/hicolor/${size}x$size/apps/talvero.png")" == *"$size x $size"* ]] ||
    { echo "FAIL: the ${size}px icon is not $size x $size"; exit 1; }
done
# lintian refuses to run as root without this.
lintian --fail-on error --allow-root "$deb"
echo "package $(basename "$deb"), $(stat -c %s "$deb") bytes: all checks passed"
