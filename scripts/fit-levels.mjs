#!/usr/bin/env node
// Places the levels of a calibration run (scripts/calibrate-levels.sh) and
// the peers they met on one Elo scale, by the maximum likelihood of every
// game's score under the logistic model, with Fairy-Max held at 2000 (the
// scale the engine's UCI_Elo speaks). Prints one line per match and per
// player with its 95 % error, and with --json FILE writes the record.
// Usage: node scripts/fit-levels.mjs DIR [--anchor NAME=ELO] [--json FILE]
//        [--commit SHA] [--style NAME] [--with FILE]
// --with adds the matches of a record file ({"matches": [{"a", "b", "w",
// "d", "l"}, ...]}), such as the full engine's longer matches against the
// peers, in which level20 stands for the full engine.
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
let dir = null, json = null, commit = null, style = null;
const extra = [];
let anchor = ['fairymax', 2000];
for (let i = 0; i < args.length; i++) {
  const a = args[i];
  if (a === '--json') json = args[++i];
  else if (a === '--commit') commit = args[++i];
  else if (a === '--style') style = args[++i];
  else if (a === '--with') extra.push(args[++i]);
  else if (a === '--anchor') {
    const [n, e] = args[++i].split('=');
    anchor = [n, Number(e)];
  } else if (a.startsWith('-')) {
    console.error(`fit-levels.mjs: unknown option ${a}`);
    process.exit(2);
  } else dir = a;
}
if (!dir || !fs.existsSync(dir)) {
  console.error('usage: node scripts/fit-levels.mjs DIR [--anchor NAME=ELO] [--json FILE] [--commit SHA] [--style NAME] [--with FILE]');
  process.exit(2);
}

// Every chunk's summary, joined per match.
const matches = [];
let tc = null;
for (const match of fs.readdirSync(dir).sort()) {
  const m = /^(\d+)-(\w+)$/.exec(match);
  if (!m) continue;
  const row = { a: `level${m[1]}`, b: /^\d+$/.test(m[2]) ? `level${m[2]}` : m[2], w: 0, d: 0, l: 0, chunks: 0,
    illegal: 0, forfeits: 0, crashes: 0 };
  for (const chunk of fs.readdirSync(path.join(dir, match))) {
    const file = path.join(dir, match, chunk, 'summary.json');
    if (!fs.existsSync(file)) continue;
    const s = JSON.parse(fs.readFileSync(file, 'utf8'));
    row.w += s.wins; row.d += s.draws; row.l += s.losses; row.chunks++;
    tc = s.tc.text;
    const own = s.perEngine[s.a.name];
    row.illegal += own.illegal; row.forfeits += own.timeforfeit; row.crashes += own.crash;
  }
  if (row.chunks) matches.push(row);
}
for (const file of extra) {
  for (const m of JSON.parse(fs.readFileSync(file, 'utf8')).matches)
    matches.push({ a: m.a, b: m.b, w: m.w, d: m.d, l: m.l, chunks: 1, illegal: m.illegal ?? 0,
      forfeits: m.forfeits ?? 0, crashes: m.crashes ?? 0, source: path.basename(file) });
}
if (!matches.length) {
  console.error(`fit-levels.mjs: no finished chunk under ${dir}`);
  process.exit(1);
}

const names = [...new Set(matches.flatMap((m) => [m.a, m.b]))];
if (!names.includes(anchor[0])) {
  console.error(`fit-levels.mjs: the anchor ${anchor[0]} played no game`);
  process.exit(1);
}
const free = names.filter((n) => n !== anchor[0]);
const index = new Map(free.map((n, i) => [n, i]));
const rating = (r, n) => (n === anchor[0] ? anchor[1] : r[index.get(n)]);
const C = Math.log(10) / 400;
const expected = (d) => 1 / (1 + Math.exp(-C * d));

// Newton's method on the log-likelihood; a small pull towards the anchor
// keeps a player that won or lost every game finite.
const ridge = 1e-6;
let r = free.map(() => anchor[1]);
let hessian = null;
for (let step = 0; step < 100; step++) {
  const g = free.map(() => 0);
  const h = free.map(() => free.map(() => 0));
  for (const m of matches) {
    const n = m.w + m.d + m.l;
    const p = expected(rating(r, m.a) - rating(r, m.b));
    const score = m.w + m.d / 2;
    const grad = C * (score - n * p), curv = C * C * n * p * (1 - p);
    const ia = index.get(m.a), ib = index.get(m.b);
    if (ia !== undefined) { g[ia] += grad; h[ia][ia] += curv; }
    if (ib !== undefined) { g[ib] -= grad; h[ib][ib] += curv; }
    if (ia !== undefined && ib !== undefined) { h[ia][ib] -= curv; h[ib][ia] -= curv; }
  }
  free.forEach((_, i) => { g[i] -= ridge * (r[i] - anchor[1]); h[i][i] += ridge; });
  const delta = solve(h, g);
  r = r.map((v, i) => v + Math.max(-400, Math.min(400, delta[i])));
  hessian = h;
  if (Math.max(...delta.map(Math.abs)) < 0.01) break;
}
const covariance = invert(hessian);
const players = names.map((n) => ({
  name: n,
  elo: Math.round(rating(r, n)),
  error95: n === anchor[0] ? 0 : Math.round(1.96 * Math.sqrt(covariance[index.get(n)][index.get(n)])),
})).sort((x, y) => x.elo - y.elo);

console.log(`match                 games  W/D/L       score`);
for (const m of matches) {
  const n = m.w + m.d + m.l;
  console.log(`${`${m.a} - ${m.b}`.padEnd(22)}${String(n).padStart(5)}  ${`${m.w}/${m.d}/${m.l}`.padEnd(10)}  ${(100 * (m.w + m.d / 2) / n).toFixed(1)} %`);
}
console.log(`\nplayer        Elo  ± 95 %   (${anchor[0]} = ${anchor[1]})`);
for (const p of players) console.log(`${p.name.padEnd(12)}${String(p.elo).padStart(5)}  ± ${p.error95}`);

if (json) {
  const record = {
    kind: 'level calibration', style, commit, date: new Date().toISOString().slice(0, 10), tc,
    command: `scripts/calibrate-levels.sh --style ${style ?? '?'} ...`, openings: 'harness openings.txt',
    with: extra.map((f) => path.basename(f)),
    anchor: { name: anchor[0], elo: anchor[1] },
    matches: matches.map(({ chunks, ...m }) => m), players,
  };
  fs.writeFileSync(json, JSON.stringify(record, null, 1) + '\n');
}

function solve(a, b) {
  const n = b.length, m = a.map((row, i) => [...row, b[i]]);
  for (let c = 0; c < n; c++) {
    let p = c;
    for (let i = c + 1; i < n; i++) if (Math.abs(m[i][c]) > Math.abs(m[p][c])) p = i;
    [m[c], m[p]] = [m[p], m[c]];
    for (let i = 0; i < n; i++) {
      if (i === c) continue;
      const f = m[i][c] / m[c][c];
      for (let j = c; j <= n; j++) m[i][j] -= f * m[c][j];
    }
  }
  return m.map((row, i) => row[n] / row[i]);
}

function invert(a) {
  const n = a.length;
  return a.map((_, j) => solve(a, a.map((__, i) => (i === j ? 1 : 0)))).map((col, j, cols) => cols.map((c) => c[j]));
}
