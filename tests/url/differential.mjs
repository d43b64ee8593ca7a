// Differential test: our url-parse against the reference implementation (npm whatwg-url) on
// generated hostile inputs, some of them followed by a setter. Every getter must agree.
//
//   node tests/url/differential.mjs path/to/url-parse [--count N] [--seed S] [--show K]
//
// whatwg-url brings its own tr46, which may carry a newer Unicode version than our tables (made
// from tr46 6.0.0). A disagreement on an input whose code points have different IDNA data in the
// two versions is reported as a Unicode-version difference and does not fail the test, provided
// the two agree again once those code points are replaced; any other disagreement fails it.
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import process from "node:process";

const require = createRequire(import.meta.url);
const GETTERS = ["href", "origin", "protocol", "username", "password", "host", "hostname", "port",
  "pathname", "search", "hash"];

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}

const binary = process.argv[2];
if (!binary || binary.startsWith("--")) {
  console.error("usage: node differential.mjs path/to/url-parse [--count N] [--seed S]");
  process.exit(2);
}
const COUNT = option("--count", 120000);
const SEED = option("--seed", 20260719);
const SHOW = option("--show", 20);

let URL;
try {
  // whatwg-url 17 asks for a newer Node than 20 but runs; keep its warning out of the log.
  const emit = process.emitWarning;
  process.emitWarning = () => {};
  ({ URL } = require("whatwg-url"));
  process.emitWarning = emit;
} catch {
  // Without the reference there is no comparison; a run without it must never pass.
  console.error("url differential: whatwg-url is not installed (run `make deps` or `npm ci`)");
  process.exit(1);
}

// ---------------------------------------------------------------- seeded generator

// xoshiro128** seeded through splitmix32: small, fast and the same on every machine.
function makeRandom(seed) {
  let s = seed >>> 0;
  const split = () => {
    s = (s + 0x9e3779b9) >>> 0;
    let z = s;
    z = Math.imul(z ^ (z >>> 16), 0x85ebca6b) >>> 0;
    z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35) >>> 0;
    return (z ^ (z >>> 16)) >>> 0;
  };
  const st = [split(), split(), split(), split()];
  const rotl = (x, k) => ((x << k) | (x >>> (32 - k))) >>> 0;
  const next = () => {
    const result = Math.imul(rotl(Math.imul(st[1], 5) >>> 0, 7), 9) >>> 0;
    const t = (st[1] << 9) >>> 0;
    st[2] ^= st[0];
    st[3] ^= st[1];
    st[1] ^= st[2];
    st[0] ^= st[3];
    st[2] ^= t;
    st[3] = rotl(st[3], 11);
    return result;
  };
  const below = (n) => Math.floor((next() / 4294967296) * n);
  return {
    below,
    chance: (p) => next() / 4294967296 < p,
    pick: (list) => list[below(list.length)],
  };
}

const rng = makeRandom(SEED);
const { below, chance, pick } = rng;

const SCHEMES = ["http", "https", "HTTP", "hTtPs", "ws", "WSS", "ftp", "file", "FILE", "fIlE",
  "blob", "data", "javascript", "mailto", "sc", "foo", "a+b-c.d", "web+demo", "urn", "git",
  "x", "1http", "h\ttp", "ht%74p", "Ü"];
const SEPARATORS = [":", "://", ":/", ":///", "://///", ":\\\\", ":\\/", ":/\\", ":\\", "",
  ":////", ": //"];
const USERINFO = ["", "", "", "", "user@", "u:p@", "@", ":@", "a@b@", "a:b:c@", "u%40:p%3A@",
  "\u00fc:\u00df@", "us er:pa ss@", "u:@", ":p@", "a\tb@", "%zz@", "[:]@", "us/er@"];
const LABELS = ["example", "EXAMPLE", "a", "xn--a", "xn--", "XN--FA-HIA", "xn--fa-hia",
  "xn--zca", "xn--ls8h", "xn--abc-", "xn--53h", "xn--nxasmq6b", "xn--8i7caa", "xn--board-ngr",
  "xn--xn--a", "xn---", "localhost", "LOCALHOST", "com", "0", "09", "0x", "0X1f", "255", "256",
  "4294967295", "4294967296", "0x7f", "017", "1e3", "a_b", "-a", "a-", "ab--c", "%41",
  "ex%2Eample", "%2e", "%e2%98%95", "%C3%A9", "%ef%bc%8e", "fa\u00df", "\u00df",
  "\uff21\uff22", "\u4f8b\u3048", "\u30c6\u30b9\u30c8", "\u043c\u043e\u0439", "\u0627\u0628",
  "\u05d0", "\u05d01", "\u0661\u0662", "\u0628\u200c\u0628", "\u0915\u094d\u200c\u0937",
  "\u2167", "\u2460", "\u2121", "\ufeffx", "a\u00adb", "\u3002", "\uff0e", "\u2488",
  "\u2615", "\ud83d\udca9", "\u0130", "\u03c2", "\u1e9e", "[::1]"];
