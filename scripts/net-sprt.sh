#!/usr/bin/env bash
# Matches of the network evaluation with fastchess on the 5,000 balanced
# openings, each opening with both colours, and a record of each in
# bench/sprt-records.jsonl (one JSON object a line: label, commit, command,
# time control, openings, W/D/L, pentanomial counts, Elo and its 95 %
# error, LLR and the outcome).
#
# Usage: scripts/net-sprt.sh LABEL [NET_B]
#        scripts/net-sprt.sh style NAME "A values" "B values"
#        scripts/net-sprt.sh resume OUT
#   nnue-vs-hce     modern with the built-in network against modern with
#                   the hand-written evaluation; SPRT [0, 10], 10+0.1
#   nnue-vs-hce-400 the same as a fixed match of 400 games
#   nnue-vs-net     the built-in network against the network file NET_B,
#                   both modern; SPRT [0, 10], 10+0.1
#   nnue-vs-build   the built-in network against the one built into the
#                   engine file NET_B (a build of another width, which
#                   cannot read this build's files), both modern; SPRT
#                   [0, 10], 10+0.1
#   style           one change of the modern preset tested alone: modern
#                   with the style values A ("label value ...", laid over
#                   the preset; "" is the preset) against modern with B;
#                   SPRT [0, 10], 5+0.05; recorded as style-NAME with both
#                   sets of values
#   vs-ethereal, vs-toga, vs-glaurung
#                   modern with the built-in network against the peer
#                   (one thread, 16 MB, its own book off), 200 games
#   resume OUT      goes on with the test of the folder OUT that was
#                   stopped before it settled, with the engines copied
#                   there, from the state fastchess keeps in OUT/config.json
#                   (saved every 20 games and when stopped); its record
#                   counts the games of every run of the test
# Unknown labels are refused, and so are style labels the engine does not
# know. Environment: IXO (the engine, default build/ixo; copied first, so a
# rebuild does not disturb the run), GAMES (the most games, 2000; style
# 4000; peers 200), CONCURRENCY (6), TC (10+0.1; style 5+0.05), NOTE (a remark for
# the record), OUT (the folder of the run, default ../sprt/LABEL-DATE; the
# PGN and fastchess's log go there). Style tests adjudicate: a draw after
# move 40 when both scores stay within 10 cp for 8 moves, a resignation
# after 3 moves at 700 cp or more against.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian puts the peers in /usr/games.
PATH=$PATH:/usr/games
# Appends the test's record to the records, from the last result block of
# fastchess's log (which counts every run of a resumed test).
write_record() {
  python3 - "$out/fastchess.log" "$label" "$commit" "$tc" "$openings" "$net" "$netBName" "$command" \
    "$valuesA" "$valuesB" "$note" "$benchA" "$benchB" "$sprtCount" "${resumed[*]}" >> bench/sprt-records.jsonl <<'PY'
import json, re, sys, datetime
log, label, commit, tc, openings, net, netB, command, valuesA, valuesB, note, benchA, benchB, sprt, resumed = sys.argv[1:16]
text = open(log).read()
block = text[text.rfind("Results of"):]
def find(pattern, cast=float):
    m = re.search(pattern, block)
    return [cast(g) for g in m.groups()] if m else None
elo = find(r"Elo: ([-\d.]+) \+/- ([\d.]+|inf|nan)", str)
wdl = find(r"Wins: (\d+), Losses: (\d+), Draws: (\d+)", int)
penta = find(r"Ptnml\(0-2\): \[(\d+), (\d+), (\d+), (\d+), (\d+)\]", int)
llr = find(r"LLR: ([-\d.]+)")
import math, os
def moments(penta):
    """Pairs, mean score and variance of a pair's score."""
    n = sum(penta); xs = [0, 0.25, 0.5, 0.75, 1]
    mu = sum(x * c for x, c in zip(xs, penta)) / n
    return n, mu, sum(c * (x - mu) ** 2 for x, c in zip(xs, penta)) / n
# fastchess's saved state counts every game of every run; its log prints
# results only now and then, so a stopped run's last block may lag.
state = os.path.join(os.path.dirname(log), "config.json")
stats = list(json.load(open(state)).get("stats", {}).values()) if os.path.exists(state) else []
if stats:
    st = stats[0]
    counts = [st["wins"], st["losses"], st["draws"]]
    pairs = [st["penta_LL"], st["penta_LD"], st["penta_WL"] + st["penta_DD"], st["penta_WD"], st["penta_WW"]]
    if counts != wdl or pairs != penta:
        wdl, penta, elo, llr = counts, pairs, None, None
        if sum(penta):
            n, mu, var = moments(penta)
            se = math.sqrt(var / n)
            to_elo = lambda m: -400 * math.log10(1 / min(max(m, 1e-6), 1 - 1e-6) - 1)
            elo = [str(round(to_elo(mu), 2)), str(round((to_elo(mu + 1.96 * se) - to_elo(mu - 1.96 * se)) / 2, 2))]
# A fixed-length match prints no LLR: it is computed here from the
# pentanomial counts for [0, 10] normalized Elo, as the normalized model
# does (Gaussian approximation; the nElo it implies matches fastchess's).
# Peer matches are measurements, not tests: no LLR.
if not llr and penta and sum(penta) > 0 and not label.startswith("vs-"):
    n, mu, var = moments(penta)
    if var > 0:
        t = (mu - 0.5) / math.sqrt(var)
        t1 = 10 / (800 / math.log(10) / math.sqrt(2))
        llr = [round(n * t1 * (2 * t - t1) / 2, 3)]
outcome = "H1 accepted" if "H1 was accepted" in text else "H0 accepted" if "H0 was accepted" in text else \
    "not settled (stopped): carried on" if sprt != "0" else "ended"
record = {
    "label": label, "date": datetime.datetime.utcnow().strftime("%Y-%m-%dT%H:%MZ"), "commit": commit,
    "network": net, "networkB": netB or None, "tc": tc, "openings": openings.split("/")[-1],
    "wins": wdl[0] if wdl else None, "losses": wdl[1] if wdl else None, "draws": wdl[2] if wdl else None,
    "pentanomial": penta, "elo": float(elo[0]) if elo else None,
    "elo95": None if not elo or elo[1] in ("inf", "nan") else float(elo[1]),
    "llr": llr[0] if llr else None, "outcome": outcome,
    "forfeits": len(re.findall(r"loses on time|timeout", text)),
    "illegal": len(re.findall(r"illegal move", text, re.I)), "command": command,
}
if label.startswith("style-"):
    record["candidate"] = valuesA
    record["base"] = valuesB
    record["bench"] = {"candidate": int(benchA or 0), "base": int(benchB or 0)}
if note:
    record["note"] = note
if resumed:
    record["resumedWith"] = resumed
print(json.dumps(record))
PY
  tail -1 bench/sprt-records.jsonl
}
fastchess=../shared/tools/fastchess/fastchess
label=${1:-}
netB=${2:-}
if [ "$label" = resume ]; then
  out=${2:-}
  [ -f "$out/run.json" ] && [ -f "$out/config.json" ] ||
    { echo "resume needs the folder of a test with its run.json and config.json" >&2; exit 2; }
  out=$(cd "$out" && pwd)
  # The settings of the test as it was started.
  eval "$(python3 - "$out/run.json" <<'PY'
