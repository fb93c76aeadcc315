// Save writes the moved lines into the file. When the file changed on disk
// since it was read, the server refuses; Reload then reads it anew and keeps
// the moves made here, and Save writes them into the new text.
import { listen, page, waitsWhile } from './state.js';

const saveBtn = document.getElementById('save');
const reloadBtn = document.getElementById('reload');
const out = document.getElementById('save-status');
let revision = 0;   // the state that shows the last save or reload answered

waitsWhile(() => page.state !== null && page.state.revision < revision);
listen('dropped', () => { revision = 0; });

async function post(what, busy) {
  out.textContent = busy;
  out.className = '';
  try {
    const r = await fetch(what, { method: 'POST', headers: { Authorization: `Bearer ${page.token}` } });
    const body = await r.json();
    if (body.revision > revision) revision = body.revision;
    out.textContent = body.message;
    out.className = body.ok ? '' : 'error';
    return r.status;
  } catch (err) {
    out.textContent = `${what.slice(1)} failed: ${err.message}`;
    out.className = 'error';
    return 0;
  }
}
saveBtn.addEventListener('click', async () => {
  if (await post('/save', 'saving…') === 409 && page.state.file) reloadBtn.classList.add('wanted');
});
reloadBtn.addEventListener('click', async () => {
  if (await post('/reload', 'reloading…') === 200) reloadBtn.classList.remove('wanted');
});

// Only a page that may change a panel file saves or reloads it.
export function saveOnState(m) {
  saveBtn.disabled = !m.file || !page.editable;
  reloadBtn.disabled = !m.file || !page.editable;
}
