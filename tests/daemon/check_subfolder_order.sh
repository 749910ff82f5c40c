#!/usr/bin/env bash
# The daemon's subfolders stand in one order, port below session below
# requests: no file includes a header of a subfolder after its own.
# Usage: check_subfolder_order.sh DAEMON_DIR
set -euo pipefail
daemon="$1"
order=(port session requests)
failed=0
for ((low = 0; low < ${#order[@]}; ++low)); do
  for ((high = low + 1; high < ${#order[@]}; ++high)); do
    for header in "$daemon/${order[high]}"/*.h; do
      name=$(basename "$header")
      for file in $(grep -l "#include \"$name\"" "$daemon/${order[low]}"/* || true); do
        echo "${file#"$daemon"/} includes ${order[high]}/$name"
        failed=1
      done
    done
  done
done
exit "$failed"
