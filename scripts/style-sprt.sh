#!/usr/bin/env bash
# SPRT of one modern-style technique: the modern style against the modern
# style with the named style values changed (usually the technique's switch
# set to 0), one game at a time, with the match harness copied beside the
# checkout as ../harness.
# Usage: scripts/style-sprt.sh NAME "label value [label value ...]" [harness args]
# e.g.   scripts/style-sprt.sh lmr "lateMoveReductionMoves 0" --opening-offset 35
# The engine is copied first (IXO=FILE, default build/ixo), so rebuilding
# does not disturb a running test. Defaults: 5+0.05, --sprt 0,10, 800 games;
# later arguments win (e.g. --tc 3+0.03).
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1 values=$2; shift 2
harness=../harness
out=$(cd "$harness" && pwd)/out/sprt-$name
mkdir -p "$out"
cp "${IXO:-build/ixo}" "$out/ixo"
{ cat default.ini; printf '%s\n' "$values" | xargs -n2 echo; } > "$out/without.ini"
node "$harness/match.mjs" \
  --a-cmd "$out/ixo --style modern xboard" --a-proto xboard --a-name modern --a-init nobook \
  --b-cmd "$out/ixo --style modern xboard $out/without.ini" --b-proto xboard \
  --b-name "no-$name" --b-init nobook \
  --tc 5+0.05 --resign 3:700 --draw 40:8:10 --games 800 --sprt 0,10 --concurrency 1 \
  --quiet --out "$out/match" "$@" > "$out/result.txt" 2>&1 || true
grep -E 'W/D/L|Elo|LLR|SPRT' "$out/result.txt" | grep -v 'as white'
