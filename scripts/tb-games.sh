#!/usr/bin/env bash
# Plays IXO (modern, with the tables) against a peer (with the tables too)
# from every position of an EPD file of won or drawn 3- and 4-men endings
# (scripts/tb-positions.py), each with both colours, no adjudication; then
# tells how IXO did: on the side to move of each won position, on
# either side of each drawn one:
#
#   scripts/tb-games.sh won ../tb/won.epd ../tb/won      # every one won?
#   scripts/tb-games.sh drawn ../tb/drawn.epd ../tb/drawn  # none lost?
#
# Environment: IXO (default build/ixo), PEER (default /usr/games/stockfish),
# TABLES (default ../shared/syzygy), TC (default 10+0.1), CONCURRENCY (2).
# The games go to OUT.pgn, the summary to OUT.json; a run stopped half-way
# starts again from nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
verdict=$1 openings=$2 out=$3
case $verdict in won | drawn) ;; *) echo "tb-games.sh: the verdict is won or drawn" >&2; exit 2 ;; esac
ixo=${IXO:-build/ixo}
peer=${PEER:-/usr/games/stockfish}
tables=$(realpath "${TABLES:-../shared/syzygy}")
rounds=$(grep -c . "$openings")
rm -f "$out.pgn"
../shared/tools/fastchess/fastchess \
  -engine cmd="$ixo" name=ixo option.Style=modern option.OwnBook=false option.SyzygyPath="$tables" \
  -engine cmd="$peer" name=peer option.SyzygyPath="$tables" \
  -each tc="${TC:-10+0.1}" proto=uci option.Hash=16 option.Threads=1 \
  -openings file="$openings" format=epd order=sequential \
  -games 2 -repeat -rounds "$rounds" -concurrency "${CONCURRENCY:-2}" \
  -pgnout file="$out.pgn" -config outname="$out.config.json" >"$out.log" 2>&1
python3 - "$verdict" "$out.pgn" "$out.json" <<'EOF'
import json, re, sys
verdict, pgn, out = sys.argv[1:]
games = open(pgn).read().split("[Event ")[1:]
record = {"verdict": verdict, "games": 0, "ixo_games": 0, "as_expected": 0, "failures": [], "terminations": {}}
for g in games:
    tags = dict(re.findall(r'\[(\w+) "([^"]*)"\]', g))
    record["games"] += 1
    term = tags.get("Termination", "")
    record["terminations"][term] = record["terminations"].get(term, 0) + 1
    to_move = "White" if tags["FEN"].split()[1] == "w" else "Black"
    # A won position tests the side to move; a drawn one both sides.
    side = to_move if verdict == "won" else ("White" if tags["White"] == "ixo" else "Black")
    if tags[side] != "ixo":
        continue
    record["ixo_games"] += 1
    result = tags["Result"]
    won = result == ("1-0" if side == "White" else "0-1")
    lost = result == ("0-1" if side == "White" else "1-0")
    if (verdict == "won" and won) or (verdict == "drawn" and not lost):
        record["as_expected"] += 1
    else:
        record["failures"].append({"fen": tags["FEN"], "result": result, "termination": term})
json.dump(record, open(out, "w"), indent=1)
print(json.dumps(record, indent=1))
EOF
