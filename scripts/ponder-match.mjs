#!/usr/bin/env node
// ponder-match.mjs - IXO with pondering (A) against the same binary without (B),
// over UCI, to measure what pondering is worth.  The harness in ../harness does
// not ponder, so the game loop lives here; the process handling, openings and
// statistics are the harness's.
//
//   node scripts/ponder-match.mjs --engine build/ixo --tc 5+0.05 --games N [--out DIR] [--concurrency 1]
//
// Each game uses fresh engine processes (in private temporary directories, as
// IXO writes log.txt into its working directory), so no state leaks between games.
// Pondering only means something if A's ponder search has a core of its own
// while B thinks: one game needs two free cores.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const HARNESS = process.env.HARNESS
  ? path.resolve(process.env.HARNESS)
  : path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../harness');
if (!fs.existsSync(path.join(HARNESS, 'engine.mjs')) || !fs.existsSync(path.join(HARNESS, 'node_modules'))) {
  console.error(`ponder-match.mjs: no match harness in ${HARNESS} (copy ../shared/harness there and run npm ci, or set HARNESS)`);
  process.exit(1);
}
const { Engine, applyEngineMove, parseUciInfo, STARTPOS } = await import(path.join(HARNESS, 'engine.mjs'));
const { parseArgs, loadOpenings, parseTimeControl } = await import(path.join(HARNESS, 'common.mjs'));
const { matchStats, fmtElo, sprtStatus } = await import(path.join(HARNESS, 'stats.mjs'));
// chess.js lives in the harness's node_modules, not on this script's lookup path.
const { Chess } = createRequire(path.join(HARNESS, 'package.json'))('chess.js');

const USAGE = `usage: node scripts/ponder-match.mjs --engine PATH [--tc 5+0.05] [--games N] [--out DIR] [--concurrency 1]
  [--openings FILE] [--maxplies 300] [--quiet]
  A = PATH with Ponder on (go ponder / ponderhit / stop), B = PATH without; A is White in even games.`;

const args = parseArgs(process.argv.slice(2), { flags: ['help', 'quiet'] });
if (args.help || !args.engine) { console.log(USAGE); process.exit(args.help ? 0 : 2); }
const enginePath = path.resolve(args.engine);
const tc = parseTimeControl(args.tc || '5+0.05');
if (tc.moves) { console.error('only base+increment time controls are supported'); process.exit(2); }
const openings = loadOpenings(args.openings ? path.resolve(args.openings) : path.join(HARNESS, 'openings.txt'));
const nGames = Number(args.games || 2 * openings.length);
const concurrency = Math.max(1, Number(args.concurrency || 1));
const maxPlies = Number(args.maxplies || 300);
const SILENCE_MS = 2000; // grace beyond the whole clock before a silent engine forfeits
const STOP_WAIT_MS = 2000; // at game end: how long a stopped ponder search may take to answer
const stamp = new Date().toISOString().replace(/[:.]/g, '-').slice(0, 19);
const outDir = path.resolve(args.out || path.join(HARNESS, 'out', `ponder-${stamp}`));
const logDir = path.join(outDir, 'logs');
fs.mkdirSync(logDir, { recursive: true });
const pgnFile = path.join(outDir, 'games.pgn');
fs.writeFileSync(pgnFile, '');

const NAME = { A: 'ixo-ponder', B: 'ixo' };
const SPEC = {
  A: { name: NAME.A, cmd: [enginePath], protocol: 'uci', options: { OwnBook: 'false', Ponder: 'true' } },
  B: { name: NAME.B, cmd: [enginePath], protocol: 'uci', options: { OwnBook: 'false', Ponder: 'false' } },
};
if (concurrency * 2 > os.cpus().length) {
  console.error(`warning: ${concurrency} game(s) at once need ${concurrency * 2} cores for A to ponder on its own core; this machine has ${os.cpus().length}`);
}

const now = () => performance.now();
const live = new Set();
let aborting = false;

