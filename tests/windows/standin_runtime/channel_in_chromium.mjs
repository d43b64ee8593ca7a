// The page side of the Windows page channel in Chromium, the engine WebView2 embeds: the scripts
// the program registered with its web view (read from the stand-in's record), a
// window.chrome.webview stand-in in each frame, and the program itself answering: each message
// the channel posts goes out on standard output to the driver, which plays it to the program as
// the frame's web message and writes back on standard input what the program then posted, to
// that frame or another (a wait for events answered once an event comes).
//
// usage: node channel_in_chromium.mjs SCRIPTS.json   (a JSON array of script texts, in order)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';

const CHROMIUM = '/usr/bin/chromium';
const SITE = 'https://veskaro.ru/';
const OTHER = 'https://example.org/';
const QUIET_MS = 300;
const REPLY_MS = 30000;

// What WebView2 gives every frame: postMessage to the host, and the host's messages as events.
const WEBVIEW_STANDIN = `(() => {
  const listeners = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(message) { window.__standinPost(JSON.stringify(message)); },
    addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
    removeEventListener() {},
  };
  window.__standinDeliver = (json) => {
    const data = JSON.parse(json);
    for (const listener of listeners) listener({ data });
  };
})();`;

// A page's own use of the channel: one call, and the reply it got (or "no reply").
const PAGE_CALLER = `(() => {
  window.__replies = [];
  window.addEventListener('message', (event) => {
    if (event.data && event.data.kind === 'veskaro-reply') window.__replies.push(event.data);
  });
  window.__invoke = (message, wait = ${REPLY_MS}) => new Promise((resolve) => {
    const timer = setTimeout(() => resolve('no reply'), wait);
    window.addEventListener('message', function heard(event) {
      if (event.data && event.data.kind === 'veskaro-reply' && event.data.id === message.id) {
        clearTimeout(timer);
        window.removeEventListener('message', heard);
        resolve(event.data);
      }
    });
    window.postMessage(Object.assign({ kind: 'veskaro-invoke' }, message), '*');
  });
})();`;

const TOP = `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"></head>
<body><iframe name="own" src="${SITE}frame"></iframe><iframe name="other" src="${OTHER}frame"></iframe>
</body></html>`;
const FRAME = '<!doctype html><html><head><meta charset="utf-8"></head><body>frame</body></html>';

const scripts = JSON.parse(readFileSync(process.argv[2], 'utf8'));

// What the program posted after each message, by the message's number.
const waiting = new Map();
createInterface({ input: process.stdin }).on('line', (line) => {
  const { seq, reply } = JSON.parse(line);
  waiting.get(seq)?.(reply);
  waiting.delete(seq);
});
let sequence = 0;
function toProgram(frame, json) {
  const seq = ++sequence;
  const name = frame.parentFrame() ? frame.name() : 'top';
  process.stdout.write(`${JSON.stringify({ seq, frame: name, source: frame.url(), json })}\n`);
  return new Promise((resolve) => waiting.set(seq, resolve));
}

const posted = [];
let page = null;
// While held, the program's replies are kept and handed over later, in reverse order.
let held = null;

