// The bridge's page side, injected before any page script: window.__VELQOR__.invoke(cmd, args)
// posts {cmd, args} and settles with the shell's envelope {ok, value} or {ok: false, error};
// window.__VELQOR__.listen(event, handler) receives the events the shell sends while a call runs
// and returns a function that stops listening.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.invoke;
  const post = handler ? handler.postMessage.bind(handler) : null;
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      if (!post) {
        reject('the invoke bridge is not available');
        return;
      }
      let pending;
      try {
        pending = post({ cmd: cmd, args: args === undefined ? {} : args });
      } catch (e) {
        reject('invoke: the arguments cannot be sent');
        return;
      }
      Promise.resolve(pending).then(
        (envelope) => {
          // A reply released without an answer arrives as undefined: that is a failure too.
          if (envelope === null || typeof envelope !== 'object') {
            reject('the call ended without an answer');
          } else if (envelope.ok === true) {
            resolve(envelope.value);
          } else {
            reject(envelope.error);
          }
        },
        () => reject('the call failed in the bridge'),
      );
    });
  }
  // The shell evaluates a script that dispatches this DOM event with {event, payload}.
  const listeners = new Map();
  window.addEventListener('velqor:event', (e) => {
    const detail = e.detail;
    if (detail === null || typeof detail !== 'object') return;
    for (const handler of [...(listeners.get(detail.event) || [])]) {
      try {
        handler(detail.payload);
      } catch (err) {
        setTimeout(() => {
          throw err;
        });
      }
    }
  });
  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    return () => listeners.get(event).delete(handler);
  }
  Object.defineProperty(window, '__VELQOR__', {
    value: Object.freeze({ invoke, listen }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