// ------------------------------------------------------------------ one UCI player
class EngineGone extends Error {
  constructor(kind, msg) { super(msg); this.kind = kind; } // 'crash' | 'timeout'
}

/** A UCI engine whose bestmoves are queued in arrival order: exactly one per go. */
class Player {
  constructor(spec, log) {
    this.eng = new Engine(spec);
    this.eng.onLog = log;
    this.queue = [];
    this.waiter = null;
    this.info = null; // last search info of the current go
  }

  async start() {
    live.add(this.eng);
    await this.eng.start();
    this.eng.proc.on('exit', () => this._fail(new EngineGone('crash', `${this.eng.name} exited (code=${this.eng.exitInfo?.code}, signal=${this.eng.exitInfo?.signal})`)));
    await this.eng.newGame({ fen: STARTPOS, tc });
    // The Engine class hands every line to `pending`: route them here for good.
    this.eng.pending = { onLine: (l) => this._line(l) };
  }

  _line(raw) {
    const t = raw.trim();
    if (t.startsWith('info')) {
      const i = parseUciInfo(t);
      if (i && (i.depth !== undefined || i.score)) this.info = { ...(this.info || {}), ...i };
      return;
    }
    const m = /^bestmove\s+(\S+)(?:\s+ponder\s+(\S+))?/.exec(t);
    if (!m) return;
    const bm = { move: m[1], ponder: m[2] || null, at: now(), info: this.info };
    this.info = null;
    if (this.waiter) { const w = this.waiter; this.waiter = null; clearTimeout(w.timer); w.resolve(bm); } else this.queue.push(bm);
  }

  _fail(err) {
    if (this.waiter) { const w = this.waiter; this.waiter = null; clearTimeout(w.timer); w.reject(err); }
  }

  get alive() { return this.eng.alive; }

  /** The next bestmove (already queued or still to come), or EngineGone. */
  next(timeoutMs) {
    if (this.queue.length) return Promise.resolve(this.queue.shift());
    if (!this.alive) return Promise.reject(new EngineGone('crash', `${this.eng.name} is not running (exit code=${this.eng.exitInfo?.code}, signal=${this.eng.exitInfo?.signal})`));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { this.waiter = null; reject(new EngineGone('timeout', `${this.eng.name}: no bestmove within ${Math.round(timeoutMs)} ms`)); }, Math.max(0, timeoutMs));
      this.waiter = { resolve, reject, timer };
    });
  }

  send(l) { this.eng.send(l); }

  async quit() {
    try { await this.eng.quit(500); } catch { this.eng.kill(); }
    live.delete(this.eng);
  }
}

// ------------------------------------------------------------------ totals
const T = {
  w: 0, d: 0, l: 0,
  side: { A: { timeforfeit: 0, illegal: 0, crash: 0 }, B: { timeforfeit: 0, illegal: 0, crash: 0 } },
  predictions: 0, hits: 0,
  protocol: {
    illegalPonderMove: 0, // 'ponder Y' not legal after A's own move
    earlyBestmove: 0, // bestmove while still pondering, before ponderhit/stop
    missingAfterStop: 0, // no bestmove at all after stop
    noPonderMove: 0, // A's bestmove without 'ponder Y'
    ponderhitMs: [], // ponderhit -> bestmove
    stopMs: [], // stop -> discarded bestmove
  },
  moveMs: { Aponder: [], Anormal: [], B: [] },
  terminations: {},
  games: [],
};
const scores = []; // A's points per game index, for the SPRT

const fmtMs = (a) => (a.length ? `mean ${Math.round(a.reduce((x, y) => x + y, 0) / a.length)} ms, max ${Math.round(Math.max(...a))} ms (n=${a.length})` : 'n=0');

