#!/usr/bin/env python3
"""Soak run of IXO under the sanitizers: self-play games over the xboard
protocol at a fast time control (6 seconds a game for each side, a fiftieth
of a second a move), then a long session of mixed and malformed
commands. Reports errors, the games' results and the engine's memory
(resident set) at the start, the end and its peak. Outside CI: the default run
(200 games, 5000 commands) takes about an hour and a half."""
import os
import random
import subprocess
import sys
import time

BINARY = sys.argv[1]
GAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 200
COMMANDS = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
WORKDIR = sys.argv[4] if len(sys.argv) > 4 else "."


class Engine:
    def __init__(self):
        self.proc = subprocess.Popen([BINARY, "xboard"], cwd=WORKDIR, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.tail = []

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def line(self):
        text = self.proc.stdout.readline()
        if text == "":
            time.sleep(0.5)
            raise RuntimeError("the engine ended (exit code %s); its last lines:\n%s" %
                               (self.proc.poll(), "\n".join(self.tail)))
        self.tail = (self.tail + [text.rstrip("\n")])[-60:]
        return text.rstrip("\n")

    def until(self, predicate):
        seen = []
        while True:
            text = self.line()
            seen.append(text)
            if predicate(text):
                return text, seen

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as status:
            for row in status:
                if row.startswith("VmRSS:"):
                    return int(row.split()[1])
        return 0


BAD = ("error - bad move", "runtime error:", "AddressSanitizer", "LeakSanitizer", "Bad move", "ply:")


def check(lines):
    for text in lines:
        if any(mark in text for mark in BAD):
            raise RuntimeError("engine said: " + text)


def is_result(text):
    return text.startswith(("1-0", "0-1", "1/2-1/2"))


def self_play(engine):
    results = {}
    memory = []
    for game in range(GAMES):
        if game > 0:
            memory.append(engine.rss_kb())
        engine.send("new")
        engine.send("force")
        engine.send("level 0 0:06 0")
        result = None
        for move in range(600):
            engine.send("time 600")
            engine.send("otim 600")
            engine.send("go")
            text, seen = engine.until(lambda t: t.startswith("move ") or is_result(t))
            check(seen)
            if is_result(text):
                result = text
                break
            engine.send("force")
            engine.send("ping %d" % move)
            text, seen = engine.until(lambda t: t.startswith("pong") or is_result(t))
            check(seen)
            if is_result(text):
                result = text
                break
        key = (result or "unfinished").split(" ")[0]
        results[key] = results.get(key, 0) + 1
    memory.append(engine.rss_kb())
    return results, memory


def session(engine, rng):
    fens = []
    with open(os.path.join(os.path.dirname(__file__), "..", "bench", "bench.epd")) as suite:
        for row in suite:
            fields = row.split()
            if len(fields) >= 4:
                fens.append(" ".join(fields[:4]))
    words = ["new", "force", "undo", "remove", "fen", "flip", "eval", "list", "display", "phist",
             "zobrist", "white", "black", "book", "nobook", "post", "nopost", "hard", "easy", "random",
             "?", ".", "draw", "computer", "perft 2", "hash 64", "phash 32", "hash 1", "sd 2", "st 0",
             "level 40 0:05 0", "level 0 1 0", "time 500", "otim 500", "e2e4", "e7e5", "g1f3", "e7e8q",
             "a7a8n", "foo", "", "   ", "x" * 300, "setboard", "setboard 8/8/8/8 w", "go", "hint",
             "result 1-0", "accepted ping", "protover 2", "xboard", "level 40 abc", "time -5", "sd -3"]
    memory = [engine.rss_kb()]
    for n in range(COMMANDS):
        choice = rng.random()
        if choice < 0.1:
            engine.send("setboard " + rng.choice(fens))
        elif choice < 0.12:
            engine.send("".join(chr(rng.randrange(1, 127)) for _ in range(rng.randrange(1, 80))))
        else:
            engine.send(rng.choice(words))
        if n % 50 == 49:
            engine.send("force")
            engine.send("ping %d" % n)
            text, seen = engine.until(lambda t: t == "pong %d" % n)
            check(seen)
            memory.append(engine.rss_kb())
    return memory


def main():
    rng = random.Random(2026)
    engine = Engine()
    start = time.time()
    results, gameMemory = self_play(engine)
    print("self-play: %d games in %.0f s, results %s" % (GAMES, time.time() - start, results))
    print("memory (kB) at the first game %d, at the last %d, peak %d" %
          (gameMemory[0], gameMemory[-1], max(gameMemory)))
    start = time.time()
    sessionMemory = session(engine, rng)
    print("session: %d commands in %.0f s; memory (kB) at the start %d, at the end %d, peak %d" %
          (COMMANDS, time.time() - start, sessionMemory[0], sessionMemory[-1], max(sessionMemory)))
    quarters = [sessionMemory[len(sessionMemory) * k // 4] for k in range(1, 4)]
    print("session memory (kB) at each quarter: %s" % ", ".join(str(m) for m in quarters))
    engine.send("quit")
    code = engine.proc.wait(timeout=60)
    rest = engine.proc.stdout.read()
    check(rest.splitlines())
    print("exit code %d" % code)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