import json, shlex, sys
for key, value in json.load(open(sys.argv[1])).items():
    if key.isidentifier():
        print(f"{key}={shlex.quote(str(value))}")
PY
)"
  resumed=("$fastchess" -config "file=$out/config.json" "outname=$out/config.json")
  echo "resuming $label in $out" >&2
  "${resumed[@]}" >> "$out/fastchess.log" 2>&1 || true
  write_record
  exit 0
fi
openings=../shared/harness/openings-8ply.epd
tc=${TC:-10+0.1}
games=${GAMES:-2000}
sprt=(-sprt elo0=0 elo1=10 alpha=0.05 beta=0.05 model=normalized)
adjudicate=()
valuesA= valuesB=
case "$label" in
  nnue-vs-hce) ;;
  nnue-vs-hce-400) games=400 sprt=() ;;
  nnue-vs-net)
    [ -f "$netB" ] || { echo "nnue-vs-net needs the other network's file" >&2; exit 2; } ;;
  nnue-vs-build)
    [ -x "$netB" ] || { echo "nnue-vs-build needs the other engine's file" >&2; exit 2; } ;;
  style)
    [ $# -eq 4 ] && [[ $2 =~ ^[A-Za-z0-9_.-]+$ ]] ||
      { echo "usage: scripts/net-sprt.sh style NAME \"A values\" \"B values\"" >&2; exit 2; }
    label=style-$2 netB= valuesA=$3 valuesB=$4
    tc=${TC:-5+0.05}
    games=${GAMES:-4000}
    adjudicate=(-draw movenumber=40 movecount=8 score=10 -resign movecount=3 score=700)
    # A label the engine does not know would be refused by it in silence,
    # and the test would measure nothing.
    for values in "$valuesA" "$valuesB"; do
      read -ra words <<< "$values"
      for ((i = 0; i < ${#words[@]}; i += 2)); do
        grep -q "{\"${words[i]}\"," src/search/style.h src/eval/personality.h ||
          { echo "unknown style label ${words[i]} (see the labels in docs/modern.md)" >&2; exit 2; }
        [[ ${words[i + 1]:-} =~ ^[0-9]+$ ]] ||
          { echo "style label ${words[i]} needs a whole number" >&2; exit 2; }
      done
    done
    [ "$valuesA" != "$valuesB" ] || { echo "the two sets of style values are the same" >&2; exit 2; } ;;
  vs-ethereal|vs-toga|vs-glaurung) games=${GAMES:-200} sprt=() ;;
  *) echo "unknown label '$label': nnue-vs-hce, nnue-vs-hce-400, nnue-vs-net, nnue-vs-build, style, vs-ethereal, vs-toga, vs-glaurung or resume" >&2; exit 2 ;;
esac
commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- src CMakeLists.txt nets || commit=$commit+
out=${OUT:-../sprt/$label-$(date -u +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cp "${IXO:-build/ixo}" "$out/ixo"
cp default.ini "$out/"
declare -A benches=([a]= [b]=)
a=(-engine "cmd=$out/ixo" name=nnue option.Style=modern "option.Use NNUE=true" option.OwnBook=false)
# Style values reach the engine in a personality file after Style (which
# resets them to the preset): fastchess sends no option the engine does not
# list. Each side's bench says the values took hold.
if [[ $label == style-* ]]; then
  for side in a b; do
    values=$valuesA
    [ $side = b ] && values=$valuesB
    { cat default.ini; printf '%s\n' "$values" | xargs -r -n2 echo; } > "$out/$side.ini"
    benches[$side]=$(cd "$out" && printf 'bench\nquit\n' | ./ixo --style modern xboard $side.ini 2>/dev/null |
      sed -n 's/^Total nodes: //p')
  done
  echo "bench: candidate ${benches[a]}, base ${benches[b]} nodes"
  [ "${benches[a]}" != "${benches[b]}" ] || echo "warning: both sides search the bench alike" >&2
  a=(-engine "cmd=$out/ixo" name=candidate option.Style=modern "option.Personality=$out/a.ini" option.OwnBook=false)
  b=(-engine "cmd=$out/ixo" name=base option.Style=modern "option.Personality=$out/b.ini" option.OwnBook=false)
elif [ "$label" = nnue-vs-build ]; then
  cp "$netB" "$out/ixo-b"
  b=(-engine "cmd=$out/ixo-b" name=build-b option.Style=modern "option.Use NNUE=true" option.OwnBook=false)
elif [ "$label" = nnue-vs-net ]; then
  cp "$netB" "$out/b.nnue"
  b=(-engine "cmd=$out/ixo" name=net-b option.Style=modern "option.Use NNUE=true" "option.EvalFile=$out/b.nnue" option.OwnBook=false)
else
  case "$label" in
    # The peers' option names differ; Ethereal has no book option.
    vs-ethereal) b=(-engine "cmd=$(command -v ethereal-chess)" name=ethereal12 option.Threads=1) ;;
    vs-toga) b=(-engine "cmd=$(command -v toga2)" name=toga2 "option.Number of Threads=1" option.OwnBook=false) ;;
    vs-glaurung) b=(-engine "cmd=$(command -v glaurung)" name=glaurung option.Threads=1 option.OwnBook=false) ;;
    *) b=(-engine "cmd=$out/ixo" name=hce option.Style=modern "option.Use NNUE=false" option.OwnBook=false) ;;
  esac
