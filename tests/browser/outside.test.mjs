// A plain left click on a link to any address but the application's own hosts: the bridge script
// hands it to window.open, observed in Chromium as the call and, for web addresses, a real popup.
import { describe } from 'node:test';

import { anchor, chromiumForFile, clickTable, OUT } from './harness.mjs';

const chromium = chromiumForFile();

const opensOutside = (address, extra = {}) => ({ prevented: true, open: address, ...extra });
const opensPopup = (address) => opensOutside(address, { popup: address });

const IMAGE = '<img id="inner" width="60" height="30" alt="" src="data:image/svg+xml,'
  + '%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2260%22 height=%2230%22/%3E">';

describe('a plain left click on a link to anywhere else goes to window.open', () => {
  // [case, href, the address handed over: the link's URL as the browser serializes it]
  const ADDRESSES = [
    ['https', OUT, OUT],
    ['plain http', 'http://example.org/plain', 'http://example.org/plain'],
    ['an unlisted subdomain of the site', 'https://sub.veskaro.ru/x', 'https://sub.veskaro.ru/x'],
    ['a listed host only as user name', 'https://veskaro.ru@example.org/trick',
      'https://veskaro.ru@example.org/trick'],
    ['scheme-relative', '//other.example/relative', 'https://other.example/relative'],
    ['capitals, a space and Cyrillic', 'HTTPS://EXAMPLE.ORG/путь?q=a b#part',
      'https://example.org/%D0%BF%D1%83%D1%82%D1%8C?q=a%20b#part'],
  ];
  clickTable(chromium, [
    ...ADDRESSES.map(([name, href, address]) => ({
      name, link: { href }, expected: opensPopup(address),
    })),
    { name: 'target _self', link: { href: OUT, target: '_self' }, expected: opensPopup(OUT) },
    { name: 'target _blank', link: { href: OUT, target: '_blank' }, expected: opensPopup(OUT) },
    {
      name: 'a click on text inside the link',
      link: { href: OUT, inner: 'go <span id="inner">there</span>' },
      selector: '#inner',
      expected: opensPopup(OUT),
    },
    {
      name: 'a click on an image inside the link',
      link: { href: OUT, inner: IMAGE },
      selector: '#inner',
      expected: opensPopup(OUT),
    },
    {
      // Listening in the capture phase, the script has acted before the page's own handlers.
      name: 'the page stops the click at the link',
      body: `${anchor({ href: OUT })}<script>
        document.getElementById('link').addEventListener('click', (event) => {
          event.stopPropagation();
          veskaroTestReport({ kind: 'click', prevented: event.defaultPrevented });
          setTimeout(() => veskaroTestReport({ kind: 'settled' }), 0);
        });</script>`,
      expected: opensPopup(OUT),
    },
  ]);
});

describe('a plain left click on mailto, tel and geo links goes to window.open', () => {
  // Chromium has no page to show for these schemes: the popup it makes for them may come and go
  // at any moment, so the window.open call, which the native side acts on, is what is checked.
  clickTable(chromium, ['mailto:team@example.org', 'tel:+74950000000', 'geo:55.75,37.62'].map(
    (href) => ({ name: href.split(':')[0], link: { href }, expected: opensOutside(href) }),
  ));
});
