// The page's alert and confirm boxes become requests for the dialog plug-in's message boxes. Both
// give the request's promise: a native box cannot block the page's script.
(() => {
  const ipc = window.__SHELL_IPC__;
  if (!ipc) return;
  const box = (buttons) => (message) => ipc.invoke('plugin:dialog|message', { message: String(message), buttons });
  window.alert = box('Ok');
  window.confirm = box('OkCancel');
})();
