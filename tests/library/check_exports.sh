#!/usr/bin/env bash
# The shared library defines exactly the listed symbols for others: nothing
# internal leaks, and no export is missing. Usage: check_exports.sh LIB LIST
set -euo pipefail
lib="$1"
list="$2"
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | LC_ALL=C sort -u)
expected=$(grep -v '^#' "$list" | grep -v '^$' | LC_ALL=C sort -u)
if [ "$actual" != "$expected" ]; then
  echo "exports differ from $list (< missing, > not listed):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
# Every one belongs to an exported family.
if echo "$actual" | grep -vqE '^(KV_|CS_KV_|__CS_KV_get_device_list$|LibAppExtGetVersion$)'; then
  echo "an export outside the exported families"
  exit 1
fi
