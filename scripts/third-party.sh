#!/usr/bin/env bash
# The release archives of SDL2, libpng and zlib that the Windows and web builds compile from
# source, each checked against a pin kept here before anything uses it.
#
#   scripts/third-party.sh unpack DEST FILE...  unpacks each FILE (a name from the table below)
#                                               into DEST/NAME, NAME being FILE less .tar.gz
#   scripts/third-party.sh key FILE...          a short key made from the pins of FILE..., for
#                                               naming what is built from them
#   scripts/third-party.sh digest ARCHIVE       the tree digest of any .tar.gz (how a pin is made)
#
# Each archive comes from the first place that has it:
#   1. the folder $TALVERO_THIRD_PARTY if that is set, else ../shared/third_party beside the
#      repository if there is one;
#   2. the download cache, ${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/talvero-deps}/archives;
#   3. the project's own release download, from the URL in the table (with
#      $TALVERO_DOWNLOAD_BASE set, from $TALVERO_DOWNLOAD_BASE/FILE instead: a mirror, or a
#      file:// folder).
#
# A pin is the digest of the unpacked tree, not of the compressed bytes, which can differ between
# two servers of the same tag: the SHA-256 of a listing of the tree, in byte order of the paths
# below the archive's top folder, of each file's SHA-256 and path and each symbolic link's
# target. Every archive is unpacked and its tree compared with the pin before it is used; what
# gets built is that checked tree. A download is cached only once it matches. One that fails,
# is cut short or does not match is deleted and reported with its URL, the pin and what was
# found; a cached archive that does not match is deleted and downloaded again; a local one that
# does not match is refused.
#
# Exits 77 (skipped) after one message naming the archives, their URLs and TALVERO_THIRD_PARTY
# when an archive is to be had nowhere (no network, say); 1 when one was refused.
set -euo pipefail

# file | URL of the release download | tree digest
pins='
SDL-release-2.32.10.tar.gz|https://github.com/libsdl-org/SDL/archive/refs/tags/release-2.32.10.tar.gz|86bf3015bb236109f91f049dae745d6312ec3c4f92f34ab9a730c31c68e7f1cc
libpng-v1.6.39.tar.gz|https://github.com/pnggroup/libpng/archive/refs/tags/v1.6.39.tar.gz|958eb90237fff008085f2b5ddcf8b0ec4ecd66f1b094a80c8b6304d05649bccb
zlib-v1.3.1.tar.gz|https://github.com/madler/zlib/archive/refs/tags/v1.3.1.tar.gz|4488d13f1b585dbff64a515c97c02ee86da0919df184fd203f54db82fbf70a35
'

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvero-deps}
archives=$cache/archives
if [ -n "${TALVERO_THIRD_PARTY+set}" ]; then
  local_dir=$TALVERO_THIRD_PARTY
  local_name="TALVERO_THIRD_PARTY ($local_dir)"
else
  local_dir=$root/../shared/third_party
  local_name="../shared/third_party beside the repository (TALVERO_THIRD_PARTY is not set)"
fi

if command -v sha256sum >/dev/null; then
  sha256() { sha256sum "$@"; }
else
  sha256() { shasum -a 256 "$@"; }  # macOS
fi

# The line of the table for FILE, as "url digest"; fails for a name not in it.
pin_of() {
  local line
  line=$(grep "^$1|" <<<"$pins") || { echo "third-party.sh: no pin for $1" >&2; return 1; }
  IFS='|' read -r _ url digest <<<"$line"
  echo "$url $digest"
}

tree_digest() {  # DIR
  (
    cd "$1"
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -n 200 sh -c '
      if command -v sha256sum >/dev/null; then sha256sum "$@"; else shasum -a 256 "$@"; fi' sh
    find . -type l -print0 | LC_ALL=C sort -z | while IFS= read -r -d '' link; do
      printf 'link %s -> %s\n' "$link" "$(readlink "$link")"
    done
  ) | sha256 | cut -d' ' -f1
}

