#!/usr/bin/env bash
# Fails unless each style's bench total is the one in bench/signatures.txt.
# Usage: scripts/check-bench.sh path/to/ixo
set -euo pipefail
engine=${1:?usage: check-bench.sh path/to/ixo}
signatures="$(dirname "$0")/../bench/signatures.txt"
status=0
while read -r style expected; do
  [[ -z "$style" || "$style" == \#* ]] && continue
  got=$("$engine" --style "$style" bench | sed -n 's/^Total nodes: //p')
  if [[ "$got" == "$expected" ]]; then
    echo "$style bench: $got"
  else
    echo "$style bench: ${got:-no total} nodes, bench/signatures.txt says $expected" >&2
    status=1
  fi
done < "$signatures"
exit $status
