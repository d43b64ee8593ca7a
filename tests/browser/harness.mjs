// Shared set-up for the bridge script's browser tests: a fixture server that answers for the
// site's real host names, Debian Chromium driven by playwright-core, and the script exactly as
// this build prints it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, createPublicKey } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { Duplex } from 'node:stream';
import { after, before, it } from 'node:test';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const CHROMIUM = '/usr/bin/chromium';

// The hosts whose pages belong in the application window.
export const OWN_HOSTS = [
  'veskaro.ru', 'www.veskaro.ru', 'api.veskaro.ru', 'oauth.yandex.ru', 'passport.yandex.ru',
  'id.vk.com', 'oauth.vk.com', 'login.vk.com', 'appleid.apple.com',
];

// Every host a fixture may use. All resolve to the fixture server; nothing leaves the machine.
const HOSTS = [...OWN_HOSTS, 'sub.veskaro.ru', 'example.org', 'other.example'];

function requireSetUp() {
  const problems = [];
  if (!existsSync(join(REPO_ROOT, 'node_modules', 'playwright-core'))) {
    problems.push(`${REPO_ROOT}/node_modules/playwright-core is missing: run \`make deps\``);
  }
  if (!existsSync(CHROMIUM)) {
    problems.push(`${CHROMIUM} is missing: run \`make deps\` (Debian package chromium)`);
  }
  try {
    execFileSync('openssl', ['version'], { stdio: 'ignore' });
  } catch {
    problems.push('openssl is missing: run `make deps` (Debian package openssl)');
  }
  const printer = process.env.VESKARO_PRINT_BRIDGE_SCRIPT;
  if (!printer || !existsSync(printer)) {
    problems.push('VESKARO_PRINT_BRIDGE_SCRIPT must name the built print-bridge-script program');
  }
  if (problems.length) {
    throw new Error(`browser tests cannot run:\n  ${problems.join('\n  ')}`);
  }
  return printer;
}

// The filled script, byte for byte as the program injects it.
export function bridgeScript() {
  return execFileSync(requireSetUp(), { encoding: 'utf8' });
}

// The version the program reports: CMake reads it from config/identity.hpp and hands it over.
export function appVersion() {
  const version = process.env.VESKARO_APP_VERSION;
  if (!version) {
    throw new Error('VESKARO_APP_VERSION must hold the version from config/identity.hpp (CTest sets it)');
  }
  return version;
}

// A throwaway certificate for every fixture host, and the hash of its public key by which the
// browser is told to accept it. Accepting one key at start-up, rather than ignoring certificate
// errors per page, also covers tabs the browser opens before the test has attached to them.
function makeCertificate(dir) {
  const key = join(dir, 'key.pem');
  const cert = join(dir, 'cert.pem');
  const names = HOSTS.map((host) => `DNS:${host}`).join(',');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt',
    'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key, '-out', cert, '-days', '2',
    '-subj', '/CN=veskaro.ru', '-addext', `subjectAltName=${names}`], { stdio: 'ignore' });
  const pem = { key: readFileSync(key), cert: readFileSync(cert) };
  const spki = createPublicKey(pem.cert).export({ type: 'spki', format: 'der' });
  return { ...pem, spkiHash: createHash('sha256').update(spki).digest('base64') };
}