# Unpacks ARCHIVE into DIR (made afresh, without the archive's top folder) and prints the
# tree's digest; fails, leaving nothing, when the archive does not unpack.
unpack_and_digest() {  # ARCHIVE DIR
  rm -rf "$2"
  mkdir -p "$2"
  if ! tar -xzf "$1" -C "$2" --strip-components=1 2>/dev/null || [ -z "$(ls -A "$2")" ]; then
    rm -rf "$2"
    return 1
  fi
  tree_digest "$2"
}

refused=()      # what was refused, a line each
unavailable=()  # archives to be had nowhere, "file url (why)"

# Unpacks FILE into DIR from the first place that has a copy matching its pin. Returns 0 when
# done, 1 when a copy was refused and none else is to be tried, 2 when there is none.
provide() {  # FILE DIR
  local file=$1 dir=$2 url digest found
  read -r url digest <<<"$(pin_of "$file")"

  if [ -f "$local_dir/$file" ]; then
    found=$(unpack_and_digest "$local_dir/$file" "$dir") || found="none: it does not unpack"
    [ "$found" = "$digest" ] && return 0
    rm -rf "$dir"
    refused+=("$local_dir/$file: the pin is $digest, found $found")
    return 1
  fi

  if [ -f "$archives/$file" ]; then
    found=$(unpack_and_digest "$archives/$file" "$dir") || found="none: it does not unpack"
    if [ "$found" = "$digest" ]; then
      echo "third-party: $file from the cache $archives" >&2
      return 0
    fi
    rm -rf "$dir"
    rm -f "$archives/$file"
    echo "third-party: cached $archives/$file deleted: the pin is $digest, found $found" >&2
  fi

  [ -n "${TALVERO_DOWNLOAD_BASE:-}" ] && url=${TALVERO_DOWNLOAD_BASE%/}/$file
  mkdir -p "$archives"
  local partial reason
  partial=$(mktemp "$archives/.$file.XXXXXX")
  echo "third-party: downloading $url" >&2
  # The bytes are checked below whatever the source, so the source may be any mirror, but only
  # over HTTPS, HTTP or from a file.
  if ! reason=$(curl -fsSL --proto '=https,http,file' --proto-redir '=https' \
    --connect-timeout 20 --retry 2 -o "$partial" "$url" 2>&1); then
    rm -f "$partial"
    reason=${reason##*$'\n'}  # the last try's
    unavailable+=("$file  $url  (${reason:-curl failed})")
    return 2
  fi
  found=$(unpack_and_digest "$partial" "$dir") || found="none: it does not unpack (cut short?)"
  if [ "$found" != "$digest" ]; then
    rm -f "$partial"
    rm -rf "$dir"
    refused+=("download $url: the pin is $digest, found $found; deleted")
    return 1
  fi
  mv -f "$partial" "$archives/$file"
  echo "third-party: $file checked and cached in $archives" >&2
}

case "${1:-}" in
  unpack)
    [ $# -ge 3 ] || { echo "usage: $0 unpack DEST FILE..." >&2; exit 2; }
    dest=$2
    shift 2
    mkdir -p "$dest"
    for file in "$@"; do
      pin_of "$file" >/dev/null || exit 2
      provide "$file" "$dest/${file%.tar.gz}" || true
    done
    if [ ${#refused[@]} -gt 0 ]; then
      printf 'third-party archive refused: %s\n' "${refused[@]}" >&2
      exit 1
    fi
    if [ ${#unavailable[@]} -gt 0 ]; then
      {
        echo "third-party archives missing: not in $local_name, not in the cache"
        echo "$archives, and not downloaded:"
        printf '  %s\n' "${unavailable[@]}"
        echo "Download them into a folder and set TALVERO_THIRD_PARTY to it, or run again online."
      } >&2
      exit 77
    fi
    ;;
  key)
    shift
    for file in "$@"; do pin_of "$file" | cut -d" " -f2; done | sha256 | cut -c1-16
    ;;
  digest)
    [ $# -eq 2 ] || { echo "usage: $0 digest ARCHIVE" >&2; exit 2; }
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    unpack_and_digest "$2" "$scratch/tree" || { echo "$2 does not unpack" >&2; exit 1; }
    ;;
  *)
    echo "usage: $0 unpack DEST FILE... | key FILE... | digest ARCHIVE" >&2
    exit 2
    ;;
esac
