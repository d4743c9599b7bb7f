#!/usr/bin/env bash
# Runs every command block of the given Markdown files as written, from the top of the
# repository, so that the documents cannot drift from what works:
#
#   tests/docs/readme_blocks_test.sh SOURCE_DIR FILE.md...
#
# A command block is a fenced block with the info string sh. Each runs in a bash of its own
# (-euo pipefail) with HOME in a scratch folder, so that what it installs under ~ lands there;
# the dependency cache stays the user's. A comment "# makes PATH" in a block names a file that
# the block must leave behind; a committed file that a block changes fails the test. An HTML comment on the line just before the fence changes how
# the block is run:
#
#   <!-- test: skip REASON -->        not run; the reason is printed (a display, hours, root)
#   <!-- test: server URL -->         started in the background; the page at URL must answer
#                                     within 60 s; then the block is stopped
#   <!-- test: simulate -->           sudo runs its command as it is, apt and apt-get only
#                                     simulate (apt-get --simulate): what would be installed
#   <!-- test: requires PATH -->      (with any of the above) PATH must exist first; where an
#                                     earlier block was skipped, this one is skipped with it
#
# A block that exits with 77 is skipped (a build whose third-party archives are to be had
# nowhere says so and exits 77). The test exits 1 when a block fails, 77 when none failed but
# one was skipped that way, 0 when all ran.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 SOURCE_DIR FILE.md..." >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
shift
scratch=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill -- -"$server" 2>/dev/null; rm -rf "$scratch"' EXIT

# The dependency cache is found through HOME: name it before HOME moves.
export TALVERO_DEPS_CACHE=${TALVERO_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvero-deps}
export HOME=$scratch/home
unset XDG_CACHE_HOME XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME"

failed=0 skipped=0 ran=0

# Prints each block of FILE as: a line "BLOCK LINE MARKER", the block's lines, a line "END".
blocks() {
  awk '
    /^```sh[[:space:]]*$/ && !inside {
      inside = 1; marker = ""
      if (previous ~ /^<!-- test: .* -->[[:space:]]*$/) {
        marker = previous; sub(/^<!-- test: /, "", marker); sub(/ -->[[:space:]]*$/, "", marker)
      }
      print "BLOCK " NR " " marker; next
    }
    /^```[[:space:]]*$/ && inside { inside = 0; print "END"; next }
    inside { print; next }
    { if ($0 !~ /^[[:space:]]*$/) previous = $0 }
  ' "$1"
}

simulate_prelude='sudo() { "$@"; }
apt() { command apt-get --simulate "$@"; }
apt-get() { command apt-get --simulate "$@"; }
'

# Runs one block; prints what happened.
run_block() {  # WHERE MARKER BLOCK
  local where=$1 marker=$2 block=$3 log=$scratch/log status=0
  local kind=${marker%% *} argument=${marker#* } required=
  [ "$kind" = "$marker" ] && argument=
  if [[ " $marker " == *" requires "* ]]; then
    required=${marker##* requires }
    required=${required%% *}
    [ "$kind" = requires ] && kind=run
  fi
  case "$kind" in
    skip)
      echo "skip: $where ($argument)"
      return
      ;;
  esac
  if [ -n "$required" ] && [ ! -e "$source_dir/$required" ]; then
    if [ "$skipped" -gt 0 ]; then
      echo "skipped: $where needs $required, which a skipped block makes"
      return
    fi
    echo "FAIL: $where needs $required, and there is none"
    failed=$((failed + 1))
    return
  fi
  [ "$kind" = simulate ] && block=$simulate_prelude$block
  ran=$((ran + 1))
  case "$kind" in
    server)
      local url=$argument page=$scratch/page waited=0
      url=${url%% *}
      # Another program on the port would answer for the block: wait for it to go.
      while curl -fs -o /dev/null "$url" && [ "$waited" -lt 120 ]; do sleep 2; waited=$((waited + 2)); done
      (cd "$source_dir" && exec setsid bash -euo pipefail -c "$block") >"$log" 2>&1 &
      server=$!
      waited=0
      until curl -fsS -o "$page" "$url" 2>/dev/null; do
        if ! kill -0 "$server" 2>/dev/null || [ "$waited" -ge 60 ]; then
          echo "FAIL: $where: nothing answered at $url"
          sed 's/^/  | /' "$log" | tail -20
          failed=$((failed + 1))
          kill -- -"$server" 2>/dev/null
          server=
          return
        fi
        sleep 1
        waited=$((waited + 1))
      done
      kill -- -"$server" 2>/dev/null
      wait "$server" 2>/dev/null
      server=
      echo "ok: $where served $url ($(wc -c <"$page") bytes)"
      return
      ;;
  esac
  (cd "$source_dir" && exec bash -euo pipefail -c "$block") >"$log" 2>&1 || status=$?
  if [ "$status" -eq 77 ]; then
    echo "skipped: $where (exit 77)"
    sed 's/^/  | /' "$log" | tail -8
    skipped=$((skipped + 1))
    return
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $where exited with $status"
    sed 's/^/  | /' "$log" | tail -30
    failed=$((failed + 1))
    return
  fi
  local made missing=0
  while read -r made; do
    case "$made" in
      "~/"*) [ -e "$HOME/${made#\~/}" ] && continue ;;
      *) [ -e "$source_dir/$made" ] && continue ;;
    esac
    echo "FAIL: $where did not make $made"
    missing=1
  done < <(grep -o '# makes [^ ]*' <<<"$block" | cut -d' ' -f3)
  if [ "$missing" -ne 0 ]; then
    failed=$((failed + 1))
    return
  fi
  echo "ok: $where"
}

# What the blocks write into the source tree must be what is committed there (the picture and
# the animation the README makes again): a committed file they change fails the test.
changed() { git -C "$source_dir" status --porcelain --untracked-files=no 2>/dev/null; }
changed_before=$(changed)

for file in "$@"; do
  [ -f "$source_dir/$file" ] || continue
  name=$file
  block= where= marker=
  while IFS= read -r line; do
    if [[ $line == "BLOCK "* ]]; then
      read -r _ number marker <<<"$line"
      where="$name:$number"
      block=
    elif [ "$line" = END ]; then
      run_block "$where" "$marker" "$block"
    else
      block+=$line$'\n'
    fi
  done < <(blocks "$source_dir/$file")
done

changed_after=$(changed)
if [ "$changed_after" != "$changed_before" ]; then
  echo "FAIL: the blocks changed committed files, which no longer match what the commands make:"
  diff <(echo "$changed_before") <(echo "$changed_after") | sed -n 's/^> /  /p'
  failed=$((failed + 1))
fi
echo "blocks run: $ran, failed: $failed, skipped: $skipped"
[ "$failed" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
exit 0
