// The page's side of the command bridge, injected before any other script. The invoke key stays in
// this closure; every call presents it.
(() => {
  if (window.__SHELL_IPC__) return;
  const INVOKE_KEY = '@INVOKE_KEY@';
  const nativeFetch = window.fetch.bind(window);
  const callbacks = new Map();
  let nextCallback = 1;

  // Resolves with the command's JSON answer; rejects with its rejection text.
  async function invoke(command, args = {}) {
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const response = await nativeFetch('ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST',
      body: raw ? args : JSON.stringify(args),
      headers: {
        'Content-Type': raw ? 'application/octet-stream' : 'application/json',
        'Shell-Invoke-Key': INVOKE_KEY,
      },
    });
    const text = await response.text();
    if (!response.ok) throw text;
    return JSON.parse(text);
  }

  // A function the native side may call later (channel messages, events), by its number.
  function callback(fn) {
    const id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  }

  Object.defineProperty(window, '__SHELL_IPC__', {
    value: Object.freeze({
      invoke,
      callback,
      forget: (id) => callbacks.delete(id),
      run: (id, value) => callbacks.get(id)?.(value),
    }),
  });
})();
