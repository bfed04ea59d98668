// A click on a link that would open a new browsing context (a plain left click on a link with
// target "_blank", or a control- or shift-click on any link) opens web, mail and phone addresses
// through the opener instead of navigating the page. Page handlers run first and may cancel it.
(() => {
  const ipc = window.__SHELL_IPC__;
  if (!ipc) return;
  const SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    const newContext = link.target === '_blank' && !event.metaKey && !event.altKey;
    if (!newContext && !event.ctrlKey && !event.shiftKey) return;
    const url = new URL(link.href);
    if (!SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
