// pictavo.html only: the page opened from the disk (file://) starts no worker from a file, so
// it carries the worker's script and the core's bytes itself (WORKER_SOURCE, put in by
// web/build-page.mjs) and starts the worker from them.
'use strict';

window.pictavoEmbedded = {
  startWorker() {
    const url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
    try {
      return new Worker(url);
    } catch (error) {
      return startOnPage(error);
    }
  },
};

// Where a browser starts no worker here, the same code runs on the page's own thread: the
// page then pauses while the core works, and says so.
function startOnPage(error) {
  const stand = { onmessage: null, onerror: null, handler: null, waiting: [] };
  const deliver = (target, data) => setTimeout(() => target({ data }));
  stand.postMessage = (data) => {
    if (stand.handler) deliver(stand.handler, data);
    else stand.waiting.push(data);
  };
  window.pictavoOnPage = {
    reply: (data) => deliver((event) => stand.onmessage && stand.onmessage(event), data),
    started(handler) {
      stand.handler = handler;
      for (const data of stand.waiting.splice(0)) deliver(handler, data);
    },
  };
  // The worker's script sees its own postMessage and sets its own onmessage.
  const wrapped = '(function (postMessage, importScripts) {\nlet onmessage;\n' + WORKER_SOURCE +
    '\n;pictavoOnPage.started(onmessage);\n})(pictavoOnPage.reply, function () {});\n';
  const script = document.createElement('script');
  script.src = URL.createObjectURL(new Blob([wrapped], { type: 'text/javascript' }));
  document.head.append(script);
  document.addEventListener('DOMContentLoaded', () => {
    const note = document.getElementById('status');
    note.textContent = `This browser started no worker here (${error.message}): the page ` +
      'runs the picture engine itself and pauses while it works.';
  });
  return stand;
}
