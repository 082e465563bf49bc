// The served site's index.html opened from the disk: browsers load no modules there, so the
// page (page.js and its modules) never ran. This plain script still runs and says what to
// open instead. It runs after the modules would have (both wait for the document).
'use strict';

if (!window.pictavoPageStarted) {
  const dialog = document.getElementById('message');
  document.getElementById('message-title').textContent = 'The page cannot start here';
  document.getElementById('message-text').textContent = 'This browser runs the page\'s ' +
    'scripts only when the folder is served.\nOpened from the disk, use pictavo.html (one ' +
    'file that works from the disk), or serve this folder.';
  document.getElementById('message-ok').addEventListener('click', () => dialog.close());
  dialog.showModal();
}