const { chromium } = await import('playwright-core');
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const context = await browser.newContext();
  // Nothing leaves the machine: every document is one of these.
  await context.route('**/*', (route) => route.fulfill({
    status: 200, contentType: 'text/html; charset=utf-8',
    body: new URL(route.request().url()).pathname === '/' ? TOP : FRAME,
  }));
  const frameNamed = (name) => (name === 'top' ? page.mainFrame()
    : page.frames().find((f) => f.parentFrame() && f.name() === name));
  await context.exposeBinding('__standinPost', async ({ frame }, json) => {
    posted.push({ frame: frame.parentFrame() ? frame.name() : 'top', message: JSON.parse(json) });
    for (const reply of await toProgram(frame, json)) {
      const deliver = () => frameNamed(reply.frame).evaluate((text) => window.__standinDeliver(text), reply.json);
      if (held) held.push(deliver); else await deliver();
    }
  });
  await context.addInitScript(WEBVIEW_STANDIN);
  for (const script of scripts) await context.addInitScript(script);
  await context.addInitScript(PAGE_CALLER);
  page = await context.newPage();
  await page.goto(SITE);
  const frames = Object.fromEntries(page.frames().filter((f) => f.parentFrame())
    .map((f) => [f.name(), f]));
  assert.deepEqual(Object.keys(frames).sort(), ['other', 'own']);
  posted.length = 0;  // only what this test's calls posted
  const invoke = (frame, message, wait) =>
    frame.evaluate(([m, w]) => window.__invoke(m, w), [message, wait]);

  // A round trip from the site's own document.
  assert.deepEqual(await invoke(page.mainFrame(), { id: 'a', command: 'window:title', args: null }),
    { kind: 'veskaro-reply', id: 'a', ok: true, value: 'Veskaro' });

  // An error comes back as one.
  assert.deepEqual(await invoke(page.mainFrame(), { id: 'b', command: 'no:such' }),
    { kind: 'veskaro-reply', id: 'b', ok: false, error: 'command no:such not allowed' });

  // Replies find their calls by id, whatever their order.
  held = [];
  const both = Promise.all([
    invoke(page.mainFrame(), { id: 'c', command: 'app:identifier' }),
    invoke(page.mainFrame(), { id: 'd', command: 'window:title' }),
  ]);
  while (held.length < 2) await new Promise((done) => setTimeout(done, 20));
  const replies = held.reverse();
  held = null;
  for (const deliver of replies) await deliver();
  const [identifier, title] = await both;
  assert.equal(identifier.value, 'ru.veskaro.desktop');
  assert.equal(title.value, 'Veskaro');

  // A call that cannot be sent is answered on the page and never reaches the program.
  const before = posted.length;
  const malformed = await invoke(page.mainFrame(), { id: 'e', command: 42 });
  assert.equal(malformed.ok, false);
  assert.equal(posted.length, before);

  // Foreign messages: replies to no call, messages of another kind, and calls posted to this
  // window by another one are ignored.
  await page.mainFrame().evaluate(() => {
    window.__standinDeliver(JSON.stringify({ kind: 'veskaro-native-reply', id: 99999, ok: true, value: 1 }));
    window.__standinDeliver(JSON.stringify({ kind: 'something-else', id: 1, ok: true, value: 1 }));
    window.__standinDeliver('null');
  });
  await frames.own.evaluate(() => window.parent.postMessage(
    { kind: 'veskaro-invoke', id: 'f', command: 'window:title', args: null }, '*'));
  await page.waitForTimeout(QUIET_MS);
  assert.deepEqual((await page.mainFrame().evaluate(() => window.__replies)).map((r) => r.id),
    ['a', 'b', 'd', 'c', 'e'], 'the replies handed over in reverse order');
  assert.equal(posted.length, before);

  // A frame's call is answered in that frame, for the frame's own origin: a frame of another
  // site cannot claim the site's by writing it into the call.
  assert.deepEqual(await invoke(frames.own, { id: 'g', command: 'window:title' }),
    { kind: 'veskaro-reply', id: 'g', ok: true, value: 'Veskaro' });
  assert.deepEqual(
    await invoke(frames.other, { id: 'h', command: 'window:title', origin: 'https://veskaro.ru' }),
    { kind: 'veskaro-reply', id: 'h', ok: false, error: 'command window:title not allowed' });
  assert.deepEqual(posted.map((p) => p.frame), ['top', 'top', 'top', 'top', 'own', 'other']);
  for (const { message } of posted) {
    assert.deepEqual(Object.keys(message).sort(), ['args', 'command', 'document', 'id'],
      'the program hears no origin from the page');
    assert.match(message.document, /^[0-9a-f]{32}$/);
  }

  // A frame that listens gets its events through the wait its channel keeps open; the page
  // around it gets none.
  const heard = () => {
    window.__events = [];
    window.addEventListener('message', (event) => {
      if (event.data && event.data.kind === 'veskaro-event') window.__events.push(event.data);
    });
  };
  await frames.own.evaluate(heard);
  await page.mainFrame().evaluate(heard);
  assert.equal((await invoke(frames.own, { id: 'i', command: 'event:listen', args: { event: 'cart' } })).ok, true);
  while (!posted.some((p) => p.frame === 'own' && p.message.channel === 'events')) {
    await page.waitForTimeout(20);
  }
  assert.equal((await invoke(page.mainFrame(), {
    id: 'j', command: 'event:emit', args: { event: 'cart', payload: { n: 1 } },
  })).ok, true);
  const deadline = Date.now() + REPLY_MS;
  while ((await frames.own.evaluate(() => window.__events.length)) === 0 && Date.now() < deadline) {
    await page.waitForTimeout(20);
  }
  await page.waitForTimeout(QUIET_MS);
  assert.deepEqual(await frames.own.evaluate(() => window.__events),
    [{ kind: 'veskaro-event', event: 'cart', payload: { n: 1 } }]);
  assert.deepEqual(await page.mainFrame().evaluate(() => window.__events), []);

  // The failure screen is a top document at about:blank: the same scripts leave it without the
  // bridge and the channel, so a call from it is never even posted.
  assert.equal(await page.mainFrame().evaluate(() => typeof window.__VESKARO_DESKTOP__), 'object');
  await page.goto('about:blank');
  // (the documents that went said so as they went)
  const postedBefore = posted.length;
  assert.equal(await page.mainFrame().evaluate(() => typeof window.__VESKARO_DESKTOP__),
    'undefined');
  const screenCall = await invoke(page.mainFrame(), { id: 'k', command: 'window:title' }, QUIET_MS);
  assert.equal(screenCall, 'no reply');
  assert.equal(posted.length, postedBefore, 'nothing posted from the screen');
  process.stdout.write(`${JSON.stringify({ done: true })}\n`);
} finally {
  await browser.close();
}
