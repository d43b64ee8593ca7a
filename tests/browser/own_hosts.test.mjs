// Links to the application's own hosts, observed in Chromium: one that asks for a new tab opens in
// this window instead; every other kind keeps the browser's own handling.
import { describe } from 'node:test';

import { browserLoads, chromiumForFile, clickTable, INSIDE, OWN_HOSTS } from './harness.mjs';

const chromium = chromiumForFile();

const staysInWindow = (address) => ({
  prevented: true, navigated: address, lands: address, popup: null,
});

describe('an own-host link that asks for a new tab opens in this window', () => {
  clickTable(chromium, [
    // Every host: the navigation in this window starts; letting it land is left to the cases below.
    ...OWN_HOSTS.map((host) => ({
      name: host,
      link: { href: `https://${host}/sign-in`, target: '_blank' },
      expected: { ...staysInWindow(`https://${host}/sign-in`), lands: null },
    })),
    {
      // The host name decides; a port does not make it another site.
      name: 'own host with a port',
      link: { href: 'https://veskaro.ru:8443/sign-in', target: '_blank' },
      expected: { ...staysInWindow('https://veskaro.ru:8443/sign-in'), lands: null },
    },
    {
      name: 'a sign-in host, loaded',
      link: { href: 'https://id.vk.com/sign-in', target: '_blank' },
      expected: staysInWindow('https://id.vk.com/sign-in'),
    },
    {
      name: 'relative address',
      link: { href: '/next', target: '_blank' },
      expected: staysInWindow(INSIDE),
    },
    {
      name: 'host in capitals',
      link: { href: 'https://WWW.Veskaro.RU/upper', target: '_blank' },
      expected: staysInWindow('https://www.veskaro.ru/upper'),
    },
    {
      name: 'plain http',
      link: { href: 'http://veskaro.ru/plain', target: '_blank' },
      expected: staysInWindow('http://veskaro.ru/plain'),
    },
    {
      name: 'a click on text inside the link',
      link: { href: INSIDE, target: '_blank', inner: 'go <span id="inner">there</span>' },
      selector: '#inner',
      expected: staysInWindow(INSIDE),
    },
    {
      // The host decides, not the scheme: ftp on an own host is kept, and Chromium drops it.
      name: 'ftp',
      link: { href: 'ftp://veskaro.ru/file', target: '_blank' },
      expected: { prevented: true, navigated: 'ftp://veskaro.ru/file', popup: null },
    },
  ]);
});

describe('any other own-host link is left to the browser', () => {
  clickTable(chromium, [
    ...[undefined, '_self', '_top', '_parent'].map((target) => ({
      name: target ? `target ${target}` : 'no target',
      link: { href: INSIDE, target },
      expected: browserLoads(INSIDE),
    })),
    {
      name: 'plain http',
      link: { href: 'http://api.veskaro.ru/plain' },
      expected: browserLoads('http://api.veskaro.ru/plain'),
    },
    {
      name: 'ftp',
      link: { href: 'ftp://veskaro.ru/file' },
      expected: { prevented: false, navigated: 'ftp://veskaro.ru/file', popup: null },
    },
    {
      // Only the exact keyword is taken over; the browser itself reads it case-insensitively.
      name: 'target _BLANK',
      link: { href: INSIDE, target: '_BLANK' },
      expected: { prevented: false, popup: INSIDE },
    },
  ]);
});