// ------------------------------------------------------------------ one game
async function playGame(idx) {
  const opening = openings[Math.floor(idx / 2) % openings.length];
  const aWhite = idx % 2 === 0;
  const who = aWhite ? { w: 'A', b: 'B' } : { w: 'B', b: 'A' }; // colour -> A|B
  const logFd = fs.openSync(path.join(logDir, `game-${String(idx + 1).padStart(4, '0')}.log`), 'w');
  const t0 = now();
  const log = (tag) => (dir, text) => fs.writeSync(logFd, `${((now() - t0) / 1000).toFixed(3).padStart(9)} ${tag} ${dir} ${text}\n`);
  const note = log('harness');
  note('#', `game ${idx + 1}: white ${NAME[who.w]}, black ${NAME[who.b]}, opening "${opening.name}", tc ${tc.text}`);

  const chess = new Chess();
  let posCmd;
  if (opening.history) {
    for (const u of opening.history) applyEngineMove(chess, u);
    posCmd = (mv) => `position startpos moves ${[...opening.history, ...mv].join(' ')}`;
  } else {
    chess.load(opening.fen);
    posCmd = (mv) => `position fen ${opening.fen}${mv.length ? ` moves ${mv.join(' ')}` : ''}`;
  }
  const bookSan = chess.history();
  const moves = []; // uci, after the opening
  const sans = []; // {san, comment}
  const P = { A: new Player(SPEC.A, log('A')), B: new Player(SPEC.B, log('B')) };
  const clock = { w: tc.base, b: tc.base };
  const g = { predictions: 0, hits: 0 }; // ponder searches that B's move decided, and the hits among them
  let result = null;
  const end = (res, reason, extra = {}) => { result = { result: res, reason, ...extra }; };
  const winFor = (c) => (c === 'w' ? '1-0' : '0-1');
  const opp = (c) => (c === 'w' ? 'b' : 'w');
  const goArgs = () => `wtime ${Math.max(1, Math.round(clock.w))} btime ${Math.max(1, Math.round(clock.b))} winc ${tc.inc} binc ${tc.inc}`;
  // A's open ponder search: { move: Y } ; B's reply decides between ponderhit and stop.
  let ponder = null;

  const lose = (c, kind, reason) => {
    T.side[who[c]][kind]++;
    end(winFor(opp(c)), reason, { loser: who[c], kind });
  };

  try {
    for (const k of ['A', 'B']) {
      try { await P[k].start(); } catch (e) { lose(k === who.w ? 'w' : 'b', 'crash', `${NAME[k]} failed to start: ${e.message}`); break; }
    }
    let bKnownAt = null; // when B's last move was read: A's clock runs from then

    while (!result && !aborting) {
      const c = chess.turn();
      const k = who[c];
      const p = P[k];
      let bm;
      let start;
      let kind = k === 'A' ? 'Anormal' : 'B';
      try {
        if (k === 'A' && ponder) {
          start = bKnownAt;
          const pending = ponder;
          ponder = null;
          g.predictions++; // counted when B's move decides it, so that hits/predictions is the hit rate
          const early = p.queue.length > 0; // answered while the search was still a ponder search
          if (early) {
            T.protocol.earlyBestmove++;
            note('#', `protocol: ${NAME.A} sent bestmove while pondering (before ponderhit/stop)`);
          }
          if (moves[moves.length - 1] === pending.move) {
            g.hits++;
            kind = 'Aponder';
            if (!early) p.send('ponderhit');
            const sent = now();
            bm = await p.next(start + clock[c] + SILENCE_MS - now());
            if (!early) T.protocol.ponderhitMs.push(bm.at - sent);
          } else {
            if (!early) {
              p.send('stop');
              const sent = now();
              try {
                const stale = await p.next(start + clock[c] + SILENCE_MS - now());
                T.protocol.stopMs.push(stale.at - sent);
              } catch (e) {
                if (e.kind === 'timeout') { T.protocol.missingAfterStop++; note('#', `protocol: no bestmove after stop`); }
                throw e;
              }
            } else p.queue.shift(); // the early answer was for the wrong position
            p.send(posCmd(moves));
            p.send(`go ${goArgs()}`);
            bm = await p.next(start + clock[c] + SILENCE_MS - now());
          }
        } else {
          p.send(posCmd(moves));
          p.send(`go ${goArgs()}`);
          start = now();
          bm = await p.next(clock[c] + SILENCE_MS);
        }
      } catch (e) {
        if (aborting) break;
        if (e.kind === 'timeout') lose(c, 'timeforfeit', `${NAME[k]} silent beyond its clock: ${e.message}`);
        else lose(c, 'crash', `${NAME[k]} crashed: ${e.message}`);
        break;
      }
      const used = Math.max(0, bm.at - start);
      T.moveMs[kind].push(used);
      clock[c] -= used;
      if (clock[c] < 0) { lose(c, 'timeforfeit', `${NAME[k]} loses on time (${Math.round(clock[c])} ms)`); break; }
      clock[c] += tc.inc;
      const mv = bm.move === '(none)' || bm.move === '0000' ? null : applyEngineMove(chess, bm.move);
      if (!mv) { lose(c, 'illegal', `${NAME[k]} illegal move ${bm.move}`); note('#', `illegal move ${bm.move} in ${chess.fen()}`); break; }
      const uci = mv.from + mv.to + (mv.promotion || '');
      moves.push(uci);
      const sc = bm.info?.score;
      const scTxt = sc ? (sc.mate !== undefined ? `M${sc.mate}` : `${(sc.cp / 100).toFixed(2)}`) + (bm.info.depth ? `/${bm.info.depth}` : '') + ' ' : '';
      sans.push({ san: mv.san, comment: `${scTxt}${(used / 1000).toFixed(2)}s${kind === 'Aponder' ? ' ponderhit' : ''}` });
      if (k === 'B') bKnownAt = bm.at;

      if (chess.isCheckmate()) { end(winFor(c), `${NAME[k]} mates`); break; }
      if (chess.isStalemate()) { end('1/2-1/2', 'stalemate'); break; }
      if (chess.isInsufficientMaterial()) { end('1/2-1/2', 'insufficient material'); break; }
      if (chess.isThreefoldRepetition()) { end('1/2-1/2', 'threefold repetition'); break; }
      if (chess.isDrawByFiftyMoves()) { end('1/2-1/2', 'fifty-move rule'); break; }
      if (moves.length >= maxPlies) { end('1/2-1/2', `adjudicated after ${maxPlies} plies`); break; }

      if (k === 'A') {
        if (!bm.ponder) { T.protocol.noPonderMove++; continue; }
        const after = new Chess(chess.fen());
        // chess.fen() drops the history, so repetition draws after Y are not seen: they cost one useless ponder at most.
        const y = applyEngineMove(after, bm.ponder);
        if (!y) {
          T.protocol.illegalPonderMove++;
          note('#', `protocol: illegal ponder move ${bm.ponder} after ${uci}`);
          continue;
        }
        if (after.isGameOver() || moves.length + 1 >= maxPlies) continue; // nothing to ponder on
        ponder = { move: y.from + y.to + (y.promotion || '') };
        p.send(posCmd([...moves, ponder.move]));
        p.send(`go ponder ${goArgs()}`);
      }
    }
    if (!result) end('*', 'aborted');
    if (ponder && P.A.alive) {
      // Game over while A pondered: collect the answer so that quit finds it idle.
      P.A.send('stop');
      try { await P.A.next(STOP_WAIT_MS); } catch { T.protocol.missingAfterStop++; note('#', 'protocol: no bestmove after stop at game end'); }
    }
  } finally {
    await Promise.all([P.A.quit(), P.B.quit()]);
  }

  T.predictions += g.predictions;
  T.hits += g.hits;
  let aPts = null;
  if (result.result === '1/2-1/2') aPts = 0.5;
  else if (result.result !== '*') aPts = (result.result === '1-0') === aWhite ? 1 : 0;
  if (aPts === 1) T.w++; else if (aPts === 0.5) T.d++; else if (aPts === 0) T.l++;
  scores[idx] = aPts;
  const term = result.kind || result.reason.replace(/^ixo(-ponder)? /, '');
  T.terminations[term] = (T.terminations[term] || 0) + 1;
  note('#', `result ${result.result} (${result.reason}), ${moves.length} plies, ponder hits ${g.hits}/${g.predictions}`);
  fs.closeSync(logFd);

  fs.appendFileSync(pgnFile, pgn({ idx, white: NAME[who.w], black: NAME[who.b], opening, bookSan, sans, result, plies: moves.length, ms: now() - t0 }));
  T.games.push({ round: idx + 1, white: NAME[who.w], black: NAME[who.b], opening: opening.name, result: result.result, reason: result.reason, plies: moves.length, ponderHits: g.hits, ponderPredictions: g.predictions });
  if (!args.quiet) {
    console.log(`game ${String(idx + 1).padStart(4)}/${nGames} ${NAME[who.w]} - ${NAME[who.b]}  ${result.result.padEnd(7)} ${String(moves.length).padStart(3)} plies  ${result.reason}  | ponder hits ${g.hits}/${g.predictions} | A +${T.w} =${T.d} -${T.l}`);
  }
}

