#!/usr/bin/env bash
# Perft of every Chess960 start position against the suite's counts, at
# every depth from 1 to DEPTH (default 6):
#
#   scripts/perft960.sh [DEPTH] [SUITE] [OUT]
#
# SUITE defaults to ../shared/suites/perft_960_starts.epd, OUT to
# perft960.out. Each line of OUT is "id depth expected got"; a run stopped
# half-way goes on from the positions OUT already has. JOBS (default 2)
# engines run at once; ENGINE defaults to build/ixo. Depth 6 of all 960
# takes about 15 minutes of one core. Exits 1 when any count differs.
set -euo pipefail
cd "$(dirname "$0")/.."
depth=${1:-6}
suite=${2:-../shared/suites/perft_960_starts.epd}
out=${3:-perft960.out}
engine=$(realpath "${ENGINE:-build/ixo}")
touch "$out"
one() {
  local line=$1 depth=$2 engine=$3
  local fen=${line%% ;*} id=${line##*;id }
  local commands="variant fischerandom"$'\n'"setboard $fen"
  local d
  for d in $(seq 1 "$depth"); do commands+=$'\n'"perft $d"; done
  local got
  got=$(cd /tmp && printf '%s\nquit\n' "$commands" | "$engine" 2>/dev/null | grep -E '^[0-9]+ ' | awk '{print $1}')
  # One write per position, so that a stopped run leaves none half done.
  local lines="" n expected
  d=1
  for n in $got; do
    expected=$(sed -n "s/.*;D$d \([0-9]*\).*/\1/p" <<<"$line")
    lines+="$id $d $expected $n"$'\n'
    d=$((d + 1))
  done
  [ $((d - 1)) -eq "$depth" ] && printf '%s' "$lines"
}
export -f one
grep -v '^$' "$suite" | while IFS= read -r line; do
  id=${line##*;id }
  grep -q "^$id " "$out" || printf '%s\n' "$line"
done | tr '\n' '\0' | xargs -0 -P "${JOBS:-2}" -I{} bash -c 'one "$1" "$2" "$3"' _ {} "$depth" "$engine" >>"$out"
bad=$(awk '$3 != $4' "$out" | wc -l)
echo "perft960: $(cut -d' ' -f1 "$out" | sort -u | wc -l) positions, $(wc -l <"$out") counts, $bad wrong"
[ "$bad" -eq 0 ]