// Labels that make most hosts fail; drawn less often so that more inputs reach the getters.
const HOSTILE_LABELS = ["%zz", "%", "%00", "%7f", "%ff", "1\u05d0", "a\u200cb", "a\u200db",
  "\u0301a", "\uff05", "\ud800", "\udfff", "\ufffd", "a\u0020b", "a<b", "a^b", "a|b",
  "a\u007fb", "a\u0001b", "\u0558", "\u1ade", "\ua7dd"];
const PORTS = ["", "", "", "", ":", ":80", ":443", ":21", ":0", ":65535", ":00080", ":8080"];
const HOSTILE_PORTS = [":65536", ":8a", ": 80", ":99999999999", ":-1", ":0x50"];
const SEGMENTS = ["", "a", "B", ".", "..", "%2e", "%2E", ".%2e", "%2e.", "%2E%2e", "...",
  "C:", "c|", "C|", "D:", "a b", "\u00fc", "%zz", "%", "%2f", "\u0001", "{}^`", "'\"<>",
  "a?b", "a#b", "\\", "\t", "index.html", "..\\..", "C:..", "%00"];
const QUERIES = ["", "", "?", "?a=b", "?'\"<>`", "? #", "?%zz", "?\u00fc", "?a b", "??",
  "?\u0000", "?{}"];
const FRAGMENTS = ["", "", "#", "#a b", "#`\"<>", "#\u00fc", "#\u0000", "##", "#%zz", "#?"];
const JUNK = ["", "", "", "", " ", "\t", "\n", "\r", "\u0000", "\u001f", "  \t", "\u00a0",
  "\ufeff"];
const RELATIVE = ["", ".", "..", "./a", "../a", "../../../../x", "//host/x", "/path",
  "?q", "#f", "\\\\host\\x", "\\x", "C:/x", "C|\\x", "/C:", "/c|/x", "file:C:/x",
  "file:/x", "file:x", "http:foo", "http:/foo", "https:foo", "sc:foo", "//", "///", "..\\..",
  "/..//x", "a/./b/../c", "%2e%2e/x", "#", "?", "//@", "//:80", "//[::1]:1/"];
const BASES = [null, null, null, "http://example.com/a/b?q#f",
  "https://user:pass@h.example:8443/dir/file", "http://[::1]/x/y", "file:///C:/dir/file",
  "file://host/share/file", "file:///", "sc://opaque-host/p/q", "sc:/a/b", "sc:a/b",
  "mailto:someone@example.com", "data:text/plain,hi?q", "blob:https://example.com/uuid",
  "foo://", "ws://h:81/", "invalid base"];

function hex(n) {
  return n.toString(16);
}

function ipv4() {
  const parts = 1 + below(5);
  const out = [];
  for (let i = 0; i < parts; i++) {
    const n = chance(0.1) ? below(2 ** 32) : chance(0.2) ? 256 + below(1000) : below(256);
    const form = below(5);
    if (form === 0) out.push("0x" + (chance(0.5) ? hex(n) : hex(n).toUpperCase()));
    else if (form === 1) out.push("0" + n.toString(8));
    else if (form === 2 && chance(0.2)) out.push("0x");
    else out.push(String(n));
  }
  let s = out.join(".");
  if (chance(0.1)) s += ".";
  if (chance(0.05)) s += "..";
  if (chance(0.05)) s = s.replace(".", "%2e");
  return s;
}

function ipv6() {
  const pieces = [];
  const count = chance(0.2) ? below(10) : 8;
  for (let i = 0; i < count; i++) {
    const v = chance(0.4) ? 0 : below(0x10000);
    let h = hex(v);
    if (chance(0.1)) h = "0" + h;
    if (chance(0.2)) h = h.toUpperCase();
    pieces.push(h);
  }
  if (chance(0.3) && pieces.length >= 2) {
    pieces.splice(pieces.length - 2, 2, ipv4PiecesForV6());
  }
  let s = pieces.join(":");
  if (chance(0.5)) {
    // Compress a random run (sometimes twice, which must fail).
    const a = below(pieces.length + 1);
    const b = a + below(3);
    s = pieces.slice(0, a).join(":") + "::" + pieces.slice(b).join(":");
    if (chance(0.05)) s += "::1";
  }
  if (chance(0.05)) s = s.replace(/:/, "%3A");
  if (chance(0.03)) s += "%251";
  return chance(0.97) ? "[" + s + "]" : "[" + s;
}

