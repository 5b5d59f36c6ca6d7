#!/usr/bin/env bash
# Plays the strength levels of one style against each other and against
# the Debian peers with the match harness, at 10+0.1 over UCI, book off,
# one game at a time, in chunks of CHUNK games (10). A chunk already
# played is skipped, so a stopped run goes on where it was; the matches of
# a run take their chunks in turn, so a run cut short leaves them all with
# about as many games. scripts/fit-levels.mjs turns the results into Elo.
#
# Usage: scripts/calibrate-levels.sh [--style classic|modern] [--rounds N]
#            [--tc TC] MATCH...
# MATCH is LOW:HIGH (two levels) or LEVEL:PEER (a name of the harness's
# engines.json), e.g. 0:2 6:fairymax 20:toga2. ROUNDS (8) caps the chunks.
# HARNESS (../harness, with `npm ci` done) and IXO (build/ixo, copied
# first so that a rebuild does not disturb the run) may be set; results go
# to OUT (HARNESS/out/levels-STYLE), one folder per chunk.
set -euo pipefail
cd "$(dirname "$0")/.."
style=classic rounds=8 tc=10+0.1 chunk=${CHUNK:-10}
while [ $# -gt 0 ]; do
  case $1 in
    --style) style=${2:?--style needs a name}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a count}; shift 2 ;;
    --tc) tc=${2:?--tc needs a time control}; shift 2 ;;
    -*) echo "calibrate-levels.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
case $style in classic | modern) ;; *) echo "calibrate-levels.sh: unknown style $style" >&2; exit 2 ;; esac
[ $# -gt 0 ] || { echo "usage: scripts/calibrate-levels.sh [--style S] [--rounds N] [--tc TC] MATCH..." >&2; exit 2; }
harness=${HARNESS:-../harness}
if [ ! -f "$harness/match.mjs" ] || [ ! -d "$harness/node_modules" ]; then
  echo "calibrate-levels.sh: no match harness in $harness (copy ../shared/harness there and run npm ci, or set HARNESS)" >&2
  exit 1
fi
harness=$(cd "$harness" && pwd)
out=${OUT:-$harness/out/levels-$style}
mkdir -p "$out"
[ -x "$out/ixo" ] || cp "${IXO:-build/ixo}" "$out/ixo"
for match in "$@"; do
  case $match in
    [0-9]*:[0-9]* | [0-9]*:[a-z]*) ;;
    *) echo "calibrate-levels.sh: not a match: $match" >&2; exit 2 ;;
  esac
  peer=${match#*:}
  if ! [[ $peer =~ ^[0-9]+$ ]] && ! grep -q "\"$peer\":" "$harness/engines.json"; then
    echo "calibrate-levels.sh: no engine $peer in $harness/engines.json" >&2
    exit 2
  fi
done

for ((r = 0; r < rounds; r++)); do
  for match in "$@"; do
    low=${match%%:*} high=${match#*:}
    dir=$out/$low-$high/$r
    [ -f "$dir/summary.json" ] && continue
    rm -rf "$dir"
    mkdir -p "$dir"
    if [[ $high =~ ^[0-9]+$ ]]; then
      b=(--b-cmd "$out/ixo --style $style" --b-proto uci --b-name "level$high" --b-opt OwnBook=false --b-opt "Skill Level=$high")
    else
      b=(--b "$high")
    fi
    node "$harness/match.mjs" --a-cmd "$out/ixo --style $style" --a-proto uci --a-name "level$low" \
      --a-opt OwnBook=false --a-opt "Skill Level=$low" "${b[@]}" \
      --games "$chunk" --opening-offset $((r * chunk / 2)) --tc "$tc" --concurrency 1 --quiet \
      --out "$dir" > "$dir/result.txt" 2>&1 || true
    echo "$match round $r: $(grep -E ' W/D/L: ' "$dir/result.txt" | grep -v 'as white' | head -1)"
  done
done
