/*
 * Мост страницы: выполняется в начале каждого документа окна и каждого фрейма.
 * Ссылки на другие сайты уходят в системный браузер и не подменяют окно
 * приложения: кнопки «Назад» в нём нет. Так же ведёт себя и мобильное
 * приложение Veskaro.
 * Сайту не нужно ничего знать о настольной оболочке: перехват целиком живёт
 * в этом скрипте, поэтому сайт не требует никаких изменений.
 * Собственные хосты приложения и страницы входа Яндекса, VK и Apple остаются
 * в окне: вход идёт обычной браузерной цепочкой страниц и перенаправлений,
 * и cookie сессии оказывается в веб-представлении приложения, где она нужна сайту.
 * Наружу уходим через window.open: родная сторона перехватывает запрос нового
 * окна и отдаёт адрес операционной системе; страница сама ничего не вызывает
 * в родной стороне. Внутренней ссылке с target="_blank" идти больше некуда
 * (вкладок нет, окно одно), поэтому она открывается в этом же окне.
 */
(() => {
  const INTERNAL = new Set(__INTERNAL_HOSTS__);
  const OUTSIDE = new Set(['http:', 'https:', 'mailto:', 'tel:', 'geo:']);
  window.__VESKARO_DESKTOP__ = Object.freeze({ version: '__VERSION__', os: '__OS__' });

  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 ||
        event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) {
      return;
    }
    const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!anchor || anchor.hasAttribute('download')) {
      return;
    }
    let target;
    try {
      target = new URL(anchor.href, window.location.href);
    } catch {
      return;
    }
    if (INTERNAL.has(target.hostname)) {
      if (anchor.getAttribute('target') === '_blank') {
        event.preventDefault();
        window.location.assign(target.href);
      }
      return;
    }
    if (OUTSIDE.has(target.protocol)) {
      event.preventDefault();
      window.open(target.href, '_blank');
    }
  }, true);
})();