fi
command=("$fastchess" "${a[@]}" "${b[@]}"
  -each "tc=$tc" proto=uci option.Hash=16 "dir=$out"
  -openings "file=$openings" format=epd order=random -games 2 -rounds $((games / 2)) -repeat
  -concurrency "${CONCURRENCY:-6}" "${sprt[@]}" "${adjudicate[@]}" -report penta=true -pgnout "file=$out/games.pgn" -recover
  -config "outname=$out/config.json")
# The name of the network an engine file has built in.
network_name() { "$1" bench 1 2>/dev/null | sed -n 's/^Network: \([^ ]*\).*/\1/p' | head -1; }
net=$(network_name "$out/ixo")
netBName=$(basename "$netB")
[ "$label" != nnue-vs-build ] || netBName=$(network_name "$out/ixo-b")
note=${NOTE:-} benchA=${benches[a]} benchB=${benches[b]} sprtCount=${#sprt[@]} resumed=()
# What a resumed run needs to write the same record.
python3 - "$out/run.json" "$label" "$commit" "$tc" "$openings" "$net" "$netBName" "${command[*]}" \
  "$valuesA" "$valuesB" "$note" "$benchA" "$benchB" "$sprtCount" <<'PY'
import json, sys
keys = ("label", "commit", "tc", "openings", "net", "netBName", "command", "valuesA", "valuesB", "note",
        "benchA", "benchB", "sprtCount")
json.dump(dict(zip(keys, sys.argv[2:])), open(sys.argv[1], "w"), indent=1)
PY
"${command[@]}" > "$out/fastchess.log" 2>&1 || true
command=${command[*]}
write_record