// Serves fixture pages over http and https on one loopback port (the first byte tells TLS apart).
// A page registered with page(html) lives at /fixture/<n> on every host; any other path answers
// with a small landing page. Every request is logged as "<scheme>://<host><path>".
async function startServer(dir) {
  const pages = new Map();
  const requests = [];
  let holding = false;
  const held = [];
  const handler = (scheme) => (req, res) => {
    const url = `${scheme}://${req.headers.host}${req.url}`;
    requests.push(url);
    const fixturePage = pages.get(req.url.replace(/\?.*$/, ''));
    const answer = () => {
      res.writeHead(200, {
        'content-type': 'text/html; charset=utf-8',
        'cache-control': 'no-store',
      });
      res.end(fixturePage ?? landing(url));
    };
    if (fixturePage || !holding) {
      answer();
    } else {
      held.push({ answer, drop: () => res.destroy() });
    }
  };
  const plain = http.createServer(handler('http'));
  const certificate = makeCertificate(dir);
  const secure = https.createServer(certificate, handler('https'));
  const front = net.createServer((socket) => {
    socket.on('error', () => {});
    socket.once('data', (first) => {
      socket.pause();
      if (first[0] === 0x16) {
        secure.emit('connection', replay(socket, first));
      } else {
        socket.unshift(first);
        plain.emit('connection', socket);
      }
      socket.resume();
    });
  });
  await new Promise((done) => front.listen(0, '127.0.0.1', done));
  const paths = new Map();
  return {
    port: front.address().port,
    spkiHash: certificate.spkiHash,
    requests,
    // While held, anything but a fixture page waits for release(): a click's navigation cannot
    // replace the document before the test has heard everything the document had to say.
    hold() {
      holding = true;
    },
    release() {
      holding = false;
      for (const request of held.splice(0)) {
        request.answer();
      }
    },
    // Cuts off what is still held: its page is gone by now.
    drop() {
      holding = false;
      for (const request of held.splice(0)) {
        request.drop();
      }
    },
    page(html) {
      if (!paths.has(html)) {
        paths.set(html, `/fixture/${paths.size + 1}`);
        pages.set(paths.get(html), html);
      }
      return paths.get(html);
    },
    async close() {
      plain.closeAllConnections();
      secure.closeAllConnections();
      await new Promise((done) => front.close(done));
    },
  };
}

// TLS reads a plain socket's handle directly and would miss bytes put back with unshift(), so
// it gets a stream that starts with the first chunk and then follows the socket.
function replay(socket, first) {
  const stream = new Duplex({
    read() {
      socket.resume();
    },
    write(chunk, encoding, done) {
      socket.write(chunk, encoding, done);
    },
    final(done) {
      socket.end(done);
    },
    destroy(error, done) {
      socket.destroy();
      done(error);
    },
  });
  stream.push(first);
  socket.on('data', (chunk) => {
    if (!stream.push(chunk)) {
      socket.pause();
    }
  });
  socket.on('end', () => stream.push(null));
  socket.on('close', () => stream.destroy());
  return stream;
}

function landing(url) {
  return fixture(`<p>${url}</p>`);
}

// A whole fixture document: no favicon request (its 404 would reach the console), then `first`
// (to be the document's first script), the reporter, `head`, and `body`.
export function fixture(body, { head = '', first = '' } = {}) {
  return `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,">
${first}${REPORTER}${head}</head>
<body style="font: 24px sans-serif; margin: 8px">${body}</body></html>`;
}

// The page's own view of events, reported to the test through an exposed binding. Its listeners
// come after the injected scripts' and the page's earlier ones, so they see the final state.
export const REPORTER = `<script>
(() => {
  const report = (data) => veskaroTestReport(data);
  const settle = () => setTimeout(() => report({ kind: 'settled' }), 0);
  for (const type of ['click', 'auxclick', 'contextmenu']) {
    window.addEventListener(type, (event) => {
      report({ kind: type, prevented: event.defaultPrevented, button: event.button });
      settle();
    });
  }
  navigation.addEventListener('navigate', (event) => {
    report({ kind: 'navigate', url: event.destination.url });
  });
})();
</script>`;

// Installed after the bridge script: records every window.open call through the test binding,
// then lets the real one run, so popups still open for real.
export const OPEN_RECORDER = `(() => {
  const open = window.open;
  window.open = function (...args) {
    veskaroTestReport({ kind: 'open', args });
    return open.apply(this, args);
  };
})();`;

// Launches Chromium; playwright-core gives every launch a fresh profile and removes it on close.
async function launch(server) {
  const { chromium } = await import('playwright-core');
  const rules = HOSTS.map((host) => `MAP ${host} 127.0.0.1:${server.port}`).join(', ');
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-quic', `--host-resolver-rules=${rules}`,
      `--ignore-certificate-errors-spki-list=${server.spkiHash}`],
  });
}

