// What the bridge script adds to every document, observed in Chromium: one frozen global with the
// version and the OS, in place before the page's first script, and nothing else.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { appVersion, chromiumForFile, fixture, openSession } from './harness.mjs';

const chromium = chromiumForFile();

const DESKTOP = { version: appVersion(), os: process.platform === 'win32' ? 'windows' : 'linux' };

// The page's first script describes what it finds.
const DESCRIBE_FIRST = `<script>
veskaroTestReport({ kind: 'first', found: (() => {
  const desktop = window.__VESKARO_DESKTOP__;
  if (typeof desktop !== 'object' || desktop === null) {
    return String(desktop);
  }
  const { value, ...property } = Object.getOwnPropertyDescriptor(window, '__VESKARO_DESKTOP__');
  return {
    keys: Reflect.ownKeys(desktop),
    version: desktop.version,
    os: desktop.os,
    frozen: Object.isFrozen(desktop),
    plainObject: Object.getPrototypeOf(desktop) === Object.prototype,
    property,
  };
})() });
</script>`;

describe('the desktop object', () => {
  let session;
  before(async () => {
    session = await openSession(chromium(), { recordOpen: false });
  });
  after(async () => {
    await session?.close();
  });

  it('is there for the first script of the page and of every frame', async () => {
    const child = session.server.page(fixture('frame', { first: DESCRIBE_FIRST }));
    await session.load(session.url('veskaro.ru', `
      <iframe src="https://veskaro.ru${child}"></iframe>
      <iframe src="https://example.org${child}"></iframe>`, { first: DESCRIBE_FIRST }));
    const expected = {
      keys: ['version', 'os'],
      ...DESKTOP,
      frozen: true,
      plainObject: true,
      property: { writable: true, enumerable: true, configurable: true },
    };
    // load() forgets reports, so load again and collect this time's three.
    session.reports.length = 0;
    await session.page.reload();
    const found = await session.until(() => {
      const firsts = session.reports.filter((r) => r.kind === 'first');
      return firsts.length === 3 ? firsts : undefined;
    }, 'the first script of the page and both frames');
    const frames = found.map((r) => new URL(r.frame.url()).host).sort();
    assert.deepEqual(frames, ['example.org', 'veskaro.ru', 'veskaro.ru']);
    for (const report of found) {
      assert.deepEqual(report.found, expected, report.frame.url());
    }
  });

  it('cannot be changed by the page', async () => {
    await session.load(session.url('veskaro.ru', 'page'));
    const sloppy = await session.page.evaluate(`(() => {
      const desktop = window.__VESKARO_DESKTOP__;
      desktop.version = 'changed';
      desktop.os = 'changed';
      desktop.extra = 'added';
      delete desktop.os;
      return { keys: Reflect.ownKeys(desktop), version: desktop.version, os: desktop.os,
        plainObject: Object.getPrototypeOf(desktop) === Object.prototype };
    })()`);
    assert.deepEqual(sloppy, { keys: ['version', 'os'], ...DESKTOP, plainObject: true });

    const strict = await session.page.evaluate(`(() => {
      'use strict';
      const desktop = window.__VESKARO_DESKTOP__;
      const attempts = {
        assign: () => { desktop.version = 'changed'; },
        add: () => { desktop.extra = 'added'; },
        remove: () => { delete desktop.os; },
        define: () => Object.defineProperty(desktop, 'os', { value: 'changed' }),
        reparent: () => Object.setPrototypeOf(desktop, null),
      };
      const outcome = {};
      for (const [name, attempt] of Object.entries(attempts)) {
        try {
          attempt();
          outcome[name] = 'no error';
        } catch (error) {
          outcome[name] = error.constructor.name;
        }
      }
      return { outcome, version: desktop.version, os: desktop.os };
    })()`);
    assert.deepEqual(strict, {
      outcome: {
        assign: 'TypeError', add: 'TypeError', remove: 'TypeError', define: 'TypeError',
        reparent: 'TypeError',
      },
      ...DESKTOP,
    });
  });
});

describe('the script\'s footprint', () => {
  it('adds exactly one global name to the page', async () => {
    const own = async (options) => {
      const session = await openSession(chromium(), { recordOpen: false, ...options });
      try {
        await session.load(session.url('veskaro.ru', 'page'));
        return await session.page.evaluate(() => ({
          window: Object.getOwnPropertyNames(window).sort(),
          symbols: Object.getOwnPropertySymbols(window).map(String).sort(),
          document: Object.getOwnPropertyNames(document).sort(),
        }));
      } finally {
        await session.close();
      }
    };
    const [withScript, without] = [await own({ bridge: true }), await own({ bridge: false })];
    const added = withScript.window.filter((name) => !without.window.includes(name));
    const removed = without.window.filter((name) => !withScript.window.includes(name));
    assert.deepEqual({ added, removed }, { added: ['__VESKARO_DESKTOP__'], removed: [] });
    assert.deepEqual(withScript.symbols, without.symbols);
    assert.deepEqual(withScript.document, without.document);
  });

  it('adds one click listener, on document, in the capture phase', async () => {
    // Installed before the bridge script, this sees every listener added before the page's own
    // first script runs.
    const recordListeners = `(() => {
      const add = EventTarget.prototype.addEventListener;
      EventTarget.prototype.addEventListener = function (type, listener, ...options) {
        const target = this === document ? 'document'
          : this === window ? 'window' : Object.prototype.toString.call(this);
        veskaroTestReport({ kind: 'listen', target, type, options });
        return add.call(this, type, listener, ...options);
      };
    })();`;
    const session = await openSession(chromium(), {
      recordOpen: false, beforeBridge: recordListeners,
    });
    try {
      await session.load(session.url('veskaro.ru', 'page', {
        first: '<script>veskaroTestReport({ kind: \'first\' });</script>',
      }));
      // load() forgets reports, so load again and collect this time's.
      session.reports.length = 0;
      await session.page.reload();
      const firstAt = await session.until(() => {
        const at = session.reports.findIndex((r) => r.kind === 'first');
        return at >= 0 ? at : undefined;
      }, 'the page\'s first script');
      const listeners = session.reports.slice(0, firstAt)
        .filter((r) => r.kind === 'listen')
        .map(({ target, type, options }) => ({ target, type, options }));
      assert.deepEqual(listeners, [{ target: 'document', type: 'click', options: [true] }]);
    } finally {
      await session.close();
    }
  });
});
