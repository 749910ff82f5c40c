#!/usr/bin/env bash
# Every symbol the shared library defines for others belongs to an exported family.
set -euo pipefail
lib="$1"
leaked=$(nm -D --defined-only "$lib" | awk '{print $NF}' |
  grep -vE '^(KV_|CS_KV_|__CS_KV_get_device_list$|LibAppExtGetVersion$)' || true)
if [ -n "$leaked" ]; then
  echo "symbols outside the exported families:"
  echo "$leaked"
  exit 1
fi
