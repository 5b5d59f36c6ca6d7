#!/usr/bin/env bash
# Plays the strength levels against each other and against the Debian
# peers with the match harness (copied beside the checkout as ../harness),
# one game at a time, and prints one line per match for the README's
# table. Usage: scripts/calibrate-levels.sh [GAMES] [TC]
# Needs a Release build in build/ (or IXO=FILE) and the peers installed (see the
# harness's README). Takes about an hour with the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
games=${1:-20}
tc=${2:-10+0.1}
harness=../harness
out=$harness/out/levels
mkdir -p "$out"
ixo=${IXO:-$PWD/build/ixo}

# level A against level B, or level A against a peer
play() {
  local name=$1; shift
  node "$harness/match.mjs" --a-cmd "$ixo" --a-proto uci --a-opt OwnBook=false "$@" \
    --games "$games" --tc "$tc" --concurrency 1 --quiet --out "$out/$name" > "$out/$name.txt" 2>&1 || true
  printf '%-22s %s\n' "$name" "$(grep -E ' W/D/L: |^Elo difference' "$out/$name.txt" | grep -v 'as white' | tr '\n' ' ')"
}

for pair in "0 2" "2 4" "4 6" "6 8" "8 10" "10 12" "12 14" "14 16" "16 18" "18 20"; do
  set -- $pair
  play "level$1-level$2" --a-name "level$1" --a-opt "Skill Level=$1" \
    --b-cmd "$ixo" --b-proto uci --b-name "level$2" --b-opt OwnBook=false --b-opt "Skill Level=$2"
done
for match in "5 fairymax" "10 fairymax" "10 hoichess" "15 hoichess" "15 sjeng" "20 sjeng" "20 phalanx" "20 gnuchess"; do
  set -- $match
  play "level$1-$2" --a-name "level$1" --a-opt "Skill Level=$1" --b "$2"
done