function ipv4PiecesForV6() {
  const n = chance(0.9) ? 4 : 3 + below(3);
  const parts = [];
  for (let i = 0; i < n; i++) parts.push(chance(0.05) ? "0" + below(10) : String(below(chance(0.1) ? 300 : 256)));
  return parts.join(".");
}

function host() {
  const kind = below(10);
  if (kind === 0) return ipv4();
  if (kind === 1) return ipv6();
  const labels = [];
  const n = 1 + below(4);
  for (let i = 0; i < n; i++) labels.push(pick(chance(0.08) ? HOSTILE_LABELS : LABELS));
  let s = labels.join(chance(0.9) ? "." : pick(["\u3002", "%2e", "..", "\uff0e"]));
  if (chance(0.1)) s += ".";
  if (chance(0.05)) s = s.toUpperCase();
  return s;
}

function port() {
  return pick(chance(0.05) ? HOSTILE_PORTS : PORTS);
}

function path() {
  const n = below(5);
  let s = "";
  for (let i = 0; i < n; i++) s += pick(["/", "/", "/", "\\", "//"]) + pick(SEGMENTS);
  if (chance(0.1)) s += "/";
  return s;
}

function absolute() {
  return pick(JUNK) + pick(SCHEMES) + pick(SEPARATORS) + pick(USERINFO) + host() + port() +
    path() + pick(QUERIES) + pick(FRAGMENTS) + pick(JUNK);
}

function opaque() {
  return pick(["mailto:", "javascript:", "data:", "urn:", "sc:", "blob:", "x:"]) +
    pick(["", " ", "a b ", "alert(1)", "text/html,<p>", "isbn:123", "%zz", "\u00fc",
      "https://example.com:443/u", "http://[::1]:80/", "ftp://x/", "file:///x", "blob:x",
      "https://\u00e9.com/", "https://xn--a/"]) +
    pick(["", " ", "  "]) + pick(QUERIES) + pick(["", " "]) + pick(FRAGMENTS);
}

function relative() {
  if (chance(0.5)) return pick(RELATIVE) + path() + pick(QUERIES) + pick(FRAGMENTS);
  return "//" + pick(USERINFO) + host() + port() + path() + pick(QUERIES);
}

// Random bytes from a soup of meaningful code points, to reach odd states.
function soup() {
  const chars = ["/", "\\", "?", "#", "@", ":", "[", "]", "%", ".", "0", "1", "9", "x", "X", "a",
    "f", "F", "C", "|", " ", "\t", "\n", "\u0000", "\u007f", "\u00fc", "\u3002", "\u200c",
    "\ud800", "%2e", "%41", "xn--", "file:", "http:", "sc:"];
  let s = "";
  const n = 1 + below(16);
  for (let i = 0; i < n; i++) s += pick(chars);
  return s;
}

function mutate(s) {
  if (s.length === 0) return s;
  const i = below(s.length + 1);
  switch (below(4)) {
    case 0: return s.slice(0, i) + pick(["\t", "\n", "\r"]) + s.slice(i);
    case 1: return s.slice(0, i) + pick(["%", "@", ":", "/", "\\", "#", "?", "[", "]"]) + s.slice(i);
    case 2: return s.slice(0, i) + s.slice(i + 1);
    default: return s.slice(0, i).toUpperCase() + s.slice(i);
  }
}

const SETTER_URLS = ["http://user:pass@example.com:8080/a/b?q#f", "https://example.com/",
  "file:///C:/x/y", "file://host/share/x", "file:///", "sc://h/p?q#f", "sc:/p", "sc:opaque?q",
  "sc://", "sc:///x", "mailto:a@b", "blob:https://a.example/b", "ws://h:81/", "ftp://h/x",
  "http://[::1]/", "http://1.2.3.4/x", "data:,x", "http://h/a/../b", "javascript:alert(1)",
  "web+demo:/.//p"];
const SETTERS = ["href", "protocol", "username", "password", "host", "hostname", "port",
  "pathname", "search", "hash"];