// The fixture server and one Chromium for a test file.
export async function startBrowser() {
  requireSetUp();
  const scratch = mkdtempSync(join(tmpdir(), 'veskaro-browser-'));
  let server;
  let browser;
  try {
    server = await startServer(scratch);
    browser = await launch(server);
  } catch (error) {
    await server?.close();
    rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
  return {
    server,
    browser,
    async close() {
      try {
        await browser.close();
        await server.close();
      } finally {
        rmSync(scratch, { recursive: true, force: true });
      }
    },
  };
}

// A fresh browser context with one page, for one group of cases: what a group leaves behind (late
// popups, say) goes away with its context. Everything the pages report, every popup, download and
// console message is collected for the case that is running.
export async function openSession({ server, browser },
  { bridge = true, recordOpen = true, beforeBridge = null } = {}) {
  const context = await browser.newContext({ acceptDownloads: true });
  context.setDefaultTimeout(10_000);

  const reports = [];
  const popups = [];
  const downloads = [];
  const consoleMessages = [];
  const waiters = new Set();
  const notify = () => {
    for (const waiter of waiters) {
      waiter();
    }
  };
  await context.exposeBinding('veskaroTestReport', ({ frame }, data) => {
    reports.push({ ...data, frame });
    notify();
  });
  if (beforeBridge) {
    await context.addInitScript({ content: beforeBridge });
  }
  if (bridge) {
    await context.addInitScript({ content: bridgeScript() });
  }
  if (recordOpen) {
    await context.addInitScript({ content: OPEN_RECORDER });
  }
  context.on('console', (message) => consoleMessages.push(`${message.type()}: ${message.text()}`));
  context.on('weberror', (error) => consoleMessages.push(`error: ${error.error().message}`));

  const page = await context.newPage();
  page.on('download', (download) => {
    downloads.push(download);
    notify();
  });
  context.on('page', (popup) => {
    popups.push(popup);
    popup.on('framenavigated', notify);
    notify();
  });

  // Resolves with the first value `pick` returns that is not undefined, re-checked on every event.
  // The limit only turns a hang into a failure that names what never came.
  const until = (pick, what = 'an awaited event') => new Promise((resolveWith, reject) => {
    const limit = setTimeout(() => {
      waiters.delete(check);
      reject(new Error(`gave up waiting for ${what}`));
    }, 30_000);
    const check = () => {
      const value = pick();
      if (value !== undefined) {
        clearTimeout(limit);
        waiters.delete(check);
        resolveWith(value);
      }
    };
    waiters.add(check);
    check();
  });

  return {
    server, browser, context, page, reports, popups, downloads, consoleMessages, until,
    url(host, body, options) {
      return `https://${host}${server.page(fixture(body, options))}`;
    },
    // Loads a fresh fixture document and forgets what earlier cases left behind.
    async load(url) {
      await Promise.all(popups.splice(0).map((popup) => popup.close()));
      await page.goto(url);
      server.drop();
      server.hold();
      reports.length = 0;
      downloads.length = 0;
      consoleMessages.length = 0;
      server.requests.length = 0;
    },
    async close() {
      await context.close();
    },
  };
}

// Runs `act` (a click) and waits until `frame`'s own listeners have seen the resulting event and
// the task that dispatched it, default action included, is over: the page reports "settled" from
// a zero-delay timer. Only then are the navigations the click started let through, unless
// `release` is false (Playwright's click itself waits for them, so it is not awaited first).
// Returns what the page saw.
export async function clickAndSettle(session, frame, act, { release = true } = {}) {
  const { reports } = session;
  const acting = act();
  const failed = acting.then(() => new Promise(() => {}));
  const end = await Promise.race([failed, session.until(() => {
    const at = reports.findIndex((r) => r.kind === 'settled' && r.frame === frame);
    return at >= 0 ? at : undefined;
  }, 'the page to see the click')]);
  // Held back, the navigation is cancelled by the next load(), which ends the click either way.
  if (release) {
    session.server.release();
    await acting;
  }
  const upToEnd = reports.slice(0, end);
  const seenAt = upToEnd.findIndex((r) => r.frame === frame && MOUSE_EVENTS.includes(r.kind));
  return {
    event: upToEnd[seenAt].kind,
    prevented: upToEnd[seenAt].prevented,
    // window.open is only ever called while the click is dispatched, before the page sees it.
    opens: upToEnd.filter((r) => r.kind === 'open').map((r) => r.args),
    opensAfterEvent: upToEnd.slice(seenAt).filter((r) => r.kind === 'open').length,
    navigations: upToEnd.filter((r) => r.kind === 'navigate' && r.frame === frame)
      .map((r) => r.url),
  };
}

const MOUSE_EVENTS = ['click', 'auxclick', 'contextmenu'];

// Checks one outcome against its expectation:
//   prevented  whether the page's own listener saw the event prevented
//   open       the address handed to window.open(…, '_blank'), or absent for no call
//   navigated  the address a navigation of `frame` started for, or absent for none
//   lands      where `frame` ends up; absent: it stays at `stays`; null: the navigation that
//              started is held back (see clickAndSettle) and never lands
//   popup      the address a real popup ends at; null: no popup; undefined: not checked
//   download   the address of a download the browser starts, or absent for none
export async function expectOutcome(session, frame, stays, outcome, expected) {
  assert.equal(outcome.event, expected.event ?? 'click', 'event the page saw');
  assert.equal(outcome.prevented, expected.prevented, 'default action prevented');
  assert.deepEqual(outcome.opens, expected.open ? [[expected.open, '_blank']] : [], 'window.open');
  assert.equal(outcome.opensAfterEvent, 0, 'window.open after the page saw the event');
  assert.deepEqual(outcome.navigations, expected.navigated ? [expected.navigated] : [],
    'navigations started in the frame');
  if (expected.popup) {
    const popup = await session.until(() => session.popups.find((p) => p.url() === expected.popup),
      `a popup at ${expected.popup}`);
    await popup.waitForLoadState();
    assert.equal(session.popups.length, 1, 'popups');
    assert.ok(session.server.requests.includes(asRequested(expected.popup)),
      'popup address was requested');
  } else if (expected.popup === null) {
    assert.deepEqual(session.popups.map((p) => p.url()), [], 'popups');
  }
  if (expected.download) {
    const download = await session.until(() => session.downloads[0], 'a download');
    assert.equal(download.url(), expected.download);
    await download.cancel();
  } else {
    assert.deepEqual(session.downloads.map((d) => d.url()), [], 'downloads');
  }
  if (expected.lands) {
    await frame.waitForURL(expected.lands);
    assert.ok(session.server.requests.includes(asRequested(expected.lands)),
      'landing address was requested');
  } else if (expected.lands === undefined) {
    assert.equal(frame.url(), stays, 'frame stays where it was');
  }
  assert.deepEqual(session.consoleMessages, [], 'console');
}

// How the fixture server logs a request for `address` (user name, password and fragment are not
// sent).
function asRequested(address) {
  const url = new URL(address);
  url.username = '';
  url.password = '';
  url.hash = '';
  return url.href;
}

// Addresses the click tables share.
export const OUT = 'https://example.org/page';
export const INSIDE = 'https://veskaro.ru/next';

// The expectation for a link the browser follows in this window by itself.
export const browserLoads = (address, extra = {}) => ({
  prevented: false, navigated: address, lands: address, popup: null, ...extra,
});

// The one link of a click case's page.
export function anchor({ href, target, download, inner = 'the link' }) {
  const attributes = [
    href === undefined ? '' : ` href="${href}"`,
    target === undefined ? '' : ` target="${target}"`,
    download ? ' download' : '',
  ].join('');
  return `<a id="link"${attributes}>${inner}</a>`;
}

// Registers one test per case, all in a context of their own (nothing one table leaves behind
// reaches the next). Each case loads its page on https://veskaro.ru, clicks as it says (a plain
// left click on #link by default) and checks the outcome against `expected` (see expectOutcome).
export function clickTable(chromium, cases) {
  let session;
  before(async () => {
    session = await openSession(chromium());
  });
  after(async () => {
    await session?.close();
  });
  for (const c of cases) {
    it(c.name, async () => {
      const url = session.url('veskaro.ru', c.body ?? anchor(c.link), { head: c.head });
      await session.load(url);
      const { page } = session;
      const act = c.act ?? (() => page.click(c.selector ?? '#link', c.click));
      const outcome = await clickAndSettle(session, page.mainFrame(), () => act(page), {
        release: c.expected.lands !== null,
      });
      await expectOutcome(session, page.mainFrame(), url, outcome, c.expected);
      if (c.check) {
        await c.check(page);
      }
    });
  }
}

// Starts Chromium for the test file that calls it; returns a getter for the running instance.
export function chromiumForFile() {
  let chromium;
  before(async () => {
    chromium = await startBrowser();
  });
  after(async () => {
    await chromium?.close();
  });
  return () => chromium;
}