function pgn({ idx, white, black, opening, bookSan, sans, result, plies, ms }) {
  const d = new Date();
  const tags = [
    ['Event', `${NAME.A} vs ${NAME.B}`], ['Site', os.hostname()],
    ['Date', `${d.getFullYear()}.${String(d.getMonth() + 1).padStart(2, '0')}.${String(d.getDate()).padStart(2, '0')}`],
    ['Round', String(idx + 1)], ['White', white], ['Black', black], ['Result', result.result],
  ];
  if (!opening.history) tags.push(['SetUp', '1'], ['FEN', opening.fen]);
  tags.push(['TimeControl', `${tc.base / 1000}+${tc.inc / 1000}`], ['Opening', opening.name],
    ['PlyCount', String(bookSan.length + plies)], ['Termination', result.reason], ['GameDuration', `${(ms / 1000).toFixed(1)}s`]);
  const fen = (opening.history ? STARTPOS : opening.fen).split(' ');
  let stm = fen[1];
  let no = Number(fen[5]);
  const toks = [];
  const all = [...bookSan.map((san, i) => ({ san, comment: i === bookSan.length - 1 ? 'book' : null })), ...sans];
  let needNo = true;
  for (const m of all) {
    if (stm === 'w') toks.push(`${no}.`); else if (needNo) toks.push(`${no}...`);
    toks.push(m.san);
    needNo = !!m.comment;
    if (m.comment) toks.push(`{${m.comment}}`);
    if (stm === 'b') no++;
    stm = stm === 'w' ? 'b' : 'w';
  }
  // One comment per gap: chess.js (and some readers) reject two in a row.
  const last = toks.length - 1;
  if (last >= 0 && toks[last].startsWith('{')) toks[last] = `${toks[last].slice(0, -1)}; ${result.reason}}`;
  else toks.push(`{${result.reason}}`);
  toks.push(result.result);
  const lines = [];
  let cur = '';
  for (const t of toks) {
    if (cur && cur.length + 1 + t.length > 79) { lines.push(cur); cur = t; } else cur = cur ? `${cur} ${t}` : t;
  }
  lines.push(cur);
  return `${tags.map(([k, v]) => `[${k} "${String(v).replace(/[\\"]/g, '\\$&')}"]`).join('\n')}\n\n${lines.join('\n')}\n\n`;
}

