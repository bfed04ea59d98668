// The deep-link group of the page API: the links the application was opened with, and later ones.
(() => {
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  shell.deepLink = {
    getCurrent: () => invoke('plugin:deep_link|get_current'),
    // Settles once the subscription is active; the handler receives the list of links.
    onOpenUrl: (handler) => shell.event.listen('deep-link://new-url', (event) => handler(event.payload)),
    register: (protocol) => invoke('plugin:deep_link|register', { protocol }),
    unregister: (protocol) => invoke('plugin:deep_link|unregister', { protocol }),
    isRegistered: (protocol) => invoke('plugin:deep_link|is_registered', { protocol }),
  };
})();