function setterValue(attribute) {
  switch (attribute) {
    case "href": return chance(0.7) ? absolute() : relative();
    case "protocol":
      return pick(["http", "https", "HTTPS:", "ws", "wss", "ftp", "file", "sc", "foo", "mailto",
        "blob", "ht tp", "1x", "a+b", "x:y", "https://other", "", "\tfile", "ü"]) +
        (chance(0.2) ? pick([":", "://", "::", "/"]) : "");
    case "username":
    case "password":
      return pick(["", "u", "a b", "@", ":", "\u00fc", "%41", "a\tb", "x/y", "[]", "%zz"]);
    case "host":
    case "hostname":
      return (chance(0.1) ? "" : host()) + (chance(0.3) ? port() : "") +
        (chance(0.2) ? path() : "") + (chance(0.1) ? pick(QUERIES) : "");
    case "port":
      return pick(["", "0", "80", "443", "21", "8080", "65535", "65536", "8a", "a8", " 80",
        "\t81", "0x50", "99999999999", "-1", "123/x", "12?3", "\u0661"]);
    case "pathname":
      return pick(["", "/", "x", "C|/x", "//x", "\\x\\y", "/a?b#c", "../..", "%2e/x", " a "]) +
        (chance(0.5) ? path() : "");
    case "search":
      return pick(QUERIES) + (chance(0.2) ? "#x" : "") + (chance(0.1) ? " \t" : "");
    default:
      return pick(FRAGMENTS) + (chance(0.2) ? "#?x" : "");
  }
}

function generate() {
  const cases = [];
  for (let i = 0; i < COUNT; i++) {
    const kind = below(20);
    if (kind >= 17) {
      // A setter on a URL that mostly parses.
      const set = pick(SETTERS);
      const input = chance(0.6) ? pick(SETTER_URLS) : absolute();
      cases.push({ input, base: null, set, value: setterValue(set) });
      continue;
    }
    let input;
    let base = null;
    if (kind < 8) input = absolute();
    else if (kind < 10) input = opaque();
    else if (kind < 15) {
      input = relative();
      base = pick(BASES);
    } else input = soup();
    if (kind >= 10 && base === null && chance(0.5)) base = pick(BASES);
    if (chance(0.15)) input = mutate(input);
    cases.push({ input, base });
  }
  return cases;
}

// ---------------------------------------------------------------- reference and comparison

function reference(input, base, set, value) {
  let u;
  try {
    u = base === null ? new URL(input) : new URL(input, base);
  } catch {
    return { failure: true };
  }
  if (set !== undefined) {
    try {
      u[set] = value;
    } catch {
      // The href setter throws on a value that does not parse; the URL stays as it was.
    }
  }
  const out = {};
  for (const g of GETTERS) out[g] = u[g];
  return out;
}

function differs(a, b) {
  if (a.failure || b.failure) return !(a.failure && b.failure);
  return GETTERS.some((g) => a[g] !== b[g]);
}

// Code points whose IDNA data differ between our tr46 and whatwg-url's.
function unicodeVersionCheck() {
  let ours, theirs;
  try {
    ours = {
      table: require("tr46/lib/mappingTable.json"),
      regexes: require("tr46/lib/regexes.js"),
    };
    const inner = createRequire(require.resolve("whatwg-url"));
    theirs = {
      table: inner("tr46/lib/mappingTable.json"),
      regexes: inner("tr46/lib/regexes.js"),
    };
  } catch {
    return { test: () => false, neutralize: (text) => text };
  }
  const status = (table, cp) => {
    let lo = 0;
    let hi = table.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const [range] = table[mid];
      const first = Array.isArray(range) ? range[0] : range;
      const last = Array.isArray(range) ? range[1] : range;
      if (cp < first) hi = mid - 1;
      else if (cp > last) lo = mid + 1;
      else return JSON.stringify(table[mid].slice(1));
    }
    return "";
  };
  const classes = (set) => Object.keys(set.regexes).map((n) => new RegExp(`[${classOf(set.regexes[n])}]`, "u"));
  const ourClasses = classes(ours);
  const theirClasses = classes(theirs);
  const changed = (cp) => {
    if (status(ours.table, cp) !== status(theirs.table, cp)) return true;
    const ch = String.fromCodePoint(cp);
    return ourClasses.some((re, i) => re.test(ch) !== theirClasses[i].test(ch));
  };
  const test = (input) => {
    let text = input;
    try {
      text += decodeURIComponent(input.replace(/%(?![0-9a-fA-F]{2})/g, "%25"));
    } catch {
      // Invalid UTF-8 in the escapes: the raw input is all there is.
    }
    for (const ch of text) {
      const cp = ch.codePointAt(0);
      if (cp >= 0x80 && changed(cp)) return true;
    }
    return false;
  };
  // The same text with those code points replaced by "a", to check everything else.
  const neutralize = (text) =>
    [...text].map((ch) => (ch.codePointAt(0) >= 0x80 && changed(ch.codePointAt(0)) ? "a" : ch))
      .join("");
  return { test, neutralize };
}

