// The opener group of the page API: open an address or a path, reveal a file in the file manager.
(() => {
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  shell.opener = {
    openUrl: (url, openWith) => invoke('plugin:opener|open_url', { url, with: openWith ?? null }),
    openPath: (path, openWith) => invoke('plugin:opener|open_path', { path, with: openWith ?? null }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path }),
  };
})();
