#!/usr/bin/env bash
# Plays the strength levels against each other and against the Debian
# peers with the match harness (copied beside the checkout as ../harness),
# one game at a time, and prints one line per match for the README's
# table. Usage: scripts/calibrate-levels.sh [GAMES] [TC]
# LADDER ("LOW:HIGH ...") and PEERS ("LEVEL:PEER ...") choose the matches
# (defaults below); an empty one skips that part.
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

for pair in ${LADDER-0:2 2:4 4:6 6:8 8:10 10:12 12:14}; do
  low=${pair%%:*} high=${pair#*:}
  play "level$low-level$high" --a-name "level$low" --a-opt "Skill Level=$low" \
    --b-cmd "$ixo" --b-proto uci --b-name "level$high" --b-opt OwnBook=false --b-opt "Skill Level=$high"
done
for match in ${PEERS-14:fairymax 14:hoichess 16:sjeng 20:phalanx 20:gnuchess}; do
  level=${match%%:*} peer=${match#*:}
  play "level$level-$peer" --a-name "level$level" --a-opt "Skill Level=$level" --b "$peer"
done
