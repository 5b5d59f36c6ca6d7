#!/usr/bin/env python3
"""Writes an EPD of lopsided endings: king and queen against a lone king, or
against king and pawn, the queen's side to move and the other king not in
check. --colour white|black picks the queen's side. Seeded, so a record can
name its file by its arguments."""
import argparse
import random

def sq(f, r):
    return r * 8 + f

def attacks_queen(q, target, blockers):
    qf, qr = q % 8, q // 8
    tf, tr = target % 8, target // 8
    df, dr = tf - qf, tr - qr
    if not (df == 0 or dr == 0 or abs(df) == abs(dr)):
        return False
    sf = (df > 0) - (df < 0)
    sr = (dr > 0) - (dr < 0)
    f, r = qf + sf, qr + sr
    while (f, r) != (tf, tr):
        if sq(f, r) in blockers:
            return False
        f, r = f + sf, r + sr
    return True

def adjacent(a, b):
    return max(abs(a % 8 - b % 8), abs(a // 8 - b // 8)) <= 1

def pawn_attacks(p, target, pawn_white):
    d = 1 if pawn_white else -1
    return target // 8 == p // 8 + d and abs(target % 8 - p % 8) == 1

def fen(pieces, stm):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            c = pieces.get(sq(f, r))
            if c:
                row += (str(empty) if empty else "") + c
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + f" {stm} - - 0 1"

def one(rng, white, with_pawn):
    while True:
        squares = rng.sample(range(64), 4 if with_pawn else 3)
        k, q, d = squares[:3]
        p = squares[3] if with_pawn else None
        if adjacent(k, d):
            continue
        if p is not None and not (1 <= p // 8 <= 6):
            continue
        blockers = {k} | ({p} if p is not None else set())
        if attacks_queen(q, d, blockers):
            continue
        if p is not None:
            # the defender's pawn must not give check to the side to move
            if pawn_attacks(p, k, not white):
                continue
        pieces = {k: "K" if white else "k", q: "Q" if white else "q", d: "k" if white else "K"}
        if p is not None:
            pieces[p] = "p" if white else "P"
        return fen(pieces, "w" if white else "b")

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--colour", choices=["white", "black"], required=True)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--seed", type=int, default=31)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    for i in range(a.count):
        print(one(rng, a.colour == "white", i % 2 == 1))

if __name__ == "__main__":
    main()
