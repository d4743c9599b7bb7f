#!/usr/bin/env bash
# The programs' command lines as a table: for each command, the exit code, what stdout and
# stderr say, and what is left on disk. Usage: tools_command_line_test.sh BIN_DIR VERSION
set -uo pipefail
PATH="$(cd "$1" && pwd):$PATH"
export PATH
version=$2
# What --version says after its first line: the copyright and the licence, in the GNU form.
licence=$(printf '\n%s' 'Copyright (c) 2026 the Talvero authors' \
  'License MIT: <https://opensource.org/licenses/MIT>' \
  'This is free software: you are free to change and redistribute it.' \
  'There is NO WARRANTY, to the extent permitted by law.')
# The demo must answer without a display: a window it tried to open would fail or hang.
unset DISPLAY WAYLAND_DISPLAY
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# row CODE STDOUT STDERR COMMAND [CHECK]: COMMAND, run by bash in a directory that holds only
# old.png (the text "old"), exits with CODE, prints what matches the globs STDOUT and STDERR
# ('' matches nothing printed), and leaves the directory such that CHECK holds.
row() {
  local code=$1 out_pattern=$2 err_pattern=$3 command=$4 check=${5:-}
  rm -rf ./* && echo old >old.png
  local out err got
  out=$(bash -c "$command" 2>../stderr.$$)
  got=$?
  err=$(<../stderr.$$)
  rm -f ../stderr.$$
  [ "$got" -eq "$code" ] || fail "[$command] exit code $got, expected $code"
  # shellcheck disable=SC2053  # the patterns are globs on purpose
  [[ "$out" == $out_pattern ]] || fail "[$command] stdout: $out"
  [[ "$err" == $err_pattern ]] || fail "[$command] stderr: $err"
  [ -z "$check" ] || bash -c "$check" || fail "[$command] afterwards, not: $check; ls: $(ls | tr "\n" " ")"
}

# Nothing but the old file is left, and it is as it was.
untouched='[ "$(ls)" = old.png ] && [ "$(cat old.png)" = old ]'

# The commands that would run for hours if they did all their steps before finding that the
# output cannot be written are bounded by a timeout.
row 0 'Usage: talvero [[]--help*--version*' '' 'talvero --help'
row 0 "talvero (Talvero) $version$licence" '' 'talvero --version'
row 2 '' "talvero: unknown argument '--fullscreen'*usage: talvero *Try 'talvero --help'*" \
  'talvero --fullscreen'
row 2 '' "talvero: unknown argument 'now'*" 'talvero now'

row 0 'Usage: talvero-snapshot --steps K*--out FILE*--version*' '' \
  'talvero-snapshot --steps 1 --help'
row 0 "talvero-snapshot (Talvero) $version$licence" '' 'talvero-snapshot --version'
row 2 '' 'talvero-snapshot: --steps is given twice*usage: talvero-snapshot *' \
  'talvero-snapshot --steps 1 --fps 60 --steps 2 --out new.png' "$untouched"
row 2 '' 'talvero-snapshot: --fps is given twice*' \
  'talvero-snapshot --steps 1 --fps 60 --fps 60 --out new.png' "$untouched"
row 2 '' 'talvero-snapshot: --out is given twice*' \
  'talvero-snapshot --steps 1 --fps 60 --out a.png --out b.png' "$untouched"
row 1 '' 'talvero-snapshot: cannot create /nonexistent/x.png: No such file or directory' \
  'timeout 60 talvero-snapshot --steps 100000000 --fps 60 --out /nonexistent/x.png'
row 1 '' 'talvero-snapshot: cannot write .: it is a directory' \
  'timeout 60 talvero-snapshot --steps 100000000 --fps 60 --out .' "$untouched"
row 1 '' 'talvero-snapshot: *' \
  'ulimit -f 8; talvero-snapshot --steps 300 --fps 60 --out old.png' "$untouched"
row 0 '' '' 'talvero-snapshot --steps 0 --fps 60 --out old.png' \
  '[ "$(ls)" = old.png ] && [ "$(head -c 4 old.png | tail -c 3)" = PNG ]'

row 0 'Usage: talvero-record [[]--from A] --every S --to B --fps F --out FILE*--version*' '' \
  'talvero-record --help'
row 0 "talvero-record (Talvero) $version$licence" '' 'talvero-record --version'
row 2 '' 'talvero-record: --every is given twice*usage: talvero-record *' \
  'talvero-record --every 10 --to 20 --every 5 --fps 60 --out new.gif' "$untouched"
row 2 '' 'talvero-record: --out is missing*' 'talvero-record --every 10 --to 20 --fps 60'
row 2 '' "talvero-record: --to wants a whole number no smaller than --from, not '5'*" \
  'talvero-record --from 6 --every 1 --to 5 --fps 60 --out new.gif' "$untouched"
row 2 '' "talvero-record: --every wants a whole number of 1 or more, not '0'*" \
  'talvero-record --every 0 --to 5 --fps 60 --out new.gif' "$untouched"
row 2 '' "talvero-record: --fps wants a 32-bit whole number of 1 or more, not '0'*" \
  'talvero-record --every 1 --to 5 --fps 0 --out new.gif' "$untouched"
row 2 '' "talvero-record: --colours wants a whole number from 2 to 256, not '257'*" \
  'talvero-record --every 1 --to 5 --fps 60 --colours 257 --out new.gif' "$untouched"
row 1 '' 'talvero-record: cannot create /nonexistent/x.gif: No such file or directory' \
  'timeout 60 talvero-record --every 1 --to 100000000 --fps 60 --out /nonexistent/x.gif'
row 1 '' 'talvero-record: *' \
  'ulimit -f 8; talvero-record --every 10 --to 100 --fps 60 --out old.png' "$untouched"
row 0 '' '' 'talvero-record --every 50 --to 100 --fps 60 --out old.png' \
  '[ "$(ls)" = old.png ] && [ "$(head -c 6 old.png)" = GIF89a ]'

row 0 'Usage: talvero-trace [[]--reference] [[]--threads T] [[]--balls N [[]--wide]] (hashes N [[]EVERY] | dump K)*' '' \
  'talvero-trace --help'
row 0 "talvero-trace (Talvero) $version$licence" '' 'talvero-trace --reference --version'
row 2 '' 'talvero-trace: --reference is given twice*usage: talvero-trace *' \
  'talvero-trace --reference --reference hashes 1'
row 2 '' "talvero-trace: unknown argument '--every'*" 'talvero-trace --every 3 hashes 9'
row 1 '' 'talvero-trace: cannot write the output: No space left on device' \
  'timeout 60 talvero-trace hashes 100000000 >/dev/full'
row 1 '' 'talvero-trace: cannot write the output: No space left on device' \
  'talvero-trace dump 0 >/dev/full'

# An argument comes back in a message as text: what a terminal would act on (here an operating-
# system command that sets its title) escaped, and a long one cut.
row 2 '' "talvero-trace: unknown command '"'\\e]0;pwned\\a'"'*" "talvero-trace $'\e]0;pwned\a'"
row 2 '' "talvero-snapshot: --steps wants a whole number of 0 or more, not '$(printf 'x%.0s' {1..80})...'*" \
  "talvero-snapshot --steps $(printf 'x%.0s' {1..130000}) --fps 60 --out new.png" "$untouched"
row 1 '' 'talvero-record: cannot create no/\\e\[31m.gif: No such file or directory' \
  "talvero-record --every 1 --to 1 --fps 60 --out no/$'\e[31m'.gif" "$untouched"

# Ended from outside on the way: the temporary file goes and the tool ends as the signal ends a
# process (128 + its number), whether it is still stepping or writing.
for signal in INT TERM HUP; do
  number=$(kill -l "$signal")
  row $((128 + number)) '' '' \
    "timeout --preserve-status -s $signal 2 talvero-record --every 10 --to 100000 --fps 60 --out old.png" \
    "$untouched"
done
row 143 '' '' \
  'timeout --preserve-status -s TERM 1 talvero-snapshot --steps 100000000 --fps 60 --out old.png' \
  "$untouched"

# What the name stands for stays what it was: a link stays a link to the file it names, which is
# replaced; a private file stays private; a FIFO's reader gets the whole image.
row 0 '' '' 'ln -s old.png link.png && talvero-snapshot --steps 0 --fps 60 --out link.png' \
  '[ "$(readlink link.png)" = old.png ] && [ "$(head -c 4 old.png | tail -c 3)" = PNG ] &&
   [ "$(ls | tr "\n" " ")" = "link.png old.png " ]'
row 0 '' '' 'chmod 600 old.png && talvero-record --every 50 --to 100 --fps 60 --out old.png' \
  '[ "$(stat -c %a old.png)" = 600 ] && [ "$(head -c 6 old.png)" = GIF89a ] && [ "$(ls)" = old.png ]'
row 0 '' '' 'mkfifo pipe && { cat pipe >got & talvero-snapshot --steps 0 --fps 60 --out pipe; wait; }' \
  '[ -p pipe ] && [ "$(head -c 4 got | tail -c 3)" = PNG ] && [ "$(ls | tr "\n" " ")" = "got old.png pipe " ]'

# Devices are written to, never replaced: nodes of the test's own where it may make them, so that
# a fault cannot replace the system's; else the system's, which a process that may not make
# nodes cannot replace either.
devices=$(mktemp -d)
trap 'rm -rf "$scratch" "$devices"' EXIT
if mknod "$devices/null" c 1 3 2>/dev/null && mknod "$devices/full" c 1 7 2>/dev/null; then
  null=$devices/null full=$devices/full
elif [ "$(id -u)" -ne 0 ]; then
  null=/dev/null full=/dev/full
else
  null='' full=''
  echo "skipped: the devices, which this process may not make and must not risk replacing"
fi
if [ -n "$full" ]; then
  row 0 '' '' "talvero-snapshot --steps 0 --fps 60 --out $null" "$untouched && [ -c $null ]"
  row 0 '' '' "talvero-record --every 50 --to 100 --fps 60 --out $null" "$untouched && [ -c $null ]"
  # A full disk in the same words for both.
  row 1 '' "talvero-snapshot: cannot write $full: No space left on device" \
    "talvero-snapshot --steps 0 --fps 60 --out $full" "$untouched && [ -c $full ]"
  row 1 '' "talvero-record: cannot write $full: No space left on device" \
    "talvero-record --every 50 --to 100 --fps 60 --out $full" "$untouched && [ -c $full ]"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line rows passed"
