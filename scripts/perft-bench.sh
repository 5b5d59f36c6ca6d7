#!/usr/bin/env bash
# Deep perft over bench/perft.epd with a Release build: checks every count
# and prints the leaf rate. Run from anywhere: scripts/perft-bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target ixo >/dev/null
status=0
# Each line: FEN ;Dn count ;Dn count ...
while IFS=$'\t' read -r fen depth want; do
  read -r got ms rate < <(printf 'setboard %s\nperft %s\nquit\n' "$fen" "$depth" | build/ixo xboard | tail -n 1)
  verdict=ok
  [ "$got" = "$want" ] || { verdict="WRONG (want $want)"; status=1; }
  printf '%-72s D%s %11s %6s ms %6s leaves/ms  %s\n' "$fen" "$depth" "$got" "$ms" "$rate" "$verdict"
done < <(awk -F' ;' '{ for (i = 2; i <= NF; i++) { split($i, op, " "); print $1 "\t" substr(op[1], 2) "\t" op[2] } }' bench/perft.epd)
exit $status
