// Clicks and links the bridge script leaves alone, observed in Chromium: what the browser does by
// itself still happens, and the script neither prevents it nor calls window.open.
import { describe } from 'node:test';

import { browserLoads, chromiumForFile, clickTable, INSIDE, OUT } from './harness.mjs';

const chromium = chromiumForFile();

const OWN_BLANK = { href: INSIDE, target: '_blank' };
const newTab = (address) => ({ popup: address });
const saved = (address) => ({ popup: null, download: address });
const nothing = { popup: null };
const PREVENT_FIRST =
  '<script>window.addEventListener(\'click\', (e) => e.preventDefault(), true);</script>';

// A click event made by the page itself, dispatched at the link or at its text node: Chromium
// fires "click" only for the primary button, so only such events reach the script's button check.
const dispatchClick = (init, onText = false) => (page) => page.$eval('#link', (link, args) => {
  const target = args.onText ? link.firstChild : link;
  target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...args.init }));
}, { init, onText });

describe('clicks that are not a plain left click are left to the browser', () => {
  // What Chromium on Linux does with each by itself: Ctrl and Shift open a new tab or window, Alt
  // saves the target, Meta means nothing (the link is followed as written), the middle button
  // opens a tab, the right one a context menu (none when headless).
  const CLICKS = [
    { name: 'Ctrl', click: { modifiers: ['Control'] }, outside: newTab(OUT), own: newTab(INSIDE) },
    { name: 'Shift', click: { modifiers: ['Shift'] }, outside: newTab(OUT), own: newTab(INSIDE) },
    { name: 'Alt', click: { modifiers: ['Alt'] }, outside: saved(OUT), own: saved(INSIDE) },
    {
      name: 'Meta',
      click: { modifiers: ['Meta'] },
      outside: browserLoads(OUT),
      own: newTab(INSIDE),
    },
    {
      name: 'middle button',
      click: { button: 'middle' },
      event: 'auxclick',
      outside: newTab(OUT),
      own: newTab(INSIDE),
    },
    {
      name: 'right button',
      click: { button: 'right' },
      event: 'contextmenu',
      outside: nothing,
      own: nothing,
    },
  ];
  clickTable(chromium, CLICKS.flatMap(({ name, click, event = 'click', outside, own }) => [
    {
      name: `${name}, outside`,
      link: { href: OUT },
      click,
      expected: { event, prevented: false, ...outside },
    },
    {
      name: `${name}, own host _blank`,
      link: OWN_BLANK,
      click,
      expected: { event, prevented: false, ...own },
    },
  ]));
});

describe('links the script does not take', () => {
  clickTable(chromium, [
    {
      name: 'download attribute, outside',
      link: { href: OUT, download: true },
      expected: browserLoads(OUT),
    },
    {
      // A download ignores the target, so it starts as a navigation of this page.
      name: 'download attribute, own host _blank',
      link: { href: INSIDE, target: '_blank', download: true },
      expected: { prevented: false, navigated: INSIDE, popup: null, download: INSIDE },
    },
    {
      name: 'javascript: address',
      link: { href: 'javascript:void(document.title = \'ran\')' },
      expected: { prevented: false, popup: null },
      check: async (page) => {
        await page.waitForFunction(() => document.title === 'ran');
      },
    },
    { name: 'a without href', link: {}, expected: { prevented: false, popup: null } },
    {
      // Chromium's parser takes a space in a host (escaped), hence the out-of-range port. Following
      // such a link, Chromium swaps in about:blank#blocked at once, before the page could report;
      // so the page cancels the click once its reporter has seen it.
      name: 'an address that does not parse',
      link: { href: 'https://example.org:99999/' },
      head: '<script>window.addEventListener(\'click\', (e) => e.preventDefault());</script>',
      expected: { prevented: false, popup: null },
    },
    {
      name: 'the page prevented the click first',
      link: { href: OUT },
      head: PREVENT_FIRST,
      expected: { prevented: true, popup: null },
    },
    {
      name: 'the page prevented the click first, own host _blank',
      link: { href: INSIDE, target: '_blank' },
      head: PREVENT_FIRST,
      expected: { prevented: true, popup: null },
    },
    {
      // Chromium reads the button of such an event as a real one: the middle opens a tab.
      name: 'synthetic click, middle button',
      link: { href: OUT },
      act: dispatchClick({ button: 1 }),
      expected: { prevented: false, popup: OUT },
    },
    {
      name: 'synthetic click, right button',
      link: { href: OUT },
      act: dispatchClick({ button: 2 }),
      expected: { prevented: false, popup: null },
    },
    {
      // An event aimed at a text node has no element to search from; the browser still follows
      // the link around it.
      name: 'synthetic click on the text node inside the link',
      link: { href: OUT },
      act: dispatchClick({}, true),
      expected: browserLoads(OUT),
    },
  ]);
});
