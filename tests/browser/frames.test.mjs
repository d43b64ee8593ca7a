// The bridge script runs in every frame: links inside same-origin and cross-origin frames, observed
// in Chromium (cross-site frames there run in processes of their own).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import {
  chromiumForFile, clickAndSettle, expectOutcome, fixture, openSession,
} from './harness.mjs';

const chromium = chromiumForFile();

const OUT = 'https://example.org/elsewhere';
const FROM_FRAME = 'https://veskaro.ru/from-frame';

let session;
let top;

// A top page on the site with a link aimed at a frame by name, and three frames showing the same
// page of links: on the site itself, on a sign-in host, and on another site.
async function setUp() {
  session = await openSession(chromium());
  const child = session.server.page(fixture(`
    <p><a id="blank" href="${FROM_FRAME}" target="_blank">own host, new tab</a></p>
    <p><a id="out" href="${OUT}">elsewhere</a></p>
    <p><a id="top" href="https://veskaro.ru/top" target="_top">own host, whole window</a></p>
    <p><a id="parent" href="https://veskaro.ru/parent" target="_parent">own host, parent</a></p>`));
  const frame = (name, host) =>
    `<iframe name="${name}" src="https://${host}${child}" width="420" height="220"></iframe>`;
  top = session.url('veskaro.ru', `
    <p><a id="into" href="https://veskaro.ru/into-frame" target="same">into a frame</a></p>
    ${frame('same', 'veskaro.ru')}${frame('vk', 'id.vk.com')}${frame('ext', 'example.org')}`);
}

const FRAMES = {
  same: 'a same-origin frame',
  vk: 'a cross-origin frame on a sign-in host',
  ext: 'a cross-origin frame on another site',
};

// frame: where the link is (null: the top page); expected: as for expectOutcome, in that frame;
// elsewhere: [frame name or null for the top page, where it must land] when a click moves
// another frame, else the top page must stay.
const CASES = [
  ...Object.keys(FRAMES).flatMap((frame) => [
    {
      frame,
      name: 'own host with _blank loads in that frame',
      selector: '#blank',
      expected: { prevented: true, navigated: FROM_FRAME, lands: FROM_FRAME, popup: null },
    },
    {
      frame,
      name: 'another site goes to window.open',
      selector: '#out',
      expected: { prevented: true, open: OUT, popup: OUT },
    },
  ]),
  ...['same', 'ext'].map((frame) => ({
    frame,
    name: 'own host with _top is left to the browser',
    selector: '#top',
    expected: { prevented: false, popup: null },
    elsewhere: [null, 'https://veskaro.ru/top'],
  })),
  {
    frame: 'vk',
    name: 'own host with _parent is left to the browser',
    selector: '#parent',
    expected: { prevented: false, popup: null },
    elsewhere: [null, 'https://veskaro.ru/parent'],
  },
  {
    frame: null,
    name: 'own host aimed at a frame by name is left to the browser',
    selector: '#into',
    expected: { prevented: false, popup: null },
    elsewhere: ['same', 'https://veskaro.ru/into-frame'],
  },
];

describe('links inside frames', () => {
  before(setUp);
  after(() => session?.close());
  for (const c of CASES) {
    it(`${FRAMES[c.frame] ?? 'the top page'}: ${c.name}`, async () => {
      await session.load(top);
      const { page } = session;
      const frame = c.frame ? page.frame({ name: c.frame }) : page.mainFrame();
      const stays = frame.url();
      const outcome = await clickAndSettle(session, frame, () => frame.click(c.selector));
      await expectOutcome(session, frame, stays, outcome, c.expected);
      if (c.elsewhere) {
        const [name, lands] = c.elsewhere;
        await (name ? page.frame({ name }) : page.mainFrame()).waitForURL(lands);
      } else {
        assert.equal(page.url(), top, 'the top page stays');
      }
    });
  }
});
