#!/usr/bin/env bash
# Checks that every #include of the project's own headers points down the layers: physics and
# platform at the bottom, knowing nothing of each other; render over platform and physics;
# common (what the demo and the tools share) over render; the demo (app) and the tools on top.
# testing holds what tests and benchmarks share; only tests may include from tests.
# Prints each include that points up or sideways and exits 1 if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [physics]="physics"
  [platform]="platform"
  [render]="render platform physics"
  [common]="common render platform physics"
  [app]="app common render platform physics"
  [tools]="tools common render platform physics"
  [testing]="testing common render platform physics"
  [bench]="bench testing common render platform physics"
  [tests]="tests testing tools app common render platform physics"
)

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS=: read -r file line text; do
    target=${text#*\"}
    target=${target%%/*}
    [ "$target" = "${text#*\"}" ] && continue  # a header beside the file, no folder
    if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
      echo "$file:$line: $layer includes from $target: ${text#\#include }"
      status=1
    fi
  done < <(grep -rnE '^\s*#\s*include\s+"' "$layer" --include='*.h' --include='*.cpp' --include='*.inc' || true)
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
