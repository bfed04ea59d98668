// The dialog group of the page API: file and folder pickers, message boxes.
(() => {
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  const box = (buttons) => (message, options = {}) => {
    const { title = null, kind = null } = typeof options === 'string' ? { title: options } : options;
    return invoke('plugin:dialog|message', { message: String(message), title, kind, buttons });
  };
  shell.dialog = {
    // Resolves with a path (a list of paths with multiple: true), or null when cancelled.
    open: (options = {}) =>
      invoke('plugin:dialog|open', {
        directory: Boolean(options.directory),
        multiple: Boolean(options.multiple),
        defaultPath: options.defaultPath ?? null,
        title: options.title ?? null,
      }),
    save: (options = {}) =>
      invoke('plugin:dialog|save', { defaultPath: options.defaultPath ?? null, title: options.title ?? null }),
    message: box('Ok'),
    ask: box('YesNo'),
    confirm: box('OkCancel'),
  };
})();
