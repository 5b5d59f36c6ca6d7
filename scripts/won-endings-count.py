#!/usr/bin/env python3
"""Counts, in fastchess PGNs, the games where IXO announced a mate (a +M
score on one of its moves) and the game was nonetheless not won by it, and
how many moves its announced mates took. Prints one JSON object.

  scripts/won-endings-count.py GAMES.pgn [--engine IXO]"""
import argparse
import json
import re
import sys

def games(text):
    for block in re.split(r'\n(?=\[Event )', text):
        if '[Result ' not in block:
            continue
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', block, re.M))
        body = '\n'.join(l for l in block.splitlines() if not l.startswith('['))
        yield tags, body

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('pgn')
    ap.add_argument('--engine', default='IXO')
    a = ap.parse_args()
    text = open(a.pgn).read()
    total = wins = draws = losses = 0
    announced = 0
    announced_not_won = []
    longest = 0  # IXO's moves from its first mate announcement to the end
    grew = 0     # IXO's announced mates that came out longer a move later
    for tags, body in games(text):
        total += 1
        white = tags.get('White') == a.engine
        colour = 'White' if white else 'Black'
        res = tags['Result']
        won = res == ('1-0' if white else '0-1')
        lost = res == ('0-1' if white else '1-0')
        wins += won
        losses += lost
        draws += res == '1/2-1/2'
        # each move's comment, in order: even indices are White's if the
        # game starts with White to move
        stm_white = ' w ' in tags.get('FEN', ' w ')
        comments = re.findall(r'\{([^}]*)\}', body)
        mine = comments[0 if stm_white == white else 1::2]
        first = next((i for i, c in enumerate(mine) if re.match(r'\s*\+M\d+', c)), None)
        if first is None:
            continue
        announced += 1
        mates = [int(m.group(1)) for c in mine[first:] for m in [re.match(r'\s*\+M(\d+)', c)] if m]
        grew += sum(b > a for a, b in zip(mates, mates[1:]))
        longest = max(longest, len(mine) - first)
        if not won:
            end = comments[-1].split(',')[-1].strip() if comments else ''
            announced_not_won.append({'round': tags.get('Round'), 'fen': tags.get('FEN', 'startpos'),
                                      'colour': colour, 'result': res, 'termination': end,
                                      'first_mate': mine[first].split()[0], 'moves_after': len(mine) - first})
    json.dump({'games': total, 'ixo_wins': wins, 'draws': draws, 'ixo_losses': losses,
               'games_with_ixo_mate_announced': announced,
               'announced_mate_not_won': len(announced_not_won),
               'longest_moves_after_announcement': longest,
               'announced_mate_grew_next_move': grew,
               'details': announced_not_won}, sys.stdout, indent=1)
    print()

if __name__ == '__main__':
    main()
