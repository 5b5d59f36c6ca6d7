#!/usr/bin/env bash
# Plays the modern style against an opponent (Ethereal 12 by default, or IXO
# itself) in won endings and from the start of the repetition game, under
# fastchess at 10+0.1, 16 MB, one thread, no adjudication, and counts the
# games where IXO announced a mate and the game was nonetheless drawn.
#
#   scripts/won-endings.sh LABEL GAMES OUTDIR [ENGINE]
#
# LABEL (anything else is refused):
#   start           the repetition game's start, IXO White and Black in turn (two games at a time)
#   lopsided-white  king and queen against king (and pawn), IXO White with the queen
#   lopsided-black  the same with colours reversed, IXO Black with the queen
#   self-white      IXO against IXO from the lopsided-white positions
# Each of the lopsided labels plays one game at a time; run two side by side.
# ENGINE is the binary under test (default build/ixo; it is copied, so a
# rebuild meanwhile changes nothing). Resumable: a finished OUTDIR/games.pgn
# is kept and only the rest is played (pass the same GAMES).
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 3 ] || { sed -n 7,17p "$0" >&2; exit 2; }
label=$1 games=$2 out=$3 engine=${4:-build/ixo}
fc=$(cd ../shared/tools/fastchess && pwd)/fastchess
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -x "$out/ixo" ] || cp "$engine" "$out/ixo"
ixo=(-engine "cmd=$out/ixo" name=IXO option.Style=modern option.OwnBook=false)
eth=(-engine cmd=/usr/games/ethereal-chess name=Ethereal)
case $label in
  start)
    echo 'rnbqkbnr/2pppp1p/1p4p1/p7/P1P5/4P3/1P1PQPPP/RNB1KBNR w KQkq - 0 1' >"$out/openings.epd"
    first=("${ixo[@]}") second=("${eth[@]}") sched=(-games 2 -repeat) conc=2 ;;
  lopsided-white|self-white)
    python3 scripts/lopsided-positions.py --colour white --count 200 --seed 31 >"$out/openings.epd"
    first=("${ixo[@]}") second=("${eth[@]}") sched=(-games 1 -noswap) conc=1
    [ "$label" = self-white ] && second=(-engine "cmd=$out/ixo" name=IXO-defender option.Style=modern option.OwnBook=false) ;;
  lopsided-black)
    python3 scripts/lopsided-positions.py --colour black --count 200 --seed 31 >"$out/openings.epd"
    first=("${eth[@]}") second=("${ixo[@]}") sched=(-games 1 -noswap) conc=1 ;;
  *) echo "unknown label: $label" >&2; exit 2 ;;
esac
done_games=$(grep -c '^\[Result ' "$out/games.pgn" 2>/dev/null || true)
left=$(( games - ${done_games:-0} ))
[ "$left" -gt 0 ] || { echo "$out: $games games already played"; exit 0; }
rounds=$left; [ "$label" = start ] && rounds=$(( (left + 1) / 2 ))
# Openings are taken in order, so a resumed run starts where the last stopped.
start_at=$(( ${done_games:-0} + 1 )); [ "$label" = start ] && start_at=1
cd "$out"   # fastchess leaves its config.json in the working folder
"$fc" "${first[@]}" "${second[@]}" \
  -each tc=10+0.1 proto=uci option.Hash=16 option.Threads=1 \
  -openings file="$out/openings.epd" format=epd order=sequential start="$start_at" \
  "${sched[@]}" -rounds "$rounds" -concurrency "$conc" \
  -pgnout file="$out/games.pgn" notation=san append=true \
  -recover >>"$out/fastchess.log" 2>&1