// ------------------------------------------------------------------ run
process.on('SIGINT', () => {
  if (aborting) process.exit(130);
  console.error('interrupted: stopping (Ctrl-C again to exit at once)');
  aborting = true;
  for (const e of live) e.kill();
});

console.log(`${NAME.A} (Ponder on) vs ${NAME.B}: ${nGames} games, tc ${tc.text}, concurrency ${concurrency}, fresh processes per game, output ${outDir}`);
let nextIdx = 0;
async function worker() {
  while (!aborting && nextIdx < nGames) {
    const i = nextIdx++;
    try { await playGame(i); } catch (e) { console.error(`game ${i + 1} failed in the script: ${e.stack || e}`); }
  }
}
await Promise.all(Array.from({ length: Math.min(concurrency, nGames) }, worker));
for (const e of live) e.kill(); // anything left over (only after an error)

const st = matchStats(T.w, T.d, T.l);
const sprt = sprtStatus({ elo0: 0, elo1: 40, alpha: 0.05, beta: 0.05 }, scores, nGames);
const pr = T.protocol;
const hitRate = T.predictions ? T.hits / T.predictions : NaN;
const out = [];
out.push(`\n=== ${NAME.A} vs ${NAME.B}: ${st.n} games, tc ${tc.text}`);
out.push(`${NAME.A} W/D/L ${T.w}/${T.d}/${T.l}  score ${(st.score * 100).toFixed(1)}%  Elo ${fmtElo(st.elo)} +/- ${Number.isFinite(st.errorBar) ? st.errorBar.toFixed(1) : 'inf'} (95%)  LOS ${(st.los * 100).toFixed(1)}%`);
out.push(`LLR H0 0 / H1 40 (${sprt.model}${sprt.model === 'pentanomial' ? `, ${sprt.pairs} pairs` : ''}): ${sprt.llr.toFixed(2)} [${sprt.lower.toFixed(2)}, ${sprt.upper.toFixed(2)}]`);
for (const k of ['A', 'B']) out.push(`${NAME[k]}: time forfeits ${T.side[k].timeforfeit}, illegal moves ${T.side[k].illegal}, crashes ${T.side[k].crash}`);
out.push(`ponder hits ${T.hits}/${T.predictions} (${Number.isNaN(hitRate) ? '-' : (hitRate * 100).toFixed(1)}%)`);
out.push(`move times: A after ponderhit ${fmtMs(T.moveMs.Aponder)}; A normal ${fmtMs(T.moveMs.Anormal)}; B ${fmtMs(T.moveMs.B)}`);
out.push(`protocol: ponderhit->bestmove ${fmtMs(pr.ponderhitMs)}; stop->bestmove ${fmtMs(pr.stopMs)}; missing bestmove after stop ${pr.missingAfterStop}; bestmove while pondering ${pr.earlyBestmove}; illegal ponder moves ${pr.illegalPonderMove}; bestmove without ponder move ${pr.noPonderMove}`);
out.push(`terminations: ${Object.entries(T.terminations).map(([k, v]) => `${k}: ${v}`).join('; ')}`);
out.push(`PGN ${pgnFile}, logs ${logDir}`);
const text = out.join('\n');
console.log(text);
fs.writeFileSync(path.join(outDir, 'summary.txt'), `${text}\n`);
fs.writeFileSync(path.join(outDir, 'summary.json'), JSON.stringify({
  engine: enginePath, tc, games: nGames, concurrency, maxPlies,
  a: NAME.A, b: NAME.B, wins: T.w, draws: T.d, losses: T.l, ...st,
  sprt: { elo0: 0, elo1: 40, llr: sprt.llr, lower: sprt.lower, upper: sprt.upper, model: sprt.model, counts: sprt.counts },
  perSide: { [NAME.A]: T.side.A, [NAME.B]: T.side.B },
  ponder: { hits: T.hits, predictions: T.predictions, hitRate },
  protocol: { ...pr, ponderhitMs: undefined, stopMs: undefined, ponderhit: fmtMs(pr.ponderhitMs), stop: fmtMs(pr.stopMs) },
  moveTimes: { aAfterPonderhit: fmtMs(T.moveMs.Aponder), aNormal: fmtMs(T.moveMs.Anormal), b: fmtMs(T.moveMs.B) },
  terminations: T.terminations, results: T.games.sort((x, y) => x.round - y.round),
}, null, 2));
process.exit(0);
