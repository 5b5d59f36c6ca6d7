#!/usr/bin/env bash
# The helper searchers' scaling on the bench positions: for 1, 2, 4 and 8
# threads (or those given), the median of three runs of the node rate and
# of the time to the bench depth, each beside the first count's (one
# thread's by default).
#
#   bench/threads.sh [--engine FILE] [--depth D] [THREADS ...]
#
# FILE defaults to build/ixo (built when missing). With more threads the
# node total varies from run to run; one thread gives the bench signature.
# Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
engine=
depth=8
counts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    *) counts+=("$1"); shift ;;
  esac
done
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8)
. "$root/bench/lib.sh"
engine=$(engine_file "$root" "$engine")
cd "$scratch"
echo "engine: $engine, depth $depth"
printf "%8s %12s %8s %10s %9s\n" threads "nodes/s" "x one" "ms" "speed-up"
# The counts are taken in turn, three rounds, so that a drift of the
# machine's speed falls on all of them alike.
declare -A rates times
for _ in 1 2 3; do
  for t in "${counts[@]}"; do
    out=$("$engine" bench "$depth" "$t")
    rates[$t]+="$(echo "$out" | sed -n 's/^Nodes\/second: //p') "
    times[$t]+="$(echo "$out" | sed -n 's/^Elapsed ms: //p') "
  done
done
oneRate=0 oneMs=0
for t in "${counts[@]}"; do
  rate=$(printf '%s\n' ${rates[$t]} | median)
  ms=$(printf '%s\n' ${times[$t]} | median)
  [ "$oneRate" != 0 ] || { oneRate=$rate; oneMs=$ms; }
  printf "%8s %12s %8.2f %10s %9.2f\n" "$t" "$rate" "$(awk -v a="$rate" -v b="$oneRate" 'BEGIN { print a / b }')" \
    "$ms" "$(awk -v a="$oneMs" -v b="$ms" 'BEGIN { print (b > 0 ? a / b : 0) }')"
done