// The union of a regex's character classes, as the inside of one class.
function classOf(regex) {
  const classes = regex.source.match(/\[(?:\\.|[^\]\\])*\]/g) || [];
  return classes.map((c) => c.slice(1, -1)).join("");
}

// ---------------------------------------------------------------- run

function runOurs(list) {
  const request = list.map((c) => JSON.stringify(c)).join("\n") + "\n";
  const child = spawnSync(binary, [], { input: request, maxBuffer: 1 << 30, encoding: "utf8" });
  if (child.status !== 0 || child.error) {
    console.error(`url-parse failed: ${child.error || `exit ${child.status}`}\n${child.stderr}`);
    process.exit(1);
  }
  const answers = child.stdout.split("\n");
  if (answers.length !== list.length + 1) {
    console.error(`url-parse answered ${answers.length - 1} lines for ${list.length} inputs`);
    process.exit(1);
  }
  return answers.slice(0, list.length).map((line) => JSON.parse(line));
}

const baseCache = new Map();
function expectedFor({ input, base, set, value }) {
  if (base === null) return reference(input, null, set, value);
  if (!baseCache.has(base)) baseCache.set(base, reference(base, null).failure !== true);
  return baseCache.get(base) ? reference(input, base) : { failure: true };
}

const started = Date.now();
const cases = generate();
const answers = runOurs(cases);
const unicodeVersion = unicodeVersionCheck();
const disagreements = [];
const versionDifferences = [];
let failures = 0;
for (let i = 0; i < cases.length; i++) {
  const expected = expectedFor(cases[i]);
  if (expected.failure) failures++;
  const actual = answers[i];
  if (!differs(expected, actual)) continue;
  const entry = { ...cases[i], expected, actual };
  const { input, value } = cases[i];
  if (unicodeVersion.test(input + (value ?? ""))) versionDifferences.push(entry);
  else disagreements.push(entry);
}

// A Unicode-version difference only counts as explained if the two agree once the newer code
// points are replaced.
if (versionDifferences.length > 0) {
  const rechecks = versionDifferences.map((d) => {
    const c = { input: unicodeVersion.neutralize(d.input), base: d.base };
    if (d.set !== undefined) Object.assign(c, { set: d.set, value: unicodeVersion.neutralize(d.value) });
    return c;
  });
  const rechecked = runOurs(rechecks);
  rechecks.forEach((c, i) => {
    const expected = expectedFor(c);
    if (differs(expected, rechecked[i])) disagreements.push({ ...c, expected, actual: rechecked[i] });
  });
}

const show = (title, list, limit) => {
  if (list.length === 0) return;
  console.log(`${title} (${list.length}, showing ${Math.min(limit, list.length)}):`);
  for (const d of list.slice(0, limit)) {
    const getter = d.expected.failure || d.actual.failure
      ? "failure"
      : GETTERS.find((g) => d.expected[g] !== d.actual[g]);
    const setter = d.set === undefined ? "" : ` then ${d.set} = ${JSON.stringify(d.value)}`;
    console.log(`  input ${JSON.stringify(d.input)} base ${JSON.stringify(d.base)}${setter} [${getter}]`);
    console.log(`    reference ${JSON.stringify(d.expected)}`);
    console.log(`    ours      ${JSON.stringify(d.actual)}`);
  }
};
show("Unicode-version differences (whatwg-url's tr46 is newer than our tables)",
  versionDifferences, Math.min(SHOW, 3));
show("DISAGREEMENTS", disagreements, SHOW);
const seconds = ((Date.now() - started) / 1000).toFixed(1);
console.log(`url differential: ${cases.length} inputs (seed ${SEED}, ${failures} failures in the ` +
  `reference), ${disagreements.length} disagreements, ${versionDifferences.length} explained by ` +
  `the Unicode version, ${seconds} s`);
console.log(`${cases.length - disagreements.length} passed, ${disagreements.length} failed`);
process.exit(disagreements.length === 0 ? 0 : 1);
