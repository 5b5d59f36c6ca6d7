#!/usr/bin/env bash
# A Chess960 match of IXO (modern) against a peer that speaks UCI_Chess960,
# under fastchess, from start positions of the shared suite picked at
# random, each with both colours:
#
#   scripts/chess960-match.sh OUT [PEER]    # PEER: /usr/games/glaurung
#
# Environment: IXO (build/ixo), GAMES (100), TC (5+0.05), CONCURRENCY (2),
# SEED (29). Writes OUT.pgn, OUT.log and OUT.json: the score and every
# way a game ended, so that an illegal move, a time forfeit or a crash
# shows. A stopped run starts again from nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
peer=${2:-/usr/games/glaurung}
ixo=${IXO:-build/ixo}
games=${GAMES:-100}
starts=$(mktemp)
trap 'rm -f "$starts"' EXIT
# The suite's counts are no part of an opening.
cut -d' ' -f1-4 ../shared/suites/perft_960_starts.epd | shuf --random-source=<(yes "${SEED:-29}") >"$starts"
rm -f "$out.pgn"
../shared/tools/fastchess/fastchess -variant fischerandom \
  -engine cmd="$ixo" name=ixo option.Style=modern option.OwnBook=false \
  -engine cmd="$peer" name="$(basename "$peer")" \
  -each tc="${TC:-5+0.05}" proto=uci option.Hash=16 option.Threads=1 \
  -openings file="$starts" format=epd order=sequential \
  -games 2 -repeat -rounds $((games / 2)) -concurrency "${CONCURRENCY:-2}" \
  -pgnout file="$out.pgn" -config outname="$out.config.json" >"$out.log" 2>&1
python3 - "$out.pgn" "$out.json" "$(basename "$peer")" <<'EOF'
import json, re, sys
pgn, out, peer = sys.argv[1:]
record = {"variant": "fischerandom", "peer": peer, "games": 0, "ixo": {"w": 0, "d": 0, "l": 0}, "terminations": {}}
for g in open(pgn).read().split("[Event ")[1:]:
    tags = dict(re.findall(r'\[(\w+) "([^"]*)"\]', g))
    record["games"] += 1
    term = tags.get("Termination", "") or "normal"
    record["terminations"][term] = record["terminations"].get(term, 0) + 1
    white = tags["White"] == "ixo"
    r = tags["Result"]
    key = "d" if r == "1/2-1/2" else ("w" if (r == "1-0") == white else "l")
    record["ixo"][key] += 1
json.dump(record, open(out, "w"), indent=1)
print(json.dumps(record, indent=1))
EOF
