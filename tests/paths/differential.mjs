// Differential test: our path operations (path-ops) against node's path.posix and path.win32
// on generated inputs. Every answer must agree.
//
//   node tests/paths/differential.mjs path/to/path-ops [--count N] [--seed S] [--show K]
import { spawnSync } from "node:child_process";
import path from "node:path";
import process from "node:process";

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}

const binary = process.argv[2];
if (!binary || binary.startsWith("--")) {
  console.error("usage: node differential.mjs path/to/path-ops [--count N] [--seed S]");
  process.exit(2);
}
const COUNT = option("--count", 100000);
const SEED = option("--seed", 20261213);
const SHOW = option("--show", 20);

// mulberry32: small, seeded, the same on every machine.
function makeRandom(seed) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return { below, chance: (p) => next() < p, pick: (list) => list[below(list.length)] };
}
const { below, chance, pick } = makeRandom(SEED);

// Non-ASCII text only in forms that case mapping leaves alone: the two sides fold case the
// same way on ASCII, which is all that drive letters and device names use.
const SEGMENTS = ["", "", ".", "..", "...", "a", "b", "dir", "file.txt", "a.b.c", ".profile",
  "x.", "..x", "a..", ".x.y", "C:", "c:", "Z:", "1:", "C:.", "C:..", "c:x", "a:b", "x:", ":",
  "::", "a:", "CON", "con", "CON:", "con:x", "NUL.txt", "COM1", "com9:", "LPT3:", "aux:",
  "AUX", "COM\u00b9:", "lpt\u00b2", "CONx", "?", ".", "server", "share", "UNC", "\u00fc",
  "\u4f8b", "\u{1f600}", "con\u{1f600}", "\u00e9t\u00e9.md", "a b", " ", "$", "%2e", "\u00e4:"];
const SEPARATORS = ["/", "/", "\\", "\\", "//", "\\\\", "/\\", "\\/", "///", ""];
const PREFIXES = ["", "", "", "", "/", "\\", "//", "\\\\", "\\\\?\\", "\\\\.\\", "//./",
  "\\\\server\\share", "//server/share/", "C:", "C:\\", "c:/", "D:", "\\\\?\\C:\\", "./",
  "../", "~/", "CON:", "\\\\server", "//?/"];
const CWDS = ["/home/user", "/", "/tmp/a b/c", "C:\\Users\\me", "c:\\", "D:\\work\\dir",
  "\\\\server\\share\\dir", "relative\\dir", "/C:/x", ""];
const OPS = ["basename", "dirname", "extname", "isAbsolute", "normalize", "join", "resolve"];

function onePath() {
  let s = pick(PREFIXES);
  const n = below(5);
  for (let i = 0; i < n; i++) {
    s += pick(SEGMENTS);
    if (i + 1 < n || chance(0.2)) s += pick(SEPARATORS);
  }
  return s;
}

function generate() {
  const cases = [];
  for (let i = 0; i < COUNT; i++) {
    const style = chance(0.5) ? "posix" : "windows";
    const op = pick(OPS);
    const many = op === "join" || op === "resolve";
    const count = many ? below(5) : 1;
    const args = [];
    for (let j = 0; j < count; j++) args.push(onePath());
    const c = { style, op, args };
    if (op === "resolve") c.cwd = pick(CWDS);
    cases.push(c);
  }
  return cases;
}

function reference({ style, op, args, cwd }) {
  const module = style === "posix" ? path.posix : path.win32;
  if (op === "resolve") {
    const real = process.cwd;
    process.cwd = () => cwd;
    try {
      return module.resolve(...args);
    } finally {
      process.cwd = real;
    }
  }
  if (op === "join") return module.join(...args);
  return module[op](args[0]);
}

const started = Date.now();
const cases = generate();
const request = cases.map((c) => JSON.stringify(c)).join("\n") + "\n";
const child = spawnSync(binary, [], { input: request, maxBuffer: 1 << 30, encoding: "utf8" });
if (child.status !== 0 || child.error) {
  console.error(`path-ops failed: ${child.error || `exit ${child.status}`}\n${child.stderr}`);
  process.exit(1);
}
const answers = child.stdout.split("\n");
if (answers.length !== cases.length + 1) {
  console.error(`path-ops answered ${answers.length - 1} lines for ${cases.length} requests`);
  process.exit(1);
}
const disagreements = [];
for (let i = 0; i < cases.length; i++) {
  const expected = reference(cases[i]);
  const actual = JSON.parse(answers[i]);
  if (expected !== actual) disagreements.push({ ...cases[i], expected, actual });
}
for (const d of disagreements.slice(0, SHOW)) {
  console.log(`  ${d.style} ${d.op} ${JSON.stringify(d.args)}` +
    (d.cwd === undefined ? "" : ` cwd ${JSON.stringify(d.cwd)}`));
  console.log(`    node ${JSON.stringify(d.expected)}`);
  console.log(`    ours ${JSON.stringify(d.actual)}`);
}
const seconds = ((Date.now() - started) / 1000).toFixed(1);
console.log(`paths differential: ${cases.length} requests (seed ${SEED}), ` +
  `${disagreements.length} disagreements, ${seconds} s`);
process.exit(disagreements.length === 0 ? 0 : 1);
