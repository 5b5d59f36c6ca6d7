#!/usr/bin/env bash
# The engine's speed in one run: the bench's node rate (median of 5 runs)
# with its node count, perft leaf rates on three standard positions and,
# when Stockfish is installed, its perft on the same positions for scale.
# With --peers, also the node-rate table of the match harness (../harness
# beside the checkout) for IXO and the peers, taken in turn ROUNDS times
# (default 1) with the median of each: a few minutes a round. IXO is timed
# three ways: classic, modern with its network, and modern with the
# hand-written evaluation. The machine's speed drifts, so only engines timed
# in the same rounds compare. HARNESS names the harness's folder (with its
# node_modules) when it is not ../harness.
#
#   bench/speed.sh [--engine FILE] [--peers] [--st SECONDS] [--rounds ROUNDS]
#
# FILE defaults to build/ixo (built when missing), the engine ./run.sh
# starts. Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
engine=
peers=0
st=5
rounds=1
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine=$2; shift 2 ;;
    --peers) peers=1; shift ;;
    --st) st=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: bench/speed.sh [--engine FILE] [--peers] [--st SECONDS] [--rounds ROUNDS]" >&2; exit 2 ;;
  esac
done
. "$root/bench/lib.sh"
engine=$(engine_file "$root" "$engine")
cp "$root/default.ini" "$scratch/"
cd "$scratch"

# Leaves (or nodes) per second from a count and milliseconds.
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.0f", (ms > 0 ? n * 1000 / ms : 0) }'; }
now_ms() { date +%s%3N; }

echo "engine: $engine"

# Step 1: the bench of each style. Its node count is the search's signature.
bench_rate() {
  local rates=() counts=() nodes nps same mid low high
  for _ in 1 2 3 4 5; do
    read -r nodes _ nps _ < <("$engine" "$@" bench | tail -n 1)
    counts+=("$nodes")
    rates+=("$nps")
  done
  same=$(printf '%s\n' "${counts[@]}" | sort -u | wc -l)
  mid=$(printf '%s\n' "${rates[@]}" | median)
  low=$(printf '%s\n' "${rates[@]}" | sort -n | head -n 1)
  high=$(printf '%s\n' "${rates[@]}" | sort -n | tail -n 1)
  printf 'bench%s: %s nodes, %s nps (median of 5; %s to %s)\n' "${1:+ $*}" "${counts[0]}" "$mid" "$low" "$high"
  [ "$same" -eq 1 ] || echo "bench: the node count changed between runs: ${counts[*]}"
}
bench_rate
bench_rate --style modern

# Step 2: perft through the engine's own command, and Stockfish's.
positions=(
  "startpos|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -|6|119060324"
  "kiwipete|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -|5|193690690"
  "position 6|r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -|5|164075551"
)
stockfish=$(command -v stockfish || true)
[ -n "$stockfish" ] || [ ! -x /usr/games/stockfish ] || stockfish=/usr/games/stockfish
startup=0
if [ -n "$stockfish" ]; then
  # Its start-up (the network is loaded then) is taken off its perft times.
  begin=$(now_ms)
  printf 'uci\nquit\n' | "$stockfish" >/dev/null
  startup=$(($(now_ms) - begin))
  printf '\n%-11s %5s %11s %12s %12s %7s\n' position depth leaves "IXO leaf/s" "SF leaf/s" IXO/SF
else
  printf '\n%-11s %5s %11s %12s\n' position depth leaves "IXO leaf/s"
fi
for entry in "${positions[@]}"; do
  IFS='|' read -r name fen depth want <<<"$entry"
  read -r got ms _ < <(printf 'setboard %s\nperft %s\nquit\n' "$fen" "$depth" | "$engine" xboard | tail -n 1)
  ours=$(rate "$got" "$ms")
  verdict=
  [ "$got" = "$want" ] || verdict="  WRONG (want $want)"
  if [ -n "$stockfish" ]; then
    begin=$(now_ms)
    theirs_count=$(printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" | "$stockfish" |
      awk '/^Nodes searched:/ { print $3 }')
    theirs_ms=$(($(now_ms) - begin - startup))
    theirs=$(rate "$theirs_count" "$theirs_ms")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    [ "$theirs_count" = "$want" ] || verdict="$verdict  (Stockfish counted $theirs_count)"
    printf '%-11s %5s %11s %12s %12s %7s%s\n' "$name" "$depth" "$got" "$ours" "$theirs" "$ratio" "$verdict"
  else
    printf '%-11s %5s %11s %12s%s\n' "$name" "$depth" "$got" "$ours" "$verdict"
  fi
done
[ -n "$stockfish" ] || echo "(no stockfish installed: no comparison)"

# Step 3, on request: the harness's node rates, IXO first, then the peers.
if [ "$peers" -eq 1 ]; then
  nps=${HARNESS:-$root/../harness}/nps.mjs
  if [ ! -f "$nps" ]; then
    echo "--peers: no $nps beside the checkout" >&2
    exit 1
  fi
  # IXO joins the peers' list, with the peers' 16 MB of table (its own
  # default is larger, which costs it cache misses they don't pay).
  list=$scratch/engines.json
  { cat "$root/default.ini"; echo "evaluationNetwork 0"; } > "$scratch/hce.ini"
  node -e '
    const [file, out, cmd, hce] = process.argv.slice(1);
    const cfg = JSON.parse(require("fs").readFileSync(file, "utf8"));
    const peers = Object.keys(cfg).filter((n) => !n.startsWith("_") && !cfg[n].disabled && !cfg[n].adapter);
    const all = {
      "ixo": { cmd: `${cmd} xboard`, protocol: "xboard", memory: 16 },
      "ixo-modern": { cmd: `${cmd} --style modern xboard`, protocol: "xboard", memory: 16 },
      "ixo-modern-hce": { cmd: `${cmd} --style modern xboard ${hce}`, protocol: "xboard", memory: 16 },
    };
    for (const n of peers) all[n] = cfg[n];
    require("fs").writeFileSync(out, JSON.stringify(all));
    console.log(Object.keys(all).join(","));' "$(dirname "$nps")/engines.json" "$list" "$engine" "$scratch/hce.ini" >"$scratch/names"
  echo
  node "$nps" --engines "$list" --engines-list "$(cat "$scratch/names")" --st "$st" --repeat "$rounds"
fi
