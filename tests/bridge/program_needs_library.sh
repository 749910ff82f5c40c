#!/usr/bin/env bash
# VrkLura binds libKvExternalEasy at load time, every export at once, and finds
# it beside itself: a copy beside the library starts, a copy alone does not.
#   program_needs_library.sh VRKLURA LIBRARY
set -euo pipefail
program=$1
library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/alone" "$work/beside"
cp "$program" "$work/alone/"
cp "$program" "$library" "$work/beside/"

if "$work/alone/VrkLura" --help >"$work/alone.out" 2>&1; then
  echo "FAIL: VrkLura started without libKvExternalEasy.so beside it" >&2
  exit 1
fi
grep -q "libKvExternalEasy.so" "$work/alone.out" || { echo "FAIL: not the loader's refusal:" >&2; cat "$work/alone.out" >&2; exit 1; }

"$work/beside/VrkLura" --help | grep -q "^Usage: VrkLura" || { echo "FAIL: VrkLura beside the library did not start" >&2; exit 1; }

# Every export is bound before main runs, so a library without one of them stops the start.
readelf -d "$program" | grep -q "FLAGS.*BIND_NOW" || { echo "FAIL: VrkLura is not linked with -z now" >&2; exit 1; }
echo "ok"
