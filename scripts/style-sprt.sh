#!/usr/bin/env bash
# SPRT of a modern-style technique: the modern style with one set of style
# values (A, the candidate) against another (B, the base), one game at a
# time, with the match harness copied beside the checkout as ../harness.
# Each set is "label value ..." laid over the modern preset ("" is the
# preset itself).
# Usage: scripts/style-sprt.sh NAME "A values" "B values" [harness args]
# e.g.   scripts/style-sprt.sh lmr "" "lateMoveReductionMoves 0"
# The engine is copied first (IXO=FILE, default build/ixo), so rebuilding
# does not disturb a running test. Defaults: 5+0.05, --sprt 0,10, 800
# games; later arguments win (e.g. --tc 3+0.03). Progress:
# the harness's games.pgn in ../harness/out/sprt-NAME/match.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 3 ] || { echo "usage: scripts/style-sprt.sh NAME \"A values\" \"B values\" [harness args]" >&2; exit 2; }
name=$1 candidate=$2 base=$3; shift 3
# A label the engine does not know would be passed over in silence, and
# the test would measure nothing: refuse it.
for values in "$candidate" "$base"; do
  read -ra words <<< "$values"
  for ((i = 0; i < ${#words[@]}; i += 2)); do
    if ! grep -q "{\"${words[i]}\"," src/search/style.h src/eval/personality.h; then
      echo "style-sprt.sh: unknown style label ${words[i]} (see the labels in docs/modern.md)" >&2
      exit 2
    fi
    if [ $((i + 1)) -ge ${#words[@]} ]; then
      echo "style-sprt.sh: label ${words[i]} has no value" >&2
      exit 2
    fi
  done
done
harness=${HARNESS:-../harness}
if [ ! -f "$harness/match.mjs" ] || [ ! -d "$harness/node_modules" ]; then
  echo "style-sprt.sh: no match harness in $harness (copy ../shared/harness there and run npm ci, or set HARNESS)" >&2
  exit 1
fi
out=$(cd "$harness" && pwd)/out/sprt-$name
mkdir -p "$out"
cp "${IXO:-build/ixo}" "$out/ixo"
for side in a b; do
  values=$candidate
  [ "$side" = b ] && values=$base
  { cat default.ini; printf '%s\n' "$values" | xargs -n2 echo; } > "$out/$side.ini"
done
node "$harness/match.mjs" \
  --a-cmd "$out/ixo --style modern xboard $out/a.ini" --a-proto xboard --a-name "$name" --a-init nobook \
  --b-cmd "$out/ixo --style modern xboard $out/b.ini" --b-proto xboard --b-name base --b-init nobook \
  --tc 5+0.05 --resign 3:700 --draw 40:8:10 --games 800 --sprt 0,10 --concurrency 1 \
  --quiet --out "$out/match" "$@" > "$out/result.txt" 2>&1 || true
grep -E 'W/D/L|Elo|LLR|SPRT' "$out/result.txt" | grep -v 'as white'
