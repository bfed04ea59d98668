// The shell's global page API, window.__SHELL__. Plug-in scripts add their groups to it.
(() => {
  const ipc = window.__SHELL_IPC__;
  if (!ipc || window.__SHELL__) return;

  const invoke = (command, args = {}) => ipc.invoke(command, args);

  // A channel from a native command back to the page. Passed inside a command's arguments it
  // travels as "__CHANNEL__:<number>". Messages reach onmessage in the order sent; after the last
  // one the native side sends an end marker, and the channel unregisters and calls onend.
  class Channel {
    #id;
    #next = 0;
    #pending = new Map();

    constructor(onmessage = () => {}) {
      this.onmessage = onmessage;
      this.onend = null;
      this.#id = ipc.callback((delivery) => this.#receive(delivery));
    }

    get id() {
      return this.#id;
    }

    #receive(delivery) {
      this.#pending.set(delivery.index, delivery);
      while (this.#pending.has(this.#next)) {
        const next = this.#pending.get(this.#next);
        this.#pending.delete(this.#next++);
        if (next.end) {
          ipc.forget(this.#id);
          this.onend?.();
        } else {
          this.onmessage(next.message);
        }
      }
    }

    toJSON() {
      return '__CHANNEL__:' + this.#id;
    }
  }

  const app = {
    getName: () => invoke('plugin:app|name'),
    getVersion: () => invoke('plugin:app|version'),
    getIdentifier: () => invoke('plugin:app|identifier'),
  };

  const folder = (directory) => () => invoke('plugin:path|resolve_directory', { directory });
  const path = {
    homeDir: folder('home'),
    desktopDir: folder('desktop'),
    documentDir: folder('document'),
    downloadDir: folder('download'),
    audioDir: folder('audio'),
    pictureDir: folder('picture'),
    videoDir: folder('video'),
  };

  // listen() settles once the subscription is active and gives the function that ends it. The
  // handler receives { event, id, payload }.
  const event = {
    async listen(name, handler) {
      const callback = ipc.callback(handler);
      const eventId = await invoke('plugin:event|listen', { event: name, handler: callback });
      return async () => {
        ipc.forget(callback);
        await invoke('plugin:event|unlisten', { event: name, eventId });
      };
    },
    emit: (name, payload) => invoke('plugin:event|emit', { event: name, payload: JSON.stringify(payload ?? null) }),
  };

  window.__SHELL__ = { core: { invoke, Channel }, app, path, event };
})();
