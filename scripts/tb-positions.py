#!/usr/bin/env python3
"""Draws random 3- and 4-men positions of the endings the tablebase games
play (KQvK, KRvK, KPvK, KQvKR, KRvKP, KBNvK, KPvKP) and keeps those whose
verdict for the side to move, as a reference engine reading the tables
reports it at depth 1, is the one asked for: won or drawn.

    scripts/tb-positions.py won 50 > won.epd
    scripts/tb-positions.py drawn 50 > drawn.epd

The reference is the first UCI engine given by --engine (default
stockfish), with its SyzygyPath set to --tables.
"""
import argparse
import random
import subprocess

ENDINGS = ["KQvK", "KRvK", "KPvK", "KQvKR", "KRvKP", "KBNvK", "KPvKP"]


def attacks(board, sq, piece):
    """Squares a piece on sq attacks on this board (dict square -> letter)."""
    f, r = sq % 8, sq // 8
    out = set()
    kind = piece.upper()
    if kind == "K":
        steps = [(a, b) for a in (-1, 0, 1) for b in (-1, 0, 1) if a or b]
        for a, b in steps:
            if 0 <= f + a < 8 and 0 <= r + b < 8:
                out.add((r + b) * 8 + f + a)
    elif kind == "N":
        for a, b in [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]:
            if 0 <= f + a < 8 and 0 <= r + b < 8:
                out.add((r + b) * 8 + f + a)
    elif kind == "P":
        d = 1 if piece.isupper() else -1
        for a in (-1, 1):
            if 0 <= f + a < 8 and 0 <= r + d < 8:
                out.add((r + d) * 8 + f + a)
    else:
        dirs = []
        if kind in "RQ":
            dirs += [(1, 0), (-1, 0), (0, 1), (0, -1)]
        if kind in "BQ":
            dirs += [(1, 1), (1, -1), (-1, 1), (-1, -1)]
        for a, b in dirs:
            x, y = f + a, r + b
            while 0 <= x < 8 and 0 <= y < 8:
                out.add(y * 8 + x)
                if y * 8 + x in board:
                    break
                x, y = x + a, y + b
    return out


def random_position(ending, rng):
    white, black = ending.split("v")
    for _ in range(1000):
        board = {}
        ok = True
        for letters, upper in ((white, True), (black, False)):
            for ch in letters:
                piece = ch if upper else ch.lower()
                squares = [s for s in range(64) if s not in board and not (ch == "P" and s // 8 in (0, 7))]
                board[rng.choice(squares)] = piece
        side = rng.choice("wb")
        kings = {p: s for s, p in board.items() if p in "Kk"}
        if max(abs(kings["K"] % 8 - kings["k"] % 8), abs(kings["K"] // 8 - kings["k"] // 8)) <= 1:
            ok = False
        # The side not to move may not stand in check.
        victim = kings["k"] if side == "w" else kings["K"]
        for s, p in board.items():
            if (p.isupper() if side == "w" else p.islower()) and victim in attacks(board, s, p):
                ok = False
        if ok:
            return board, side
    raise RuntimeError("no position")


def fen_of(board, side):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            p = board.get(r * 8 + f)
            if p is None:
                empty += 1
            else:
                row += (str(empty) if empty else "") + p
                empty = 0
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + f" {side} - -"


class Reference:
    def __init__(self, cmd, tables):
        self.p = subprocess.Popen(cmd.split(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.send(f"uci\nsetoption name SyzygyPath value {tables}\nisready")
        self.wait("readyok")

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def wait(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("reference engine ended")
            lines.append(line.strip())
            if line.startswith(word):
                return lines

    def score(self, fen):
        self.send(f"position fen {fen} 0 1\ngo depth 1")
        score = None
        for line in self.wait("bestmove"):
            w = line.split()
            if "score" in w:
                i = w.index("score")
                score = (w[i + 1], int(w[i + 2]))
        return score


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("verdict", choices=["won", "drawn"])
    ap.add_argument("count", type=int)
    ap.add_argument("--engine", default="/usr/games/stockfish")
    ap.add_argument("--tables", default="../shared/syzygy")
    ap.add_argument("--seed", type=int, default=29)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    ref = Reference(args.engine, args.tables)
    kept = 0
    while kept < args.count:
        ending = ENDINGS[kept % len(ENDINGS)]
        board, side = random_position(ending, rng)
        fen = fen_of(board, side)
        kind, value = ref.score(fen)
        won = (kind == "cp" and value > 5000) or (kind == "mate" and value > 0)
        drawn = kind == "cp" and value == 0
        # Drawn positions worth playing: there is material left to lose.
        if (args.verdict == "won" and won) or (args.verdict == "drawn" and drawn):
            print(f"{fen} c0 \"{ending} {args.verdict}\";", flush=True)
            kept += 1


if __name__ == "__main__":
    main()
